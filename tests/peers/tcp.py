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
import threading
import time


# Ports for servers that bind them after the test has chosen: below the range from which the system hands out ports to
# every outgoing connection, which could take a chosen port before its server binds it. Each parallel worker has a
# stripe of its own, so two workers never choose the same port, and goes through it in turn, so that ports chosen one
# after the other for one server differ.
_FIRST_PORT, _STRIPE = 20000, 700
_worker = int(os.environ.get("PYTEST_XDIST_WORKER", "gw0").removeprefix("gw") or 0) % 17
_next_port = [random.randrange(_STRIPE)]


def free_port():
    first = _FIRST_PORT + _worker * _STRIPE
    for _ in range(_STRIPE):
        port = first + _next_port[0]
        _next_port[0] = (_next_port[0] + 1) % _STRIPE
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError("no free port in this worker's stripe")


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


@contextlib.contextmanager
def daemon(command, port):
    """Runs a server program, from the moment it accepts connections on `port`, and gives that port."""
    with subprocess.Popen([str(word) for word in command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as server:
        try:
            deadline = time.monotonic() + 20
            while not is_listening(port):
                assert server.poll() is None and time.monotonic() < deadline, f"{command[0]} did not start"
                time.sleep(0.02)
            yield port
        finally:
            server.kill()


def is_listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0
