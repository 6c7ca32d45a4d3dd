"""Sockets of the library, as the TLS tests use them."""
import concurrent.futures
import contextlib
import socket

import vantrel2
from peers import tls
from support import configured, noise, succeeds

WAIT_MS = tls.PATIENCE * 1000


def new_socket(**settings):
    return configured(vantrel2.Socket(), **{"MaxReadIdleMs": WAIT_MS, "MaxSendIdleMs": WAIT_MS, "TcpNoDelay": True, **settings})


def connected(port, sock=None, host="localhost", **settings):
    sock = sock or new_socket(**settings)
    succeeds(sock, sock.Connect(host, port, True, WAIT_MS))
    return sock


def assert_refused(port, reason, message, sock=None, host="localhost", **settings):
    sock = sock or new_socket(**settings)
    assert not sock.Connect(host, port, True, WAIT_MS)
    assert sock.ConnectFailReason == reason and message in sock.LastErrorText, sock.LastErrorText


def assert_echoes(sock, size=40_000):
    data = noise(size)
    succeeds(sock, sock.SendBytes(memoryview(data)))
    assert bytes(succeeds(sock, sock.ReceiveBytesN(size))) == data


def listening(identity=None, client_ca=None, **settings):
    """A TLS listener; `client_ca` is the name of the authority whose client certificates it demands."""
    sock = new_socket(ClientIpAddress="127.0.0.1", **settings)
    if client_ca:
        succeeds(sock, sock.AddSslAcceptableClientCaDn(client_ca))
    succeeds(sock, sock.InitSslServer((identity or tls.localhost()).load()))
    succeeds(sock, sock.BindAndListen(0, 5))
    return sock


@contextlib.contextmanager
def accepting(listener, client):
    """Runs `client(connection)` in a thread and gives the accepted socket, or None."""
    def connect(port):
        with socket.create_connection(("127.0.0.1", port), tls.PATIENCE) as connection:
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            client(connection)

    with concurrent.futures.ThreadPoolExecutor() as pool:
        pool.submit(connect, listener.ListenPort)
        accepted = listener.AcceptNextConnection(WAIT_MS)
        try:
            yield accepted
        finally:
            if accepted:
                accepted.Close(100)


def python_client(**options):
    # The context is made here, not in the client's thread, where it would race the test for the cached identity.
    context = tls.client_context(tls.localhost(), **options)

    def client(connection):
        with context.wrap_socket(connection, server_hostname="localhost") as secure:
            tls.echo(secure)
    return client
