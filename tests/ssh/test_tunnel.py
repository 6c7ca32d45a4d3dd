"""SshTunnel against sshd: static and SOCKS forwarding, the SOCKS logins it demands, and its listener and state."""
import hashlib
import re
import socket
import struct
import time

import pytest
from peers.sshd import scripted
from peers.tcp import receive_exactly, serving
from sshd_login import destination, server, user_key  # noqa: F401 (fixtures)
from support import configured, fails, succeeds
from vantrel2 import SshKey, SshTunnel


@pytest.fixture
def tunnel(server):
    ours = configured(SshTunnel(), IdleTimeoutMs=10000)
    succeeds(ours, ours.Connect("127.0.0.1", server.port))
    succeeds(ours, ours.AuthenticatePk(server.user, user_key(server)))
    yield ours
    ours.StopAccepting(True)
    ours.CloseTunnel(True)


def accepting(tunnel, **settings):
    configured(tunnel, **settings)
    succeeds(tunnel, tunnel.BeginAccepting(0))
    assert tunnel.IsAccepting and tunnel.ListenPort > 0
    return tunnel.ListenPort


def client(port):
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    connection.settimeout(10)
    return connection


def taken(tunnel):
    """The channel data that the tunnel has accepted from the server."""
    return int(re.search(r'rcvByteCount="(\d+)"', tunnel.GetCurrentState()).group(1))


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline
        time.sleep(0.05)


def test_static_forwarding_carries_large_streams_both_ways(tunnel, destination):
    port = accepting(tunnel, DestHostname="127.0.0.1", DestPort=destination)
    data = hashlib.shake_256(b"tunnel").digest(3 * 1024 * 1024)
    clients = [client(port) for _ in range(3)]
    for connection in clients:
        connection.sendall(data[:1000])
    for connection in clients:
        assert receive_exactly(connection, 1000) == data[:1000]
    first = clients[0]
    first.sendall(data)
    assert receive_exactly(first, len(data)) == data
    state = tunnel.GetCurrentState()
    assert '<clients count="3">' in state and 'threadRunning="1"' in state
    for connection in clients:
        connection.close()
    # Each closed client gets its channel closed and is forgotten.
    wait_for(lambda: '<clients count="0">' in tunnel.GetCurrentState())


def socks5(port, destination, method=0, login=None, host="127.0.0.1"):
    connection = client(port)
    connection.sendall(bytes([5, 1, method]))
    chosen = receive_exactly(connection, 2)
    if chosen[1] == 2:
        user, password = login
        connection.sendall(bytes([1, len(user)]) + user + bytes([len(password)]) + password)
        if receive_exactly(connection, 2) != b"\x01\x00":
            return connection, None
    elif chosen[1] != 0:
        return connection, chosen
    if host[0].isdigit():
        address = b"\x01" + socket.inet_aton(host)
    else:
        address = b"\x03" + bytes([len(host)]) + host.encode()
    connection.sendall(b"\x05\x01\x00" + address + struct.pack(">H", destination))
    reply = receive_exactly(connection, 4)
    receive_exactly(connection, {1: 6, 4: 18}.get(reply[3]) or receive_exactly(connection, 1)[0] + 2)
    return connection, reply


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
def test_socks5_chooses_the_destination(tunnel, destination, host):
    port = accepting(tunnel, DynamicPortForwarding=True)
    connection, reply = socks5(port, destination, host=host)
    assert reply[:2] == b"\x05\x00"
    connection.sendall(b"through socks")
    assert receive_exactly(connection, 13) == b"through socks"


def test_socks_logins(tunnel, destination):
    port = accepting(tunnel, DynamicPortForwarding=True, InboundSocksUsername="ann", InboundSocksPassword="sesame")
    # No authentication is no longer acceptable.
    _, chosen = socks5(port, destination, method=0)
    assert chosen == b"\x05\xff"
    _, refused = socks5(port, destination, method=2, login=(b"ann", b"wrong"))
    assert refused is None
    connection, reply = socks5(port, destination, method=2, login=(b"ann", b"sesame"))
    assert reply[:2] == b"\x05\x00"
    connection.sendall(b"ok")
    assert receive_exactly(connection, 2) == b"ok"
    # SOCKS4 has no password, so it cannot pass.
    four = client(port)
    four.sendall(b"\x04\x01" + struct.pack(">H", destination) + socket.inet_aton("127.0.0.1") + b"ann\x00")
    assert receive_exactly(four, 8)[1] == 91
    assert "sesame" not in tunnel.LastErrorText and "sesame" not in tunnel.TunnelLog


def test_socks4_without_a_password(tunnel, destination):
    port = accepting(tunnel, DynamicPortForwarding=True, InboundSocksUsername="ann")
    refused = client(port)
    refused.sendall(b"\x04\x01" + struct.pack(">H", destination) + socket.inet_aton("127.0.0.1") + b"bob\x00")
    assert receive_exactly(refused, 8)[1] == 91
    granted = client(port)
    granted.sendall(b"\x04\x01" + struct.pack(">H", destination) + socket.inet_aton("127.0.0.1") + b"ann\x00")
    assert receive_exactly(granted, 8)[1] == 90
    granted.sendall(b"four")
    assert receive_exactly(granted, 4) == b"four"


def test_destination_that_ends_its_side(tunnel):
    def greet_and_close(connection):
        connection.sendall(b"bye" * 100000)
        connection.close()

    with serving(greet_and_close) as port:
        listen = accepting(tunnel, DestHostname="127.0.0.1", DestPort=port)
        connection = client(listen)
        assert receive_exactly(connection, 300000) == b"bye" * 100000
        assert connection.recv(10) == b""


def test_listener_rules(tunnel, destination):
    fails(tunnel, tunnel.BeginAccepting(0), "Invalid static destination port.")
    assert "turn on DynamicPortForwarding" in tunnel.LastErrorText
    port = accepting(tunnel, DestHostname="127.0.0.1", DestPort=destination)
    fails(tunnel, tunnel.BeginAccepting(0), "Background thread for listening is already running or starting.")
    assert tunnel.ListenPort == 0 or tunnel.IsAccepting
    succeeds(tunnel, tunnel.StopAccepting(True))
    assert not tunnel.IsAccepting
    with pytest.raises(OSError):
        client(port)
    # The port is free again for a second listener.
    assert accepting(tunnel) > 0


def test_a_port_in_use(tunnel, destination):
    with socket.create_server(("127.0.0.1", 0)) as taken:
        configured(tunnel, DestHostname="127.0.0.1", DestPort=destination, KeepAcceptLog=True)
        fails(tunnel, tunnel.BeginAccepting(taken.getsockname()[1]), "The listen thread already exited")
        assert "bind-and-listen failed." in tunnel.AcceptLog


def test_connection_rules(server):
    tunnel = SshTunnel()
    fails(tunnel, tunnel.AuthenticatePw("user", "secret"), "Not yet connected to the SSH tunnel.")
    assert '<tunnelManager  rcvByteCount="0" sndByteCount="0" threadRunning="0" dynamicPortForwarding="0" ' \
           'staticDestHost="" staticDestPort="0"><sshTransport /></tunnelManager><clients count="0"></clients>' \
           in tunnel.GetCurrentState()
    tunnel.AcceptLog = "a first line"
    assert tunnel.AcceptLog == ""
    succeeds(tunnel, tunnel.Connect("127.0.0.1", server.port))
    assert tunnel.IsSshConnected() and tunnel.HostKeyFingerprint
    fails(tunnel, tunnel.Connect("127.0.0.1", server.port), "The SSH tunnel already exists.")
    public = SshKey()
    assert public.FromOpenSshPublicKey(server.keys["ed25519"].with_suffix(".pub").read_text())
    fails(tunnel, tunnel.AuthenticatePk(server.user, public), "Requires a private key, not a public key.")
    succeeds(tunnel, tunnel.AuthenticatePk(server.user, user_key(server)))
    fails(tunnel, tunnel.AuthenticatePk(server.user, user_key(server)), "Already authenticated.")
    assert tunnel.CloseTunnel(True)


def test_tunnel_through_another_ssh_connection(server, destination):
    from vantrel2 import Ssh

    outer = Ssh()
    succeeds(outer, outer.Connect("127.0.0.1", server.port))
    succeeds(outer, outer.AuthenticatePk(server.user, user_key(server)))
    tunnel = SshTunnel()
    succeeds(tunnel, tunnel.ConnectThroughSsh(outer, "127.0.0.1", server.port))
    succeeds(tunnel, tunnel.AuthenticatePk(server.user, user_key(server)))
    try:
        port = accepting(tunnel, DestHostname="127.0.0.1", DestPort=destination)
        connection = client(port)
        connection.sendall(b"nested")
        assert receive_exactly(connection, 6) == b"nested"
    finally:
        tunnel.StopAccepting(True)
        tunnel.CloseTunnel(True)


def test_a_slow_client_loses_nothing(tunnel):
    """The server may send a whole window while the client's queue is full: nothing of it is dropped, and no more is
    taken in than the window, the queue and the sockets between hold."""
    data = hashlib.shake_256(b"slow").digest(32 * 1024 * 1024)

    def send_all(connection):
        connection.sendall(data)
        connection.close()

    with serving(send_all) as port:
        listen = accepting(tunnel, DestHostname="127.0.0.1", DestPort=port)
        connection = client(listen)
        # The client reads nothing for a while, so that its queue fills up beyond what the sockets hold.
        time.sleep(1.5)
        assert taken(tunnel) < 16 * 1024 * 1024
        assert receive_exactly(connection, len(data)) == data


def test_malformed_socks_requests_harm_no_one_else(tunnel, destination):
    port = accepting(tunnel, DynamicPortForwarding=True)
    bad = [
        b"\x05\x00",                                   # no methods offered
        b"\x07\x01\x00",                               # unknown version
        b"\x05\x01\x00\x05\x01\x00\x09\x00\x00",       # unknown address type
        b"\x05\x01\x00\x05\x01\x00\x03\x00\x00\x50",   # empty host name
        b"\x04\x01\x00\x50\x7f\x00\x00\x01" + b"u" * 70000,  # a user ID that never ends
    ]
    silent = client(port)                              # says nothing at all
    for request in bad:
        connection = client(port)
        connection.sendall(request)
        connection.settimeout(5)
        reply = b""
        try:
            while piece := connection.recv(64):
                reply += piece
        except (socket.timeout, ConnectionError):
            pass
        # Whatever the tunnel answers, it grants nothing.
        rest = reply[2:] if request[0] == 5 and reply[:2] == b"\x05\x00" else reply
        assert not rest.startswith(b"\x05\x00") and rest[1:2] != b"\x5a", (request[:12], reply)
        connection.close()
    connection, reply = socks5(port, destination)
    assert reply[:2] == b"\x05\x00"
    connection.sendall(b"still fine")
    assert receive_exactly(connection, 10) == b"still fine"
    silent.close()


def test_a_server_that_ignores_the_window_loses_the_channel():
    """While a client reads nothing, the window is held back; a server that sends on regardless is cut off there."""
    with scripted(users={"ann": "sesame"}, flood=64 * 1024 * 1024) as server:
        tunnel = configured(SshTunnel(), IdleTimeoutMs=10000, KeepTunnelLog=True)
        succeeds(tunnel, tunnel.Connect("127.0.0.1", server.port))
        succeeds(tunnel, tunnel.AuthenticatePw("ann", "sesame"))
        idle = client(accepting(tunnel, DestHostname="127.0.0.1", DestPort=9))
        wait_for(lambda: server.floods, seconds=60)
        # The initial window, the client's queue and the socket buffers between: far short of the flood.
        assert taken(tunnel) < 16 * 1024 * 1024 and server.floods[0] < 16 * 1024 * 1024
        wait_for(lambda: "than the window allows" in tunnel.TunnelLog, seconds=10)
        wait_for(lambda: '<clients count="0">' in tunnel.GetCurrentState())
        idle.close()
        tunnel.StopAccepting(True)
        tunnel.CloseTunnel(True)
