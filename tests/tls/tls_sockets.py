"""Sockets of the library, as the TLS tests use them."""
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
