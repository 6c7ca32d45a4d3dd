"""HttpRequest, as it renders itself and as Http sends it; and Url."""
import base64
import email
import email.policy
import hashlib
from urllib.parse import parse_qsl, urlsplit

import pytest
from botocore import auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding

import vantrel2
from peers import pki, web
from support import bin_data, configured, fails, noise, succeeds


@pytest.fixture
def req():
    return vantrel2.HttpRequest()


def sent(req):
    with web.Server() as server:
        http = vantrel2.Http()
        succeeds(http, http.SynchronousRequest("127.0.0.1", server.port, False, req))
        return server.last


def test_properties_are_normalized(req):
    assert req.GenerateRequestText() == "GET / HTTP/1.1\r\nHost: domain\r\n\r\n"
    for name, given, kept in [("HttpVerb", "  ", "GET"), ("Path", "\\a\\b", "/a/b"), ("Path", "x", "/x"), ("Path", "", "/"),
                              ("ContentType", "a/b ; charset=x", "a/b")]:
        assert getattr(configured(req, **{name: given}), name) == kept
    assert req.RemoveHeader("Content-Type") and req.GetHeaderField("content-type") == "a/b ; charset=x"


def test_header_fields(req):
    for name, value in [("X-A", "old"), ("x-a", "secret"), ("Host", "own"), ("Content-Length", "9"), ("X-B", "1\r\nX-C: 2"), ("Accept", "")]:
        req.AddHeader(name, value)
        assert "secret" not in req.LastErrorText
    assert (req.NumHeaderFields, req.GetHeaderName(0).lower(), req.GetHeaderValue(0)) == (3, "x-a", "secret")
    for nothing in lambda: req.GetHeaderName(3), lambda: req.GetHeaderValue(-1), lambda: req.GetHeaderField("Accept"):
        fails(req, nothing())
    headers = sent(req).headers
    assert (headers["Host"], headers["X-A"], headers["X-C"], headers["Content-Length"]) == ("own", "secret", None, None)
    req.EntireHeader = "X-D: ü\r\nUser-Agent: me\r\n"
    assert req.EntireHeader == "User-Agent: me\r\nX-D: ü\r\n"


def test_parameters_go_into_the_query_or_the_form(req):
    req.SetFromUrl("http://me:secret@host/p?x=1%202&flag")
    assert "secret" not in req.LastErrorText
    req.AddParam("a b\t", "ü&secret")
    assert "secret" not in req.LastErrorText
    req.AddParam("x", "again")
    assert (req.NumParams, req.GetParamName(2), req.GetParam("X"), req.GetParamValue(3)) == (4, "ab", "1 2", "again")
    assert sent(req).target == "/p?x=1%202&flag&ab=%FC%26secret&x=again" == "/p?" + req.GetUrlEncodedParams()

    req.RemoveParam("x")
    req.UsePost()
    configured(req, Charset="utf-8", SendCharset=True).SetFromUrl("http://host/form?q=1")
    request = sent(req)
    assert (request.method, request.target, request.body) == ("POST", "/form?q=1", b"flag&ab=%C3%BC%26secret&x=again")
    assert request.headers["Content-Type"] == "application/x-www-form-urlencoded; charset=utf-8"


def test_the_senders_log_names_fields_and_parameters_without_their_values(req):
    http = configured(vantrel2.Http(), VerboseLogging=True)
    http.SetRequestHeader("X-Default", "secret1")
    configured(req, Path="/p").AddHeader("X-Key", "secret2")
    req.AddParam("token", "secret3")
    with web.Server() as server:
        succeeds(http, http.SynchronousRequest("127.0.0.1", server.port, False, req))
        assert server.last.target == "/p?token=secret3" and server.last.headers["X-Key"] == "secret2"
        log = http.LastErrorText
        succeeds(http, http.QuickGetStr(server.url("/q?token=secret4")))
        assert server.last.headers["X-Default"] == "secret1"
    assert "secret" not in log and "GET /p?token=*** HTTP/1.1" in log and "X-Key: ***" in log
    assert "X-Default: ***" in http.LastErrorText and "secret1" not in http.LastErrorText


def test_post_url_encoded_ignores_the_default_fields(req):
    req.AddParam("a", "b c")
    http = vantrel2.Http()
    http.SetRequestHeader("X-Default", "1")
    with web.Server(web.reply(404, b"no")) as server:
        assert succeeds(http, http.PostUrlEncoded(server.url("/f?q=1"), req)).StatusCode == 404
        assert (server.last.method, server.last.target, server.last.body) == ("POST", "/f?q=1", b"a=b%20c")
        assert "X-Default" not in server.last.headers
        fails(http, http.SynchronousRequest(server.url(), server.port, False, req), "NOT the entire URL")


def test_multipart_is_rendered_as_it_is_sent(req, tmp_path):
    content, path = noise(200_000), tmp_path / "photo.jpg"
    path.write_bytes(content)
    configured(req, Boundary="BOUNDARY", Charset="utf-8").UseUpload()
    req.AddParam("field", "ü")
    req.AddFileForUpload("file", str(path))
    req.AddStringForUpload2('a"\r\nb', "note", "ü", "latin1", "text/x")
    req.AddBytesForUpload("bytes", "plain", memoryview(b"\0\1"))
    req.AddBdForUpload("bd", "x.txt", bin_data(b"bd"), "")
    succeeds(req, req.AddSubHeader(4, "Content-ID", "<1>"))
    fails(req, req.AddSubHeader(5, "a", "b"), "No HTTP request part at the specified index.")

    request = sent(req)
    message = email.message_from_bytes(request.head.split(b"\r\n", 1)[1] + request.body, policy=email.policy.HTTP)
    assert [(part.get_param("name", header="Content-Disposition"), part.get_filename(), part["Content-Type"], part.get_payload(decode=True))
            for part in message.iter_parts()] == [
        ("field", None, None, "ü".encode()), ("file", "photo.jpg", "image/jpeg", content), ("a%22%0D%0Ab", "note", "text/x", b"\xfc"),
        ("bytes", "plain", "application/octet-stream", b"\0\1"), ("bd", "x.txt", "text/plain", b"bd")]
    assert b"Content-ID: <1>\r\n" in request.body
    succeeds(req, req.GenerateRequestFile(str(tmp_path / "request")))
    assert (tmp_path / "request").read_bytes().endswith(b"\r\n\r\n" + request.body)
    assert "\r\n\r\n \1\r\n" in req.GenerateRequestText()

    path.write_bytes("Grüße".encode("utf-16"))
    assert req.GetParam("file") == "Grüße"
    path.unlink()
    fails(req, req.GenerateRequestText())


def test_bodies(req, tmp_path):
    path = tmp_path / "digits"
    path.write_bytes(b"0123456789")
    req.UsePut()
    fails(req, req.StreamChunkFromFile(str(path), "0", "4294967296"), "Max number of bytes is 4GB.")
    for load, body in [(lambda: req.StreamChunkFromFile(str(path), "3", "4"), b"3456"),
                       (lambda: req.StreamBodyFromFile(str(path)), b"0123456789"),
                       (lambda: req.LoadBodyFromString("ü", "utf-16be"), b"\0\xfc"),
                       (lambda: req.LoadBodyFromFile(str(path)), b"0123456789"),
                       (lambda: req.LoadBodyFromBd(bin_data(b"bd")), b"bd"),
                       (lambda: not req.LoadBodyFromFile(str(tmp_path / "missing")), b"bd")]:
        assert load() and sent(req).body == body
    req.UseXmlHttp("<a/>")
    assert req.GenerateRequestText() == "POST / HTTP/1.1\r\nHost: domain\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\n<a/>"


def test_mws_signature(req):
    configured(req, Path="/a/b", Charset="utf-8").UsePost()
    for name, value in [("alpha", "a+b, ü"), ("Zeta", ""), ("MWSAuthToken", "TOKEN")]:
        req.AddParam(name, value)
    assert req.AddMwsSignature("mws.test", "old") and req.AddMwsSignature("mws.test", "key")
    assert "TOKEN" not in req.LastErrorText
    params = parse_qsl(req.GetUrlEncodedParams(), keep_blank_values=True)
    assert [name for name, _ in params] == ["alpha", "Zeta", "MWSAuthToken", "Timestamp", "Signature"]
    _, expected = auth.SigV2Auth(Credentials("id", "key")).calc_signature(AWSRequest("POST", "https://mws.test/a/b"), dict(params))
    assert params[-1][1] == expected


def test_amazon_pay_signature(req):
    key, ours = pki.shared_key(), vantrel2.PrivateKey()
    succeeds(ours, ours.LoadPem(pki.key_pem(key)))
    configured(req, HttpVerb="POST", Path="/v2/charges?b=2&a=x y", ContentType="application/json").LoadBodyFromString("{}", "utf-8")
    with web.Server() as proxy:
        http = configured(vantrel2.Http(), ProxyDomain="127.0.0.1", ProxyPort=proxy.port)
        succeeds(http, http.SetAuthPrivateKey("KEYID", ours))
        succeeds(http, http.SynchronousRequest("pay-api.amazon.eu", 80, False, req))
    headers = proxy.last.headers
    fields = dict(item.split("=", 1) for item in headers["Authorization"].removeprefix("AMZN-PAY-RSASSA-PSS ").split(", "))
    lines = "".join(f"{name}:{headers[name]}\n" for name in fields["SignedHeaders"].split(";"))
    canonical = "\n".join(["POST", "/v2/charges", "a=x%20y&b=2", lines, fields["SignedHeaders"], hashlib.sha256(b"{}").hexdigest()])
    signed = "AMZN-PAY-RSASSA-PSS\n" + hashlib.sha256(canonical.encode()).hexdigest()
    key.public_key().verify(base64.b64decode(fields["Signature"]), signed.encode(), padding.PSS(padding.MGF1(hashes.SHA256()), 20), hashes.SHA256())
    assert (fields["PublicKeyId"], headers["x-amz-pay-region"]) == ("KEYID", "EU")


@pytest.mark.parametrize("text, port, host_type", [
    ("https://Me:p@Example.COM/a/b?x=1&y=@#top", 443, "dns"), ("http://u:p@10.0.0.1", 80, "ipv4"), ("wss://host/a@b", 443, "dns"),
    ("http://[::1]:8080/#f", 8080, "ipv6"), ("http://a#@b/", 80, "dns"), ("http://h?x=a/b", 80, "dns"),
])
def test_url_agrees_with_urllib(text, port, host_type):
    url, theirs = vantrel2.Url(), urlsplit(text)
    assert url.ParseUrl("https://old:old@old:1/old?old#old") and url.ParseUrl(text)
    assert (url.Host, url.Port, url.HostType, url.Ssl) == (theirs.hostname, port, host_type, theirs.scheme == "https")
    assert (url.Login, url.Password, url.Path, url.Query, url.Frag) == (
        theirs.username or "", theirs.password or "", theirs.path or "/", theirs.query, theirs.fragment)
    assert url.PathWithQueryParams == url.Path + ("?" + url.Query if url.Query else "")
    assert url.ParseUrl("httpstat.test/a") and not url.Ssl
    assert not url.ParseUrl("/only/a/path") and not url.LastMethodSuccess
