"""TLS servers on loopback: Python's `ssl` in threads, and `openssl s_server`.

    with tls.Server(tls.echo, tls.server_context(identity)) as server, tls.trusting(identity.chain[-1]):
        sock.Connect("localhost", server.port, True, 5000)
"""
import contextlib
import functools
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import warnings
from pathlib import Path

import vantrel2
from peers import pki
from peers.tcp import free_port, listens_itself
from support import succeeds

PATIENCE = 20
EVERY_CIPHER = "ALL:@SECLEVEL=0"


@functools.cache
def localhost(key="rsa"):
    """An identity for "localhost" and 127.0.0.1 under an intermediate and a root."""
    return pki.root().issue_ca().issue("localhost", key=pki.shared_key(key), hosts=["localhost", "127.0.0.1"])


@contextlib.contextmanager
def trusting(*roots):
    """Makes the library trust these roots."""
    trusted = vantrel2.TrustedRoots()
    for root in roots:
        succeeds(trusted, trusted.AddCert(root.load(key=False, chain=False)))
    succeeds(trusted, trusted.Activate())
    try:
        yield
    finally:
        trusted.Deactivate()


def _context(protocol, identity, version, ciphers):
    context = ssl.SSLContext(protocol)
    context.set_ciphers(ciphers)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        context.minimum_version = version or ssl.TLSVersion.TLSv1
        context.maximum_version = version or ssl.TLSVersion.TLSv1_3
    if identity:
        with tempfile.TemporaryDirectory() as folder:
            context.load_cert_chain(identity.write(Path(folder, "identity.pem")))
    return context


def server_context(identity=None, *, version=None, ciphers=EVERY_CIPHER, client_ca=None):
    """With `client_ca` the client must present a certificate from that authority."""
    context = _context(ssl.PROTOCOL_TLS_SERVER, identity or localhost(), version, ciphers)
    if client_ca:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(cadata=client_ca.pem)
    return context


def client_context(server, *, identity=None, version=None, ciphers=EVERY_CIPHER):
    """Trusts the root of `server`."""
    context = _context(ssl.PROTOCOL_TLS_CLIENT, identity, version, ciphers)
    context.load_verify_locations(cadata=server.chain[-1].pem)
    return context


def echo(connection):
    while data := connection.recv(65536):
        connection.sendall(data)


class Server:
    """Calls `handler(connection)` in a thread for each connection, after a handshake if there is a context.

    What a handler returns or raises is gathered in `outcomes`, which is complete once the server is closed.
    """

    def __init__(self, handler=echo, context=None):
        self.outcomes = []
        self._handler, self._context = handler, context
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._connections, self._threads = [], []
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._listener.shutdown(socket.SHUT_RDWR)
        self._acceptor.join()
        self._listener.close()
        for connection in self._connections:
            with contextlib.suppress(OSError), connection:
                connection.shutdown(socket.SHUT_RD)
        for thread in self._threads:
            thread.join(PATIENCE)

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                connection, _ = self._listener.accept()
                connection.settimeout(PATIENCE)
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self._connections.append(connection.dup())
                self._threads.append(threading.Thread(target=self._serve, args=(connection, self._connections[-1])))
                self._threads[-1].start()

    def _serve(self, connection, twin):
        try:
            if self._context:
                connection = self._context.wrap_socket(connection, server_side=True)
            self.outcomes.append(self._handler(connection))
        except Exception as error:
            self.outcomes.append(error)
        finally:
            connection.close()
            with contextlib.suppress(OSError):
                twin.shutdown(socket.SHUT_WR)


@contextlib.contextmanager
def program(command, port):
    """Runs a server program and gives its process once it listens. The port is in `process.port`."""
    with subprocess.Popen([str(word) for word in command], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, bufsize=0) as process:
        try:
            deadline = time.monotonic() + PATIENCE
            while not listens_itself(process.pid, port):
                assert process.poll() is None and time.monotonic() < deadline, f"{command[0]} did not start"
                time.sleep(0.01)
            process.port = port
            yield process
        finally:
            process.terminate()


def openssl_server(folder, *options, identity=None):
    """With the option "-rev" it answers each line with its reverse."""
    port = free_port()
    path = (identity or localhost()).write(folder / "openssl.pem")
    return program(["openssl", "s_server", "-accept", f"127.0.0.1:{port}", "-cert", path, "-cipher", EVERY_CIPHER,
                    *options], port)
