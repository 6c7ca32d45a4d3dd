"""What Rest sends: start lines, header fields, parameters and bodies, judged by Python's http.server and email."""
import email.parser
import email.policy
import gzip
import base64
import contextlib
import zlib

import pytest

import vantrel2
from http_peer import echo_request, http_peer
from peers.proxies import microsocks, tinyproxy
from support import bin_data, configured, fails, succeeds


@pytest.fixture
def peer():
    with http_peer() as server:
        yield server


def connected(peer, host="127.0.0.1", auto_reconnect=True):
    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect(host, peer.server_address[1], False, auto_reconnect))
    return rest


def debug_request(configure, send):
    rest = configured(vantrel2.Rest(), DebugMode=True)
    configure(rest)
    succeeds(rest, send(rest))
    recorded = vantrel2.BinData()
    assert rest.GetLastDebugRequest(recorded)
    return bytes(recorded.GetBinary())


def test_start_line_query_and_path_parameters():
    def configure(rest):
        rest.AddQueryParam("q", "a b&c")
        rest.AddPathParam("{id}", "42")
        rest.AddHeader("X-First", "1")
        rest.AddHeader("User-Agent", "tester")

    request = debug_request(configure, lambda rest: rest.SendReqNoBody("get", "/items/{id}/{id}"))
    assert request.startswith(b"GET /items/42/42?q=a%20b%26c HTTP/1.1\r\nUser-Agent: tester\r\nHost: www.example.com\r\n")
    assert request.endswith(b"X-First: 1\r\n\r\n")

    # A path with a query gets "&"; one that ends in "?" gets none.
    for path, line in [("/s?x=1", b"GET /s?x=1&q=a%20b%26c"), ("/s?", b"GET /s?q=a%20b%26c")]:
        assert debug_request(configure, lambda rest: rest.SendReqNoBody("GET", path)).startswith(line)


def test_query_parameters_replace_or_repeat():
    def configure(rest):
        rest.AddQueryParam("a", "1")
        rest.AddQueryParam("a", "2")
        rest.AddQueryParams("b=1&b=%41&flag")

    assert debug_request(configure, lambda rest: rest.SendReqNoBody("GET", "/")).startswith(
        b"GET /?a=2&b=1&b=A&flag= HTTP/1.1")


def test_line_breaks_in_callers_text_cannot_start_a_field():
    def configure(rest):
        rest.AddQueryParam("n\r\nX-Evil: 1", "v")
        rest.AddPathParam("{p}", "a\r\nX-Evil: 2")
        rest.AddHeader("X-A", "1\r\nX-Evil: 4")
        rest.AddHeader("X-B\r\nX-Evil", "5")
        rest.Host = "h\r\nX-Evil: 6"

    request = debug_request(configure, lambda rest: rest.SendReqNoBody("GET\r\nX-Evil: 3", "/{p} x"))
    assert b"\r\nX-Evil" not in request
    assert request.split(b"\r\n")[0].count(b" ") == 2


def test_form_body_and_what_the_senders_leave_behind():
    def configure(rest):
        rest.AddQueryParam("a", "1")
        rest.AddQueryParam("b", "x y")

    request = debug_request(configure, lambda rest: rest.SendReqFormUrlEncoded("POST", "/form"))
    head, body = request.split(b"\r\n\r\n", 1)
    assert head.startswith(b"POST /form HTTP/1.1\r\n")
    assert b"Content-Type: application/x-www-form-urlencoded" in head and b"Content-Length: 9" in head
    assert body == b"a=1&b=x+y"


def test_bodies_are_compressed_and_encoded_as_their_fields_ask(peer):
    rest = connected(peer)
    text = "Grüße " * 1000
    cases = [
        ("gzip", None, gzip.decompress),
        ("deflate", None, zlib.decompress),
        ("br", None, lambda body: body),
        (None, "base64", base64.b64decode),
    ]
    for coding, transfer, decode in cases:
        rest.ClearAllHeaders()
        rest.AddHeader("Content-Type", "text/plain; charset=utf-8")
        if coding:
            rest.AddHeader("Content-Encoding", coding)
        if transfer:
            rest.AddHeader("Content-Transfer-Encoding", transfer)
        succeeds(rest, rest.FullRequestString("PUT", "/body", text))
        received = peer.requests[-1]
        assert int(received.headers["Content-Length"]) == len(received.body)
        assert decode(received.body).decode() == text


def test_full_requests_of_every_kind(peer):
    rest = connected(peer)
    assert succeeds(rest, rest.FullRequestNoBody("GET", "/a")) == "GET /a\n"
    assert (rest.ResponseStatusCode, rest.ResponseStatusText) == (200, "OK")
    assert rest.ResponseHdrByName("content-type") == "text/plain; charset=utf-8"
    assert rest.NumResponseHeaders >= 3 and rest.ResponseHdrName(0) and "Content-Length" in rest.ResponseHeader

    assert succeeds(rest, rest.FullRequestBinary("POST", "/b", memoryview(b"\x01\x02"))) == "POST /b\n\x01\x02"
    request_builder, response_builder = vantrel2.StringBuilder(), vantrel2.StringBuilder()
    request_builder.Append("from a builder")
    response_builder.Append("old")
    succeeds(rest, rest.FullRequestSb("PUT", "/c", request_builder, response_builder))
    assert response_builder.GetAsString() == "PUT /c\nfrom a builder"
    succeeds(rest, rest.FullRequestBd("POST", "/d", bin_data(b"bytes"), response_builder))
    assert response_builder.GetAsString() == "POST /d\nbytes"
    got = bin_data(b"old")
    succeeds(rest, rest.FullRequestNoBodyBd("DELETE", "/e", got))
    assert bytes(got.GetBinary()) == b"DELETE /e\n"

    # An empty body is no body, and a HEAD response has none, even in lower case.
    assert succeeds(rest, rest.FullRequestString("POST", "/f", "")) == "POST /f\n"
    assert peer.requests[-1].headers["Content-Length"] == "0"
    assert rest.FullRequestNoBody("head", "/g") == "" and rest.LastMethodSuccess and rest.ResponseStatusCode == 200
    assert succeeds(rest, rest.FullRequestNoBody("GET", "/h")) == "GET /h\n"


def test_an_error_status_is_a_successful_request():
    with http_peer(lambda request: (404, [], b"no such thing")) as server:
        rest = connected(server)
        assert succeeds(rest, rest.FullRequestNoBody("GET", "/x")) == "no such thing"
        assert rest.ResponseStatusCode == 404


def test_send_and_read_in_steps(peer):
    rest = connected(peer)
    fails(rest, rest.ReadRespBodyString(), "No response header")
    assert rest.ReadResponseHeader() == -1
    succeeds(rest, rest.SendReqStringBody("POST", "/s", "one"))
    assert rest.ReadResponseHeader() == 200
    assert succeeds(rest, rest.ReadRespBodyString()) == "POST /s\none"
    succeeds(rest, rest.SendReqBinaryBody("PUT", "/t", memoryview(b"")))
    assert peer_header_after(rest, peer)["Content-Length"] == "0"
    assert bytes(succeeds(rest, rest.ReadRespBodyBinary())) == b"PUT /t\n"


def peer_header_after(rest, peer):
    assert rest.ReadResponseHeader() == 200
    return peer.requests[-1].headers


@pytest.mark.parametrize("chunked", [False, True], ids=["sized", "chunked"])
def test_stream_bodies(peer, chunked):
    rest = connected(peer)
    rest.StreamNonChunked = not chunked
    stream = vantrel2.Stream()
    content = bytes(range(256)) * 1000
    stream.SetSourceBytes(memoryview(content))
    stream.Length = len(content)
    succeeds(rest, rest.FullRequestStream("PUT", "/stream", stream))
    received = peer.requests[-1]
    assert received.body == content
    assert ("Transfer-Encoding" in received.headers) == chunked


def test_a_stream_that_ends_early_fails_the_send(peer):
    rest = connected(peer)
    stream = vantrel2.Stream()
    stream.SetSourceBytes(memoryview(b"short"))
    stream.Length = 100
    fails(rest, rest.SendReqStreamBody("PUT", "/x", stream), "stream ended before")


def test_multipart_in_its_three_forms(peer):
    rest = connected(peer)
    rest.AddHeader("Content-Type", "text/plain")
    rest.PartSelector = "1"
    rest.AddHeader("Content-Disposition", 'form-data; name="text"')
    succeeds(rest, rest.SetMultipartBodyString("héllo"))
    rest.PartSelector = "3"
    rest.AddHeader("Content-Disposition", 'form-data; name="file"; filename="a.bin"')
    rest.AddHeader("Content-Type", "application/octet-stream")
    succeeds(rest, rest.SetMultipartBodyBinary(memoryview(b"\x00\xff" * 100)))
    rest.PartSelector = ""

    def parts_sent():
        received = peer.requests[-1]
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + received.headers["Content-Type"].encode() + b"\r\n\r\n" + received.body)
        return received, [part.get_payload(decode=True) for part in message.iter_parts()]

    succeeds(rest, rest.FullRequestMultipart("POST", "/m"))
    received, parts = parts_sent()
    assert received.headers["Content-Type"].startswith("multipart/form-data; boundary=")
    assert parts == ["héllo".encode(), b"\x00\xff" * 100]

    for length in (200, -1):
        stream = vantrel2.Stream()
        stream.SetSourceBytes(memoryview(b"\x00\xff" * 100))
        stream.Length = length
        rest.PartSelector = "3"
        succeeds(rest, rest.SetMultipartBodyStream(stream))
        rest.PartSelector = ""
        rest.VerboseLogging = True
        succeeds(rest, rest.FullRequestMultipart("POST", "/m"))
        received, parts = parts_sent()
        assert parts == ["héllo".encode(), b"\x00\xff" * 100]
        assert ("Transfer-Encoding" in received.headers) == (length < 0)
        if length > 0:
            # The logged request shows each body by its size alone.
            assert "{6 bytes}" in rest.LastErrorText and "héllo" not in rest.LastErrorText

    for selector in ("0", "1002", "x"):
        rest.PartSelector = selector
        fails(rest, rest.SetMultipartBodyBinary(memoryview(b"x")), "PartSelector")


def test_basic_credentials_only_where_they_are_safe(peer):
    # Any host but this machine's two names counts as remote.
    with http_peer(host="127.0.0.2") as remote:
        rest = connected(remote, host="127.0.0.2")
        rest.Authorization = "Basic stale"
        succeeds(rest, rest.SetAuthBasic("user", "secret"))
        succeeds(rest, rest.FullRequestNoBody("GET", "/"))
        assert "Authorization" not in remote.requests[-1].headers
        assert "disallows using Basic authentication" in rest.LastErrorText

    rest = connected(peer, host="localhost")
    rest.VerboseLogging = True
    succeeds(rest, rest.SetAuthBasic("user", "secret"))
    succeeds(rest, rest.FullRequestNoBody("GET", "/"))
    assert peer.requests[-1].headers["Authorization"] == "Basic " + base64.b64encode(b"user:secret").decode()
    assert "secret" not in rest.LastErrorText and "dXNlcjpzZWNyZXQ" not in rest.LastErrorText


def test_a_closed_kept_connection_is_reopened(peer):
    rest = connected(peer)
    succeeds(rest, rest.FullRequestNoBody("GET", "/1"))
    rest2 = connected(peer, auto_reconnect=False)
    succeeds(rest2, rest2.Disconnect(100))
    fails(rest2, rest2.FullRequestNoBody("GET", "/2"), "Auto reconnect is not turned on.")
    succeeds(rest, rest.Disconnect(100))
    assert succeeds(rest, rest.FullRequestNoBody("GET", "/3")) == "GET /3\n"


def test_connect_corrects_a_url_and_fails_on_a_missing_host(peer):
    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect(f"http://127.0.0.1/some/path", peer.server_address[1], False, False))
    assert "NOT a full URL" in rest.LastErrorText
    assert rest.Disconnect(0) and vantrel2.Rest().Disconnect(0)
    fails(rest, rest.Connect("no-such-host.invalid", 80, False, False))
    assert rest.ConnectFailReason != 0


def test_response_body_stream_for_a_range_of_statuses(peer):
    rest = connected(peer)
    stream = vantrel2.Stream()
    for extreme in (-2**31, -2147483600, 2**31 - 1):
        succeeds(rest, rest.SetResponseBodyStream(extreme, True, stream))
    succeeds(rest, rest.SetResponseBodyStream(-200, True, stream))
    assert succeeds(rest, rest.FullRequestNoBody("GET", "/to-stream")) == "OK"
    assert stream.ReadString() == "GET /to-stream\n"
    assert rest.ClearResponseBodyStream() is None
    assert succeeds(rest, rest.FullRequestNoBody("GET", "/back")) == "GET /back\n"


def test_debug_mode_pretends_a_201():
    rest = configured(vantrel2.Rest(), DebugMode=True)
    assert rest.FullRequestNoBody("GET", "/") == "" and rest.LastMethodSuccess and rest.ResponseStatusCode == 201
    assert rest.RedirectUrl() is None and rest.ReadResponseHeader() == -1


def _proxy(kind, folder):
    """The proxy a lent Socket goes through, as a context manager that gives its settings."""
    if kind == "direct":
        return contextlib.nullcontext({})
    if kind == "socks5":
        return _settings(microsocks(), lambda port: {"SocksVersion": 5, "SocksHostname": "127.0.0.1",
                                                     "SocksPort": port})
    return _settings(tinyproxy(folder), lambda port: {"HttpProxyHostname": "127.0.0.1", "HttpProxyPort": port,
                                                      "HttpProxyForHttp": kind == "http-forward"})


@contextlib.contextmanager
def _settings(proxy, settings):
    with proxy as port:
        yield settings(port)


# Directly, through SOCKS, through a tunnel or a forwarding proxy: the Host field and a reconnect name the destination,
# not the proxy.
@pytest.mark.parametrize("kind", ["direct", "socks5", "http-tunnel", "http-forward"])
def test_a_lent_connection_names_the_destination(peer, tmp_path, kind):
    destination = f"127.0.0.1:{peer.server_address[1]}"
    with _proxy(kind, tmp_path) as settings:
        lent = configured(vantrel2.Socket(), **settings)
        succeeds(lent, lent.Connect("127.0.0.1", peer.server_address[1], False, 10000))
        rest = vantrel2.Rest()
        succeeds(rest, rest.UseConnection(lent, True))
        for _ in range(2):
            assert succeeds(rest, rest.FullRequestNoBody("GET", "/where")).startswith("GET ")
            assert peer.requests[-1].headers["Host"] == destination
            succeeds(rest, rest.Disconnect(100))
        assert len(peer.requests) == 2


# An IPv6 address in the Host field stands in brackets, on a connection of its own and on a lent one.
@pytest.mark.parametrize("lent", [False, True])
def test_the_host_field_brackets_an_ipv6_address(lent):
    with http_peer(host="::1") as server:
        port = server.server_address[1]
        rest = vantrel2.Rest()
        if lent:
            socket = vantrel2.Socket()
            succeeds(socket, socket.Connect("::1", port, False, 10000))
            succeeds(rest, rest.UseConnection(socket, True))
        else:
            succeeds(rest, rest.Connect("::1", port, False, True))
        succeeds(rest, rest.FullRequestNoBody("GET", "/six"))
        assert server.requests[-1].headers["Host"] == f"[::1]:{port}"


# A relative Location on an IPv6 connection makes an absolute URL that names the same server, and it can be followed.
def test_a_redirect_url_brackets_an_ipv6_address():
    def respond(request):
        if request.target == "/six":
            return 302, [("Location", "/next?x=1")], b""
        return echo_request(request)

    with http_peer(respond, host="::1") as server:
        port = server.server_address[1]
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("::1", port, False, True))
        succeeds(rest, rest.FullRequestNoBody("GET", "/six"))
        url = rest.RedirectUrl()
        assert url is not None
        assert (url.Host, url.HostType, url.Port, url.PathWithQueryParams) == ("::1", "ipv6", port, "/next?x=1")
        follow = vantrel2.Rest()
        succeeds(follow, follow.Connect(url.Host, url.Port, url.Ssl, False))
        assert succeeds(follow, follow.FullRequestNoBody("GET", url.PathWithQueryParams)) == "GET /next?x=1\n"
