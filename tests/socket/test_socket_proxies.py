"""Connecting through SOCKS and HTTP proxies."""
import base64
import struct

import pytest
from peers.proxies import microsocks, socks4, tinyproxy
from peers.tcp import drip, echo, receive_exactly, receive_until, serving
from support import configured, succeeds
from vantrel2 import Socket

LOGIN = ("user", "sesame")


@pytest.fixture
def target():
    with serving(echo) as port:
        yield port


def via_socks(version, port, user="", password=""):
    return configured(Socket(), SocksVersion=version, SocksHostname="127.0.0.1", SocksPort=port, SocksUsername=user,
                      SocksPassword=password, MaxReadIdleMs=10000, VerboseLogging=True)


def via_http(port, user="", password="", **more):
    return configured(Socket(), HttpProxyHostname="127.0.0.1", HttpProxyPort=port, HttpProxyUsername=user,
                      HttpProxyPassword=password, MaxReadIdleMs=10000, VerboseLogging=True, **more)


def assert_reaches(ours, port, host="localhost"):
    succeeds(ours, ours.Connect(host, port, False, 5000))
    assert "sesame" not in ours.LastErrorText and base64.b64encode(b"user:sesame").decode() not in ours.LastErrorText
    assert ours.SendString("ping\r\n") and ours.ReceiveToCRLF() == "ping\r\n"


def assert_refused(ours, host, port, message):
    assert not ours.Connect(host, port, False, 5000) and message in ours.LastErrorText, ours.LastErrorText


def test_socks5(target):
    with microsocks() as port:
        assert_reaches(via_socks(5, port), target)
        assert_refused(via_socks(5, port), "127.0.0.1", 1, "rejected connection request")
        assert_refused(via_socks(5, port), "127.0.0.257", target, "Invalid SOCKS5 destination IP address")
        assert_refused(via_socks(5, port), "a." * 128 + "b", target, "longer than 255 bytes")
    with microsocks(LOGIN) as port:
        assert_reaches(via_socks(5, port, *LOGIN), target)
        assert_refused(via_socks(5, port, "user", "wrong"), "localhost", target, "rejected username/password")
        assert_refused(via_socks(5, port, "user", "x" * 256), "localhost", target, "longer than 255 bytes")
        assert_refused(via_socks(5, port), "localhost", target, "No acceptable SOCKS5 methods")


@pytest.mark.parametrize("host, bound", [("far.test", b"\3\2me"), ("2001:db8::1", b"\4" + bytes(16))])
def test_socks5_leaves_names_to_the_proxy_and_reads_no_further_than_its_reply(host, bound):
    def proxy(client):
        receive_exactly(client, 3)
        client.sendall(b"\5\0")
        if receive_exactly(client, 7 + len(host)) == b"\5\1\0\3" + bytes([len(host)]) + host.encode() + b"\x01\xbb":
            drip(client, b"\5\0\0" + bound + b"\0\1hello\r\n")

    with serving(proxy) as port:
        ours = via_socks(5, port)
        succeeds(ours, ours.Connect(host, 443, False, 5000))
        assert ours.ReceiveToCRLF() == "hello\r\n"


def test_socks4(target):
    with socks4("me") as port:
        assert_reaches(via_socks(4, port, "me"), target)
        assert_refused(via_socks(4, port, "you"), "localhost", target, "SOCKS4 connect request denied.")


def test_http_tunnels(target, tmp_path):
    with tinyproxy(tmp_path) as port:
        assert_reaches(via_http(port), target, "127.0.0.1")
        direct = via_http(port, HttpProxyForHttp=True)
        assert direct.Connect("far.test", 80, False, 5000) and direct.RemotePort == port
        assert "CONNECT far" not in direct.LastErrorText
    with tinyproxy(tmp_path, LOGIN) as port:
        assert_reaches(via_http(port, *LOGIN, HttpProxyAuthMethod="basic"), target, "127.0.0.1")
        assert_reaches(via_http(port, *LOGIN), target, "127.0.0.1")
        anonymous = via_http(port)
        assert not anonymous.Connect("127.0.0.1", target, False, 5000) and anonymous.ConnectFailReason == 50


@pytest.mark.parametrize("host, authority", [("far.test", "far.test:80"), ("::1", "[::1]:80")])
def test_the_connect_request_and_a_chunked_challenge(host, authority):
    def proxy(client):
        request = receive_until(client, b"\r\n\r\n")
        if b"Proxy-Authorization: Basic " in request:
            client.sendall(b"HTTP/1.0 200\r\n\r\n" + request)
        else:
            client.sendall(b"HTTP/1.1 407 No\r\nProxy-Authenticate:  basic\r\nTransfer-Encoding: chunked\r\n\r\n"
                           b"3;x\r\nabc\r\n0\r\n\r\n")

    with serving(proxy) as port:
        ours = via_http(port, *LOGIN)
        succeeds(ours, ours.Connect(host, 80, False, 5000))
        assert "Proxy-Authorization: ****\r\n" in ours.LastErrorText
        assert ours.ReceiveToCRLF() == f"CONNECT {authority} HTTP/1.1\r\n"


def test_the_tunnel_starts_right_after_the_header_of_a_200_whatever_its_fields_say():
    """The server's first bytes may come in the proxy's segment; a length on a 2xx to CONNECT frames nothing."""
    fields = b"".join(b"X-Field-%d: %s\r\n" % (number, b"v" * 40) for number in range(100))
    answer = b"HTTP/1.1 200 Connection established\r\nContent-Length: 9\r\n" + fields + b"\r\n220 ready\r\n"
    with serving(lambda client: (receive_until(client, b"\r\n\r\n"), client.sendall(answer), echo(client))) as port:
        ours = via_http(port)
        succeeds(ours, ours.Connect("far.test", 25, False, 5000))
        assert ours.ReceiveToCRLF() == "220 ready\r\n"
        assert ours.SendString("ping\r\n") and ours.ReceiveToCRLF() == "ping\r\n"


@pytest.mark.parametrize("host, answer, message", [
    ("a.test", b"HTTP/1.1 502 Not 200 at all\r\n\r\n", "Non-success CONNECT response."),
    ("a.test", b"HTTP/1.1 200 OK\r\nX: " + b"x" * 70000, "64 KB"),
    ("a.test", b"HTTP/1.1 200 OK\r\n", "Failed to read CONNECT response."),
    ("a.test\r\nX:y", b"HTTP/1.1 200 OK\r\n\r\n", "control characters"),
], ids=["status", "endless header", "cut off", "injection"])
def test_what_opens_no_tunnel(host, answer, message):
    with serving(lambda client: (receive_until(client, b"\r\n\r\n"), client.sendall(answer))) as port:
        assert_refused(via_http(port), host, 443, message)


@pytest.mark.parametrize("method, status", [("NTLM", 200), ("", 200), ("NTLM", 407), ("NTLM", 302)])
def test_an_ntlm_logon_opens_the_tunnel_only_with_status_200(method, status):
    challenge = b"NTLMSSP\0" + struct.pack("<IHHII8s8xHHI", 2, 0, 0, 48, 0x8201, b"12345678", 0, 0, 48)

    def token(client):
        return base64.b64decode(receive_until(client, b"\r\n\r\n").partition(b"Proxy-Authorization: NTLM ")[2])

    def proxy(client):
        if not token(client).startswith(b"NTLMSSP\0\1"):
            client.sendall(b"HTTP/1.1 407 No\r\nProxy-Authenticate: NTLM\r\n\r\n")
            return
        client.sendall(b"HTTP/1.1 407 No\r\nProxy-Authenticate: NTLM %s\r\ncontent-length: 2\r\n\r\nno"
                       % base64.b64encode(challenge))
        if "user".encode("utf-16-le") in token(client):
            client.sendall(b"HTTP/1.0 %d Done\r\n\r\n" % status)
            echo(client)

    with serving(proxy) as port:
        ours = via_http(port, *LOGIN, HttpProxyAuthMethod=method)
        if status == 200:
            assert_reaches(ours, 443, "far.test")
        else:
            assert_refused(ours, "far.test", 443, "NTLM proxy connect failed")
