"""The verbose log of every kind of request keeps the credentials out, while a server over TLS (Python's ssl and
http.server) receives them and oauthlib accepts the signature."""
import base64
import urllib.parse

import pytest
from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature

import vantrel2
from http_peer import http_peer
from peers import tls
from support import bin_data, configured, succeeds

USER, PASSWORD = "alice", "Pw9zQk s3cret/+é"
CONSUMER_SECRET, TOKEN_SECRET = "Cs7mXk c0nsumer&", "Ts4pLr t0ken é"
PROXY_CREDENTIALS, COOKIE, TOKEN = "proxyuser:Px8vQn pr0xy", "session=Sn5wRt c00kie", "Tk3bYz0rawtoken"
SECRETS = {"basic": [PASSWORD], "oauth_header": [CONSUMER_SECRET, TOKEN_SECRET],
           "oauth_query": [CONSUMER_SECRET, TOKEN_SECRET],
           "caller_fields": [PROXY_CREDENTIALS.partition(":")[2], COOKIE.partition("=")[2], TOKEN]}


def shown_forms(secret):
    """The secret as a log could show it: plain, percent-encoded, or inside base64 at any of the three alignments."""
    raw = secret.encode()
    forms = {secret, secret[:6], urllib.parse.quote(secret, safe=""), urllib.parse.quote_plus(secret),
             urllib.parse.quote(urllib.parse.quote(secret, safe=""), safe="")}
    for shift in range(3):
        encoded = base64.b64encode(b"\0" * shift + raw).decode()
        forms.add(encoded[4:len(encoded) - 4])  # the part that no neighbouring byte changes
    return forms - {""}


def stream_of(content, sized):
    stream = vantrel2.Stream()
    stream.SetSourceBytes(memoryview(content))
    stream.Length = len(content) if sized else -1
    return stream


def builder(text=""):
    built = vantrel2.StringBuilder()
    built.Append(text)
    return built


def with_parts(rest, stream_part=False):
    rest.PartSelector = "1"
    rest.AddHeader("Content-Disposition", 'form-data; name="text"')
    rest.SetMultipartBodyString("part one")
    if stream_part:
        rest.PartSelector = "2"
        rest.AddHeader("Content-Disposition", 'form-data; name="file"; filename="f.bin"')
        rest.SetMultipartBodyStream(stream_of(b"\x01" * 300, sized=True))
    rest.PartSelector = ""


def sent_then_read(send):
    """Sends, keeps the send's log, and reads the answer, by which time the server has the whole request."""
    def run(rest):
        if not send(rest):
            return None
        log = rest.LastErrorText
        succeeds(rest, rest.ReadResponseHeader() == 200 and rest.ReadRespBodyString() is not None)
        return log
    return run


def full(send):
    def run(rest):
        send(rest)
        return rest.LastErrorText if rest.LastMethodSuccess else None
    return run


def form(send):
    def run(rest):
        rest.AddQueryParam("field", "value")
        return send(rest)
    return run


def multipart(send, stream_part=False):
    def run(rest):
        with_parts(rest, stream_part)
        return send(rest)
    return run


def streamed(send, sized):
    def run(rest):
        rest.StreamNonChunked = sized
        return send(rest, stream_of(b"streamed body " * 1000, sized))
    return run


KINDS = {
    "SendReqNoBody": sent_then_read(lambda rest: rest.SendReqNoBody("POST", "/r?q=1")),
    "SendReqStringBody": sent_then_read(lambda rest: rest.SendReqStringBody("POST", "/r", "text")),
    "SendReqBinaryBody": sent_then_read(lambda rest: rest.SendReqBinaryBody("PUT", "/r", memoryview(b"\x00\x01"))),
    "SendReqBd": sent_then_read(lambda rest: rest.SendReqBd("PUT", "/r", bin_data(b"bytes"))),
    "SendReqSb": sent_then_read(lambda rest: rest.SendReqSb("POST", "/r", builder("built"))),
    "SendReqStreamBody-chunked": sent_then_read(streamed(lambda rest, s: rest.SendReqStreamBody("PUT", "/r", s), False)),
    "SendReqStreamBody-sized": sent_then_read(streamed(lambda rest, s: rest.SendReqStreamBody("PUT", "/r", s), True)),
    "SendReqFormUrlEncoded": sent_then_read(form(lambda rest: rest.SendReqFormUrlEncoded("POST", "/r"))),
    "SendReqMultipart": sent_then_read(multipart(lambda rest: rest.SendReqMultipart("POST", "/r"))),
    "FullRequestNoBody": full(lambda rest: rest.FullRequestNoBody("GET", "/r?q=1")),
    "FullRequestNoBodySb": full(lambda rest: rest.FullRequestNoBodySb("GET", "/r", builder())),
    "FullRequestNoBodyBd": full(lambda rest: rest.FullRequestNoBodyBd("GET", "/r", bin_data(b""))),
    "FullRequestString": full(lambda rest: rest.FullRequestString("POST", "/r", "text")),
    "FullRequestSb": full(lambda rest: rest.FullRequestSb("POST", "/r", builder("built"), builder())),
    "FullRequestBinary": full(lambda rest: rest.FullRequestBinary("PUT", "/r", memoryview(b"\x00\x01"))),
    "FullRequestBd": full(lambda rest: rest.FullRequestBd("PUT", "/r", bin_data(b"bytes"), builder())),
    "FullRequestFormUrlEncoded": full(form(lambda rest: rest.FullRequestFormUrlEncoded("POST", "/r"))),
    "FullRequestMultipart": full(multipart(lambda rest: rest.FullRequestMultipart("POST", "/r?q=1"))),
    "FullRequestMultipart-stream-part": full(multipart(lambda rest: rest.FullRequestMultipart("POST", "/r"), True)),
    "FullRequestStream": full(streamed(lambda rest, s: rest.FullRequestStream("PUT", "/r", s), False)),
}


def signed_in(rest, auth):
    if auth == "caller_fields":
        # Credentials that the caller puts in the header: for a proxy, a session, and a token without a scheme word.
        proxy_value = "Basic " + base64.b64encode(PROXY_CREDENTIALS.encode()).decode()
        for name, value in ("Proxy-Authorization", proxy_value), ("Cookie", COOKIE), ("Authorization", TOKEN):
            succeeds(rest, rest.AddHeader(name, value))
        return None
    if auth == "basic":
        succeeds(rest, rest.SetAuthBasic(USER, PASSWORD))
        return None
    signer = configured(vantrel2.OAuth1(), ConsumerKey="ckey", ConsumerSecret=CONSUMER_SECRET, Token="tok",
                        TokenSecret=TOKEN_SECRET, SignatureMethod="PLAINTEXT")
    succeeds(rest, rest.SetAuthOAuth1(signer, auth == "oauth_query"))
    return signer


def server_accepts(recorded, auth):
    headers = dict(recorded.headers)
    if auth == "caller_fields":
        return (base64.b64decode(headers["Proxy-Authorization"].partition(" ")[2]).decode() == PROXY_CREDENTIALS
                and headers["Cookie"] == COOKIE and headers["Authorization"] == TOKEN)
    if auth == "basic":
        scheme, _, value = headers["Authorization"].partition(" ")
        return scheme == "Basic" and base64.b64decode(value).decode() == f"{USER}:{PASSWORD}"
    assert ("Authorization" in headers) == (auth == "oauth_header")
    if auth == "oauth_query":
        # In the query, or in the form body that takes the query's place, a value is encoded once.
        query = urllib.parse.urlsplit(recorded.target).query
        form_body = recorded.body.decode() if "urlencoded" in headers.get("Content-Type", "") else ""
        given = dict(urllib.parse.parse_qsl(f"{query}&{form_body}"))
        return given["oauth_signature_method"] == "PLAINTEXT" and given["oauth_signature"] == signature.sign_plaintext(
            CONSUMER_SECRET, TOKEN_SECRET)
    given = dict(signature.collect_parameters(headers=headers, exclude_oauth_signature=False))
    checked = Request(f"https://127.0.0.1{recorded.target}", recorded.method, headers=headers)
    checked.signature = given["oauth_signature"]
    return given["oauth_signature_method"] == "PLAINTEXT" and signature.verify_plaintext(
        checked, CONSUMER_SECRET, TOKEN_SECRET) and not signature.verify_plaintext(checked, CONSUMER_SECRET, "other")


@pytest.mark.parametrize("auth", list(SECRETS))
@pytest.mark.parametrize("kind", list(KINDS))
def test_no_credential_reaches_the_verbose_log(kind, auth):
    with http_peer(context=tls.server_context()) as server:
        rest = configured(vantrel2.Rest(), VerboseLogging=True)
        succeeds(rest, rest.Connect("127.0.0.1", server.server_address[1], True, True))
        signed_in(rest, auth)
        log = KINDS[kind](rest)
        assert log is not None, rest.LastErrorText
    assert server.requests and server_accepts(server.requests[-1], auth)
    forms = set().union(*(shown_forms(secret) for secret in SECRETS[auth]))
    if auth == "basic":
        forms.add(base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode())
    leaked = sorted(form for form in forms if form in log)
    assert not leaked, f"{leaked} in the log"
    # The log still tells which sign-in went out in the header.
    shown = {"basic": ["Authorization: Basic ***"], "oauth_header": ["Authorization: OAuth ***"], "oauth_query": [],
             "caller_fields": ["Proxy-Authorization: Basic ***", "Cookie: ***", "Authorization: ***"]}
    assert all(line in log for line in shown[auth]), log
