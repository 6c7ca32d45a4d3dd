"""How Http reads responses, sound and broken, and the type HttpResponse."""
import gzip
import threading
import time

import pytest

import vantrel2
from peers.tcp import drip, receive_exactly, reset
from peers.web import Server, ThenClose, reply
from support import bin_data, configured, fails, noise, succeeds

OK = b"HTTP/1.1 200 OK\r\n"
CHUNKED = OK + b"Transfer-Encoding: chunked\r\n\r\n"


@pytest.fixture
def http():
    return configured(vantrel2.Http(), ReadTimeout=20)


def response_to(answer):
    with Server(answer) as server:
        http = vantrel2.Http()
        return succeeds(http, http.QuickGetObj(server.url(host="localhost")))


@pytest.mark.parametrize("answer, status, body", [
    (CHUNKED + b"3;name=value\r\nabc\r\nA \r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", 200, b"abc0123456789"),
    (b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n" + reply(body=b"abc"), 200, b"abc"),
    (OK + b"Transfer-Encoding: identity, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, b"abc"),
    (b"HTTP/1.1 200\ncontent-length: 3\n\nabc", 200, b"abc"),
    (b"HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n", 304, b""),
    (b"HTTP/1.1 204 No Content\r\nContent-Length: 50\r\n\r\n", 204, b""),
    (b"HTTP/1.1 404 Not Found\r\n\r\n", 404, b""),
    (ThenClose(b"HTTP/1.0 200 OK\r\n\r\nabc"), 200, b"abc"),
    (ThenClose(b"HTTP/1.1 500 Oops\r\nConnection: close\r\n\r\nabc"), 500, b"abc"),
    (reply(body=gzip.compress(b"abc"), Content_Type="application/x-gzip"), 200, b"abc"),
    (reply(body=b"this is not gzip data", Content_Encoding="gzip"), 200, b"this is not gzip data"),
    (OK + b"Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", 200, b"abc"),
], ids=range(12))
def test_sound_answers_whole_and_byte_by_byte(http, answer, status, body):
    def dripped(request):
        drip(request.connection, answer)
        return type(answer)()

    with Server(answer, dripped) as server:
        for response in http.QuickGetObj(server.url()), http.PostJson(server.url(), "{}"):
            assert (response.StatusCode, bytes(response.Body)) == (status, body), http.LastErrorText
        assert len(server.requests) == 2


@pytest.mark.parametrize("answer, settings, message", [
    (b"", {}, "Failed to read response header."),
    (b"ICY 200 OK\r\n\r\n", {}, 'to begin with "HTTP"'),
    (b"HTTP/1.1 OK\r\n\r\n", {}, "No valid integer status code"),
    (OK + b"X: " + b"x" * (2 << 20), {}, "without ending its header"),
    (b"HTTP/1.1 100 Continue\r\n\r\n" * 200, {}, "nothing but interim"),
    (reply(body=b"abcdef")[:-1], {}, "Failed to read response body"),
    (OK + b"Content-Length: 4000000000\r\n\r\nabc", {}, "Failed to read response body"),
    (CHUNKED + b"3\r\nabc\r\nzz\r\n\r\n", {}, "Failed to get next chunk size."),
    (CHUNKED + b"F" * 17 + b"\r\n", {}, "Failed to get next chunk size."),
    (CHUNKED + b"3\r\nabcde\r\n0\r\n\r\n", {}, "chunk response error 2"),
    (CHUNKED + b"9\r\nabc", {}, "Failed to read chunk data."),
    (reply(body=gzip.compress(noise(99))[:-9], Content_Encoding="gzip"), {}, "Failed"),
    (reply(body=b"abcd"), {"MaxResponseSize": 3}, "larger than MaxResponseSize"),
    (OK + b"\r\nabcd", {"MaxResponseSize": 3}, "larger than MaxResponseSize"),
    (CHUNKED + b"2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n", {"MaxResponseSize": 3}, "Chunked response is too large."),
    (reply(Content_Type="text/html"), {"RequiredContentType": "text/xml; charset=x"}, "required content type"),
    (OK + b"Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", {}, "two different Content-Length values"),
    (OK + b"Content-Length: 3, 4\r\n\r\nabcd", {}, "two different Content-Length values"),
    (OK + b"Content-Length: 0x3\r\n\r\nabc", {}, "not a plain decimal number"),
    (OK + b"Content-Length: +3\r\n\r\nabc", {}, "not a plain decimal number"),
    (OK + b"Content-Length: 18446744073709551619\r\n\r\nabc", {}, "not a plain decimal number"),
    (CHUNKED[:-2] + b"Content-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n", {}, "both a Transfer-Encoding and a Content-Length"),
], ids=range(22))
def test_broken_answers_fail_every_kind_of_request(http, tmp_path, answer, settings, message):
    configured(http, **settings)
    with Server(ThenClose(answer)) as server:
        fails(http, http.QuickGetObj(server.url()), message)
        fails(http, http.PText("POST", server.url(), "x", "utf-8", "text/plain", False, False), message)
        fails(http, http.Download(server.url(), str(tmp_path / "file")), message)


def test_max_response_size_bounds_what_a_gzip_body_inflates_to(http):
    packed = reply(body=gzip.compress(bytes(100_000)), Content_Encoding="gzip")
    assert len(packed) < 1000
    with Server(packed) as server:
        configured(http, MaxResponseSize=100_000)
        assert bytes(http.QuickGetObj(server.url()).Body) == bytes(100_000), http.LastErrorText
        http.MaxResponseSize = 99_999
        fails(http, http.QuickGetObj(server.url()), "larger than MaxResponseSize")
        fails(http, http.PText("POST", server.url(), "x", "utf-8", "text/plain", False, False), "larger than MaxResponseSize")


@pytest.mark.parametrize("location, target", [
    ("?x=1", "/a/b?x=1"), ("../c?x=/../y", "/c?x=/../y"), ("/#/login?next=1", "/"), ("c?x=1#token=t&y=2", "/a/c?x=1")])
def test_where_a_location_leads(http, location, target):
    with Server(reply(302, Location=location), reply()) as server:
        succeeds(http, http.QuickGetStr(server.url("/a/b?old")))
    assert server.last.target == target and http.FinalRedirectUrl.endswith(location.lstrip("."))


def test_bytes_after_a_response_never_answer_the_next_request(http):
    with Server(reply(body=b"one") + reply(body=b"stale"), reply(body=b"two")) as server:
        assert [http.QuickGetStr(server.url()) for _ in range(2)] == ["one", "two"]


def test_a_bare_close_ends_a_body_without_length_over_tls(http):
    with Server(ThenClose(OK + b"\r\nabc"), secure=True) as server:
        assert succeeds(http, http.QuickGetStr(server.url())) == "abc"


def test_silence_ends_a_body_without_length(http):
    with Server(OK + b"\r\nabc") as server:
        assert succeeds(http, configured(http, ReadTimeout=1).QuickGetStr(server.url())) == "abc"


@pytest.mark.parametrize("content_type, body, text", [
    ("text/plain", b"caf\xe9 \x80\0.", "café € ."),
    ("text/plain; charset=Shift_JIS", "日本".encode("shift_jis"), "日本"),
    ("text/plain; charset=latin1", b"\xef\xbb\xbfcaf\xc3\xa9", "café"),
    ("text/plain; charset=utf-16le", "ab".encode("utf-16le"), "ab"),
    ("application/json", '"é"'.encode(), '"é"'),
    ("text/html", b'<meta charset="koi8-r">\xc4\xc1', '<meta charset="koi8-r">да'),
    (None, b'<?xml version="1.0" encoding="iso-8859-2"?>\xb3', '<?xml version="1.0" encoding="iso-8859-2"?>ł'),
    ("image/png", b"a\xff\0\xc3\xa9", "a\ufffd é"),
])
def test_text_of_a_body(http, content_type, body, text):
    with Server(reply(body=body, fields=[("Content-Type", content_type)] if content_type else [])) as server:
        assert http.QuickGetStr(server.url()) == text == http.QuickGetObj(server.url()).BodyStr


def test_what_each_method_makes_of_an_error_status(http):
    with Server(reply(404, b"caf\xe9")) as server:
        url = server.url()
        assert http.PostBinary(url, memoryview(b"x"), "x/y", False, False) == "café" and not http.LastMethodSuccess
        assert bytes(http.QuickGet(url)) == b"caf\xe9" and not http.LastMethodSuccess
        fails(http, http.XmlRpc(url, "<a/>"), "responseStatus")
        fails(http, http.DownloadHash(url, "md5", "hex"), "responseStatus")
        assert succeeds(http, http.PBinary("PUT", url, memoryview(b"x"), "x/y", False, False)).StatusCode == 404
        assert len({request.connection_number for request in server.requests}) == 1


def test_downloads_spare_the_file(http, tmp_path):
    path = tmp_path / "file"
    with Server(reply(404, b"gone"), reply(302, b"moved", Location="/")) as server:
        fails(http, http.Download(server.url(), str(path)), "gone")
        assert configured(http, FollowRedirects=False).Download(server.url(), str(path)) and not path.exists()
    path.write_bytes(b"abc")
    with Server(reply(500, b"oops"), reply(500, b"oops"), reply(206, b"bcd", Content_Range="bytes 1-3/4")) as server:
        for method in http.Download, http.DownloadAppend, http.ResumeDownload:
            assert not method(server.url(), str(path)) and path.read_bytes() == b"abc"
    with Server(ThenClose(reply(body=b"cut short")[:-2])) as server:
        assert not http.Download(server.url(), str(path)) and path.read_bytes() == b"cut sho"
        fresh = tmp_path / "fresh"
        for method in http.Download, http.DownloadAppend:
            assert not method(server.url(), str(fresh)) and not fresh.exists()
        assert not http.ResumeDownload(server.url(), str(fresh)) and fresh.read_bytes() == b"cut sho"
        streamed = tmp_path / "streamed"
        http.StreamResponseBodyPath = str(streamed)
        assert not http.PostJson(server.url(), "{}") and not streamed.exists()


def test_a_whole_answer_replaces_what_was_to_be_resumed(http, tmp_path):
    path, data = tmp_path / "file", bin_data(b"abc")
    path.write_bytes(b"abc")
    with Server(reply(body=b"abcdef")) as server:
        assert http.ResumeDownload(server.url(), str(path)) and http.ResumeDownloadBd(server.url(), data)
        assert [request.headers["Range"] for request in server.requests] == ["bytes=3-"] * 2
    assert path.read_bytes() == bytes(data.GetBinary()) == b"abcdef"


def test_gzip_answers_into_files(http, tmp_path):
    packed = gzip.compress(b"abc")
    with Server(reply(body=packed, Content_Encoding="gzip")) as server:
        assert http.Download(server.url(), str(tmp_path / "a.TGZ"))
        http.StreamResponseBodyPath = str(tmp_path / "streamed")
        assert bytes(http.PostJson(server.url(), "{}").Body) == b""
    assert ((tmp_path / "a.TGZ").read_bytes(), (tmp_path / "streamed").read_bytes()) == (packed, b"abc")


def test_a_lost_connection_is_retried_once(http):
    def hang_up(request):
        reset(request.connection)
        return ThenClose()

    with Server(reply(), ThenClose(), reply(body=b"a"), hang_up, reply(body=b"b"), ThenClose()) as server:
        http.QuickGetStr(server.url())
        assert succeeds(http, http.QuickGetStr(server.url())) == "a"
        assert succeeds(http, http.PostJson(server.url(), "{}")).BodyStr == "b"
        http.UncommonOptions = "NoHttpRetryAfterLostConnection"
        fails(http, http.PostJson(server.url(), "{}"))
        fails(http, http.QuickGetStr(server.url()))
        assert len(server.requests) == 7


def test_a_post_is_not_repeated_after_a_timeout(http):
    with Server(reply(), b"") as server:
        configured(http, ReadTimeout=1).QuickGetStr(server.url())
        fails(http, http.PostJson(server.url(), "{}"), "The server did not respond in 1000 milliseconds.")
        assert len(server.requests) == 2


def test_abort(http):
    def abort(request):
        threading.Timer(0.1, setattr, (http, "AbortCurrent", True)).start()
        return OK + b"Content-Length: 9\r\n\r\n"

    with Server(abort, reply(body=b"fine")) as server:
        fails(http, http.QuickGetStr(server.url()), "aborted")
        assert http.QuickGetStr(server.url()) == "fine"


def test_an_answer_during_the_upload_is_the_response(http):
    def refuse(request):
        request.connection.sendall(reply(413, b"too much"))
        time.sleep(2)
        return ThenClose()

    with Server(refuse, read_body=False) as server:
        response = configured(http, ReadTimeout=1).PBinary("POST", server.url(), memoryview(bytes(40 << 20)), "x/y", False, False)
    assert (response.StatusCode, response.BodyStr) == (413, "too much")


def test_expect_continue(http):
    def accept(request):
        request.connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        return reply(body=receive_exactly(request.connection, 4))

    http.SetRequestHeader("Expect", "100-continue")
    with Server(reply(403), accept, read_body=False) as server:
        assert http.PostJson(server.url(), "[11]").StatusCode == 403
        assert http.PostJson(server.url(), "[22]").BodyStr == "[22]"
        assert [request.connection_number for request in server.requests] == [1, 2]


def test_response_header_and_cookies():
    date = "Wed, 21 Oct 2015 07:28:00 GMT"
    cookies = [("Set-Cookie", f'a=1; Path="/p"; Expires={date}; Partitioned; b=2'), ("Set-Cookie2", "c=; Domain=.www.X.com")]
    response = response_to(reply(201, b"hi", cookies, Content_Type='text/plain; charset="UTF-8"', Date=date))
    assert (response.StatusLine, response.StatusText, response.Domain) == ("HTTP/1.1 201 Created", "Created", "localhost")
    assert (response.Charset, response.ContentLength, response.DateStr, response.NumHeaderFields) == ("UTF-8", 2, date, 5)
    assert (response.GetHeaderName(1), response.GetHeaderValue(1), response.GetHeaderField("DATE")) == ("Date", date, date)
    assert response.GetHeaderFieldAttr("content-type", "charset") == "UTF-8"
    assert response.Header.endswith("Content-Length: 2\r\n") and response.FullMime == response.Header + "\r\nhi"
    empty = vantrel2.HttpResponse()
    assert (empty.Header, empty.FullMime) == ("\r\n", "\r\n\r\n")
    getters = (response.GetCookieName, response.GetCookieValue, response.GetCookieDomain, response.GetCookiePath,
               response.GetCookieExpiresStr)
    assert [[get(index) for get in getters] for index in range(response.NumCookies)] == [
        ["a", "1", ".localhost", "/p", date], ["c", "", ".x.com", "", ""]]
    for get in *getters, response.GetHeaderName, response.GetHeaderValue:
        fails(response, get(-1))
    assert [response.UrlEncParamValue("a=1&b=x%20y+z&c", name) for name in "bcB"] == ["x y z", "", ""]


@pytest.mark.parametrize("options", ["", "TakeResponseBody"])
@pytest.mark.parametrize("method, target, body, read", [
    ("GetBodyBd", vantrel2.BinData, b"abc", lambda data: data.GetString("utf-8")),
    ("GetBodySb", vantrel2.StringBuilder, b"abc", lambda builder: builder.GetAsString()),
    ("GetBodyJson", vantrel2.JsonObject, b'{"a": "abc"}', lambda json: json.StringOf("a")),
    ("GetBodyJarr", vantrel2.JsonArray, b'["abc"]', lambda array: array.StringAt(0)),
    ("GetBodyXml", vantrel2.Xml, b"<a>abc</a>", lambda xml: xml.Content),
])
def test_body_into_objects(options, method, target, body, read):
    response, holder = configured(response_to(reply(body=body)), UncommonOptions=options), target()
    assert getattr(response, method)(holder) and read(holder) == "abc"
    assert bytes(response.Body) == (b"" if options else body)


def test_body_into_files(tmp_path):
    response, path = response_to(reply(body=b"a\r\nb\nc\r\xe9")), tmp_path / "body"
    assert response.SaveBodyBinary(str(path)) and path.read_bytes() == b"a\r\nb\nc\r\xe9"
    assert response.SaveBodyText(True, str(path)) and path.read_bytes() == b"a\r\nb\r\nc\r\n\xe9"
    assert response.SaveBodyText(False, str(path)) and path.read_bytes() == b"a\nb\nc\r\xe9"
    assert response.BodyQP.endswith("=E9")
