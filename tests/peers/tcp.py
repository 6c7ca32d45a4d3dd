"""TCP servers on loopback: scripted ones on threads, and programs.

While a scripted peer runs, do not read a property of an object that another thread is using: the read waits for the
object's lock, and the peer needs the interpreter to go on.
"""
import contextlib
import os
import random
import socket
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path


# Ports for servers that bind them after the test has chosen: below the range from which the system hands out ports to
# every outgoing connection, which could take a chosen port before its server binds it. Each parallel worker has a
# stripe of its own, so two workers never choose the same port, and goes through it in turn, so that ports chosen one
# after the other for one server differ.
_FIRST_PORT, _STRIPE = 20000, 700
_worker = int(os.environ.get("PYTEST_XDIST_WORKER", "gw0").removeprefix("gw") or 0) % 17
_next_port = [random.randrange(_STRIPE)]


def free_port(span=1):
    """A port that no one holds; with `span`, the first of that many free ports in a row, which the calls after it pass
    over."""
    first = _FIRST_PORT + _worker * _STRIPE
    for _ in range(_STRIPE):
        start = _next_port[0]
        _next_port[0] = (start + 1) % _STRIPE
        if start + span <= _STRIPE and all(_is_free(first + start + offset) for offset in range(span)):
            _next_port[0] = (start + span) % _STRIPE
            return first + start
    raise AssertionError("no free port in this worker's stripe")


def _is_free(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
        return True


def receive_exactly(connection, count):
    data = bytearray()
    while len(data) < count and (more := connection.recv(count - len(data))):
        data += more
    return bytes(data)


def receive_until(connection, end):
    """Never reads beyond `end`."""
    data = b""
    while not data.endswith(end) and (more := connection.recv(1)):
        data += more
    return data


def drip(connection, data):
    """Sends a byte at a time, so that the other side sees every possible split."""
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for byte in data:
        connection.sendall(bytes([byte]))
        time.sleep(0.002)


def reset(connection):
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def echo(connection):
    while data := connection.recv(65536):
        connection.sendall(data)


@contextlib.contextmanager
def serving(handler):
    """Runs `handler(connection)` on a thread for each connection, and gives the port."""

    def serve(connection):
        with connection, contextlib.suppress(OSError):
            handler(connection)

    def accept_all():
        with contextlib.suppress(OSError):
            while True:
                threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()

    with socket.create_server(("127.0.0.1", 0)) as listener:
        acceptor = threading.Thread(target=accept_all, daemon=True)
        acceptor.start()
        try:
            yield listener.getsockname()[1]
        finally:
            listener.shutdown(socket.SHUT_RDWR)
            acceptor.join()


class PortTaken(AssertionError):
    """A server did not start because another program took its port after it was chosen."""


@contextlib.contextmanager
def daemon(command, port, *more_ports):
    """Runs a server program, from the moment it accepts connections on `port` and on each of `more_ports`, and gives
    `port`. A port counts only once the program itself listens there: another one may have taken it first."""
    with tempfile.TemporaryFile() as output, \
            subprocess.Popen([str(word) for word in command], stdout=output, stderr=subprocess.STDOUT) as server:
        try:
            deadline, waiting = time.monotonic() + 20, [port, *more_ports]
            while waiting := [each for each in waiting if not listens_itself(server.pid, each)]:
                if server.poll() is not None or time.monotonic() > deadline:
                    output.seek(0)
                    said = output.read()[-2000:].decode(errors="replace")
                    if taken := [each for each in waiting if _listening_sockets(each)]:
                        raise PortTaken(f"{command[0]} did not start: another program listens on {taken}\n{said}")
                    raise AssertionError(f"{command[0]} did not start on {waiting}\n{said}")
                time.sleep(0.02)
            yield port
        finally:
            server.kill()


def listens_itself(pid, port):
    """Whether the process `pid`, or one that it started, holds the socket that listens on `port`."""
    sockets = {f"socket:[{inode}]" for inode in _listening_sockets(port)}
    if not sockets:
        return False
    return _holds(pid, sockets) or any(_holds(child, sockets) for child in _descendants(pid))


def _holds(pid, sockets):
    with contextlib.suppress(OSError):
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") in sockets for fd in os.listdir(f"/proc/{pid}/fd"))
    return False


def _listening_sockets(port):
    """The inodes of the sockets that listen on `port`, from the kernel's tables."""
    inodes = []
    for table in ["/proc/net/tcp", "/proc/net/tcp6"]:
        with contextlib.suppress(OSError), open(table) as rows:
            for row in list(rows)[1:]:
                fields = row.split()
                if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                    inodes.append(fields[9])
    return inodes


def _descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        with contextlib.suppress(OSError, IndexError, ValueError):
            if entry.isdigit():
                parents[int(entry)] = int(Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1])
    family, grown = {pid}, True
    while grown:
        grown = {child for child, parent in parents.items() if parent in family and child not in family}
        family |= grown
    return family - {pid}
