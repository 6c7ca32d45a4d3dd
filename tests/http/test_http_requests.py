"""What Http sends: its settings, header fields, bodies and redirects."""
import base64
import gzip
import hashlib

import pytest

import vantrel2
from peers.web import Server, reply
from support import configured, fails, succeeds


@pytest.fixture
def http():
    return vantrel2.Http()


@pytest.fixture
def server():
    with Server() as server:
        yield server


@pytest.mark.parametrize("name, default, value, stored", [
    ("Accept", "*/*", "", ""),
    ("RedirectVerb", "GET", "", ""),
    ("AuthToken", "", " Authorization: bearer  abc ", "abc"),
    ("RequiredContentType", "", "text/xml ; charset=utf-8", "text/xml"),
    ("MaxFreshPeriod", 525600, -5, 1),
    ("NumCacheLevels", 0, 7, 2),
    ("ReadTimeout", 60, 30, 30),
    ("MaxResponseSize", 0, 4_000_000_000, 4_000_000_000),
    ("FetchFromCache", False, True, True),
    ("Password", "", "pässword", "pässword"),
])
def test_settings(http, name, default, value, stored):
    assert getattr(http, name) == default
    assert getattr(configured(http, **{name: value}), name) == stored


def test_switches_that_exclude_each_other(http):
    configured(http, BasicAuth=True, NtlmAuth=True, DigestAuth=False, MimicIE=True, MimicFireFox=True)
    assert (http.BasicAuth, http.NtlmAuth, http.MimicIE) == (False, True, False) and "Firefox" in http.UserAgent
    http.MimicFireFox = False
    assert (http.UserAgent, http.Connection) == ("", "keep-alive")


def test_order_of_fields(http, server):
    http.SetRequestHeader("X-Own", "1")
    configured(http, Connection="keep-alive", Referer="r", UserAgent="u", AuthToken="t")
    start = f"Host: 127.0.0.1:{server.port}\r\nUser-Agent: u\r\nAccept: */*\r\nAccept-Encoding: gzip\r\nReferer: r\r\n"
    end = "Connection: keep-alive\r\nX-Own: 1\r\nAuthorization: Bearer t\r\n\r\n"
    http.QuickGetStr(server.url("/a?b=c#d"))
    assert server.last.head.decode() == http.LastHeader == "GET /a?b=c HTTP/1.1\r\n" + start + end
    http.PostJson(server.url(), "{}")
    assert server.last.head.decode() == "POST / HTTP/1.1\r\n" + start + "Content-Type: application/json\r\nContent-Length: 2\r\n" + end
    http.GetHead(server.url())
    assert server.last.headers.keys() == ["Host", "Referer", "Connection", "X-Own", "Authorization"]


def test_default_fields(http, server):
    for name, value in ("Host", "elsewhere"), ("content-type", "a/b"), ("x-a", "1"), ("X-A", "2"), ("Accept", ""):
        http.SetRequestHeader(name, value)
    http.AllowGzip = False
    for send in http.QuickGetStr, lambda url: http.PostXml(url, "<a/>", "utf-8"):
        send(server.url())
        assert [server.last.headers.get_all(name) for name in ("Host", "Content-Type", "X-A", "Accept", "Accept-Encoding")] == [
            ["elsewhere"], ["a/b"], ["2"], None, ["*"]]
    http.ClearHeaders()
    assert http.AutoAddHostHeader and not http.HasRequestHeader("x-a")
    http.PostJson2(server.url(), "a/json", "{}")
    assert server.last.headers["Accept"] == "a/json"


def test_targets(http, server):
    http.SetUrlVar("id", "a b/é")
    params = vantrel2.JsonObject()
    params.Load('{"a b": "x y", "skipped": [1], "n": 5, "empty": ""}')
    http.QuickGetStr(" " + server.url("/é x/{$id}{$unset}?q={$id}"))
    http.QuickGet(server.url().replace("://", ":\\\\"))
    http.QuickRequestParams("OPTIONS", server.url("/p?x=1"), params)
    http.PostJson(server.url("/a b?x=1 2"), "{}")
    assert [request.target for request in server.requests] == [
        "/%C3%A9%20x/a%20b%2F%C3%A9?q=a%20b%2F%C3%A9", "/", "/p?x=1&a+b=x%20y&n=5&empty", "/a%20b?x=1%202"]
    fails(http, http.QuickGetStr(server.url("/" + "x" * 2000)), "URL is longer than the maximum allowed length.")
    fails(http, http.QuickGetStr("http:///x"), "No domain in URL")
    assert succeeds(http, http.QuickGetStr("about:blank")) == ""


def test_line_breaks_start_no_new_field(http, server):
    evil = "x\r\nEvil:1"
    http.SetRequestHeader("X-A", evil)
    http.AuthToken = evil
    http.QuickRequest("GET" + evil, server.url(f"/{evil}?{evil}"))
    http.PText("PUT" + evil, server.url(f"/{evil}?{evil}"), "", "utf-8", evil, False, False)
    assert len(server.requests) == 2 and not any(b"\nEvil" in request.head for request in server.requests)


def test_bodies(http, server):
    http.PText("PATCH", server.url(), "é" * 100, "iso-8859-1", "text/plain", True, True)
    assert gzip.decompress(server.last.body) == b"\xe9" * 100 and server.last.headers["Content-Encoding"] == "gzip"
    assert base64.b64decode(server.last.headers["Content-MD5"]) == hashlib.md5(b"\xe9" * 100).digest()
    http.PBinary("POST", server.url(), memoryview(b""), "x/y", False, True)
    assert (server.last.headers["Content-Type"], server.last.headers["Content-Length"]) == ("x/y", "0")
    http.PostJson(server.url(), "")
    assert server.last.headers["Content-Type"] == "application/json"
    http.PBinary("POST", server.url(), memoryview(b"--b--"), "multipart/form-data; boundary=b", False, False)
    assert server.last.body == b"--b--"
    http.XmlRpcPut(server.url(), '<?xml version="1.0" encoding="iso-8859-1"?><a>é</a>')
    assert server.last.body.endswith(b"<a>\xe9</a>") and server.last.headers["Content-Type"] == "text/xml"
    fails(http, http.PFile("PUT", server.url(), "/no/such/file", "x/y", False, False), "Local file does not exist.")


def test_last_modified_day_and_session_log(http, tmp_path):
    http.SessionLogFilename = str(tmp_path / "session")
    with Server(answer := reply(body=b"hi", Last_Modified="Wed, 7 oct 2015 07:28:00 GMT")) as server:
        http.QuickGetStr(server.url())
    assert http.LastModDate == "2015-10-07"
    assert (tmp_path / "session").read_bytes() == (
        b"\r\n---- Sending ----\r\n" + server.last.head + b"\r\n---- Received ----\r\n" + answer)


def test_a_bot_filter_gets_one_more_try_as_a_browser(http):
    with Server(reply(403, X_Azure_Ref="1")) as server:
        fails(http, http.QuickGetStr(server.url()))
    assert ["Firefox" in request.headers.get("User-Agent", "") for request in server.requests] == [False, True]


@pytest.mark.parametrize("location, target", [
    ("/x?y=1", "/x?y=1"), ("../c d", "/c%20d"), ("httpdocs", "/a/httpdocs"), ("//127.0.0.1:{port}/e", "/e")])
def test_locations(http, location, target):
    with Server(lambda _: reply(301, Location=location.format(port=server.port)), reply(body=b"there")) as server:
        assert succeeds(http, http.QuickGetStr(server.url("/a/b?q=/r"))) == "there"
    assert (server.last.target, http.WasRedirected, http.FinalRedirectUrl) == (target, True, server.url(target))


@pytest.mark.parametrize("status, verb, sent", [
    (302, "GET", ("GET", b"")), (302, "", ("POST", b"{}")), (303, "GET", ("POST", b"{}")), (307, "GET", ("POST", b"{}"))])
def test_only_a_302_changes_the_verb(http, status, verb, sent):
    with Server(reply(status, Location="/b"), reply()) as server:
        assert configured(http, RedirectVerb=verb).PostJson(server.url(), "{}").FinalRedirectUrl == server.url("/b")
    assert (server.last.method, server.last.body) == sent


def test_redirects_that_are_not_followed(http, tmp_path):
    with Server(reply(302, Location="/again")) as server:
        senders = [(http.QuickGetObj, 17), (lambda url: http.PostJson(url, "{}"), 10),
                   (lambda url: http.Download(url, str(tmp_path / "file")), 10)]
        for send, count in senders:
            server.requests.clear()
            fails(http, send(server.url()), "no longer following redirects")
            assert len(server.requests) == count
        assert http.GetHead(server.url()).StatusCode == 302
        assert configured(http, FollowRedirects=False).QuickGetObj(server.url()).StatusCode == 302
        assert (http.WasRedirected, http.FinalRedirectUrl) == (False, server.url("/again"))
    with Server(reply(302, Location="/PageNotFound.htm"), reply(302)) as server:
        fails(http, configured(http, FollowRedirects=True).QuickGetStr(server.url()), "page-not-found")
        fails(http, http.QuickGetStr(server.url()), "Failed to get redirect URL.")


def test_leaving_tls_takes_no_password_along(http):
    configured(http, Login="u", Password="p", BasicAuth=True)
    http.SetRequestHeader("Authorization", "mine")
    with Server(reply(body=b"plain")) as plain, Server(reply(302, Location=plain.url()), secure=True) as secure:
        assert http.QuickGetStr(secure.url()) == "plain"
    assert "Authorization" in secure.last.headers and "Authorization" not in plain.last.headers


@pytest.mark.parametrize("kind", ["quick", "full", "download"])
@pytest.mark.parametrize("settings", [
    {"Login": "u", "Password": "p", "BasicAuth": True}, {"AuthToken": "t"}, {"OAuth1": True, "OAuthToken": "t"}, {}])
@pytest.mark.parametrize("host", ["localhost", "127.0.0.1"])
def test_another_host_or_port_gets_no_credentials(http, tmp_path, kind, settings, host):
    configured(http, **settings)
    if not settings:
        for name in "Authorization", "Cookie", "Host":
            http.SetRequestHeader(name, "mine")
    with Server(reply(401, WWW_Authenticate='Digest realm="r", nonce="n"')) as other:
        with Server(reply(307, Location="/same"), reply(307, Location=other.url(host=host))) as first:
            {"quick": http.QuickGetStr, "full": lambda url: http.PostJson(url, "{}"),
             "download": lambda url: http.Download(url, str(tmp_path / "file"))}[kind](first.url())
    assert all("Authorization" in request.headers for request in first.requests) and len(other.requests) == 1
    assert [other.last.headers.get_all(name) for name in ("Authorization", "Cookie", "Host")] == [
        None, None, [f"{host}:{other.port}"]]
