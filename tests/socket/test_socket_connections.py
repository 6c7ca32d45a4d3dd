"""Connecting, listening, sets of sockets and the utilities."""
import socket
import threading

import pytest
from peers.tcp import echo, free_port, serving
from support import configured, succeeds
from vantrel2 import Global, Socket


def listening(**properties):
    listener = configured(Socket(), **{"ClientIpAddress": "127.0.0.1", **properties})
    succeeds(listener, listener.BindAndListen(0, 1000))
    return listener


@pytest.mark.parametrize("name, given, stored", [
    ("SocksVersion", 6, 0), ("HttpProxyHostname", "HTTP://Proxy.Test/", "proxy.test"),
    ("ClientIpAddress", " https://FE80::1/ ", "FE80::1"), ("SoSndBuf", 0, 0)])
def test_settings_are_normalised(name, given, stored):
    assert getattr(configured(Socket(), **{name: given}), name) == stored


@pytest.mark.parametrize("host", ["LOCALHOST", " 127.0.0.1\r\n", "https://u:secret@localhost:1/x", socket.gethostname()])
def test_ways_to_name_a_host(host):
    with serving(echo) as port:
        ours = configured(Socket(), VerboseLogging=True, PreferIpv6=True)
        if host == socket.gethostname() and socket.gethostbyname(host) != "127.0.0.1":
            host = "127.1"
        succeeds(ours, ours.Connect(host, port, False, 5000))
        assert "secret" not in ours.LastErrorText
        assert (ours.RemoteIpAddress, ours.RemotePort, ours.IsConnected) == ("127.0.0.1", port, True)


def test_reasons_for_a_failed_connect():
    ours = Socket()
    with serving(echo) as port:
        for host, to, reason in [("", port, 1), ("no such host.invalid", port, 2),
                                 ("localhost", free_port(), 7), ("localhost", port + 65536, 7), ("http:///x", port, 8)]:
            assert not ours.Connect(host, to, False, 500) and ours.LastMethodFailed
            assert ours.ConnectFailReason in ((2, 3) if reason == 2 else (reason,)), host
        assert not configured(ours, ClientIpAddress="192.0.2.1").Connect("localhost", port, False, 500)
        assert ours.ConnectFailReason == 5


@pytest.mark.parametrize("address", ["127.0.0.1", "::1"])
def test_listening_and_accepting(address):
    listener = listening(ClientIpAddress=address, ListenIpv6=":" in address, TcpNoDelay=True)
    assert listener.AcceptNextConnection(20) is None and listener.AcceptFailReason == 5
    client = configured(Socket(), ClientPort=free_port())
    succeeds(client, client.Connect(f"[{address}]" if ":" in address else address, listener.ListenPort, False, 5000))
    accepted = succeeds(listener, listener.AcceptNextConnection(5000))
    assert (accepted.RemoteIpAddress, accepted.RemotePort) == (address, client.ClientPort)
    assert (accepted.LocalIpAddress, accepted.LocalPort) == (address, listener.ListenPort) and accepted.TcpNoDelay
    assert listener.Close(10) and listener.AcceptNextConnection(1) is None and listener.AcceptFailReason == 20
    assert client.SendString("hi") and accepted.ReceiveString() == "hi"


def test_ports_in_use_and_ports_that_linger():
    listener, other = listening(), configured(Socket(), ClientIpAddress="127.0.0.1")
    port = listener.ListenPort
    assert other.BindAndListenPortRange(port, port, 1) == -1 and other.LastMethodFailed
    with socket.create_connection(("127.0.0.1", port)):
        listener.AcceptNextConnection(5000).Close(1)
    listener.Close(1)
    assert other.BindAndListenPortRange(port, port, 1) == port == other.ListenPort


def test_a_set_watches_every_member_and_stands_in_for_the_selected_one():
    listener, owner, peers = listening(), Socket(), []
    assert owner.SelectForReading(0) == -1
    for number in range(3):
        peers.append(socket.create_connection(("127.0.0.1", listener.ListenPort)))
        assert owner.TakeSocket(configured(listener.AcceptNextConnection(5000), UserData=str(number)))
    for _ in range(600):
        assert owner.TakeSocket(listener.CloneSocket())
    assert owner.SelectForReading(0) == 0 and owner.SelectForWriting(0) == 3

    peers[2].sendall(b"a\r\nb\r\n")
    for line in ("a\r\n", "b\r\n"):  # The second is found in the read-ahead buffer.
        assert owner.SelectForReading(5000) == 1
        owner.SelectorReadIndex = 0
        assert (owner.ReceiveToCRLF(), owner.UserData) == (line, "2") and "ReceiveToCRLF" in owner.LastErrorText
    assert owner.Close(1) and owner.NumSocketsInSet == 602 and peers[2].recv(1) == b""
    assert configured(owner, SelectorIndex=1).UserData == "1" and owner.SelectorReadIndex == -1

    peers.append(socket.create_connection(("127.0.0.1", listener.ListenPort)))
    assert owner.SelectForReading(5000) == 600
    for peer in peers:
        peer.close()


def test_closing_selected_members_while_another_thread_selects():
    listener, owner, peers = listening(), Socket(), []
    for _ in range(200):
        peers.append(socket.create_connection(("127.0.0.1", listener.ListenPort)))
        assert owner.TakeSocket(listener.AcceptNextConnection(5000))
    closing, results = threading.Event(), set()

    def select():
        while not closing.is_set():
            results.add(owner.SelectForReading(0))

    selecting = threading.Thread(target=select)
    selecting.start()
    owner.SelectorIndex = 0
    while owner.NumSocketsInSet > 0:
        assert owner.Close(1)
    closing.set()
    selecting.join()
    assert results <= {0, -1}
    for peer in peers:
        peer.close()


def test_taking_a_connection():
    listener, taker = listening(UserData="mine"), Socket()
    port = listener.ListenPort
    assert taker.TakeConnection(listener) and (taker.ListenPort, taker.UserData, listener.ListenPort) == (port, "mine", 0)
    assert not taker.TakeConnection(listener)
    assert taker.TakeSocket(listener) and taker.NumSocketsInSet == 0


def test_the_dns_cache():
    settings, ours, name = Global(), Socket(), socket.gethostname()
    settings.EnableDnsCaching = True
    try:
        for clear in (ours.DnsCacheClear, settings.DnsClearCache):
            clear()
            for cached in (False, True):
                assert ours.DnsLookup(name, 20000) == socket.gethostbyname(name) == ours.MyIpAddress
                assert ("dnsCacheHit" in ours.LastErrorText) == cached
    finally:
        settings.EnableDnsCaching = False


def test_wake_on_lan():
    with socket.socket(type=socket.SOCK_DGRAM) as sleeper:
        sleeper.bind(("127.0.0.1", 0))
        port, ours = sleeper.getsockname()[1], Socket()
        assert not ours.SendWakeOnLan("0102030405", port, "127.0.0.1")
        assert not ours.SendWakeOnLan2("010203040506", port, "127.0.0.1", "AA")
        assert ours.SendWakeOnLan2("010203040506", port, "127.0.0.1", "AABBCCDD")
        assert sleeper.recv(200) == b"\xff" * 6 + b"\1\2\3\4\5\6" * 16 + b"\xaa\xbb\xcc\xdd"


def test_building_a_get_request():
    request = Socket().BuildHttpGetRequest("http://Example.test:81/HOSTNAME\r\nX: y?q=1#top")
    assert request.startswith("GET /HOSTNAME%0D%0AX:%20y?q=1 HTTP/1.1\r\nAccept: ")
    assert request.endswith("\r\nHost: example.test\r\n\r\n")
    assert Socket().BuildHttpGetRequest("http:///x") == ""


def test_a_connect_that_gets_no_answer_times_out():
    # Once the backlog is full, the system drops further requests.
    with socket.create_server(("127.0.0.1", 0), backlog=0) as listener, socket.create_connection(listener.getsockname()):
        ours = Socket()
        assert not ours.Connect("127.0.0.1", listener.getsockname()[1], False, 1) and ours.ConnectFailReason == 6
