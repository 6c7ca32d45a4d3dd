"""Logons and request signatures."""
import base64
import hashlib
import hmac
import json
from urllib.parse import parse_qsl, quote, unquote, urlsplit
from urllib.request import parse_http_list, parse_keqv_list

import pytest
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from oauthlib import oauth1
from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature

import vantrel2
from peers import pki, proxies
from peers.web import Server, reply
from support import configured, fails, succeeds


@pytest.fixture
def http():
    return configured(vantrel2.Http(), Login="user", Password="pässword", VerboseLogging=True)


def basic(pair):
    return "Basic " + base64.b64encode(pair.encode()).decode()


def attributes(request):
    return parse_keqv_list(parse_http_list(request.headers["Authorization"].split(" ", 1)[1]))


def authorizations(server):
    return [request.headers["Authorization"] for request in server.requests]


def test_basic_goes_unasked_over_tls_only(http):
    challenge = reply(401, WWW_Authenticate='Basic realm="r"')
    with Server(challenge) as plain:
        fails(http, http.QuickGetStr(plain.url()), "Set the BasicAuth property")
        configured(http, BasicAuth=True).QuickGetStr(plain.url())
    assert authorizations(plain) == [None, basic("user:pässword")]
    with Server(reply(), challenge, reply(), secure=True) as secure:
        succeeds(http, configured(http, BasicAuth=False).QuickGetStr(secure.url()))
        succeeds(http, configured(http, DigestAuth=True).QuickGetStr(secure.url()))
    assert authorizations(secure) == [basic("user:pässword"), None, basic("user:pässword")]


def test_url_credentials_serve_one_request_and_secrets_stay_out_of_the_log(http):
    configured(http, BasicAuth=True, CookieDir="memory")
    with Server(reply(302, Location="/b", Set_Cookie="id=hunter3"), reply()) as server:
        succeeds(http, http.QuickGetStr(server.url(host="other:hunter2@127.0.0.1")))
        log = http.LastErrorText
        http.QuickGetStr(server.url())
    assert authorizations(server) == [basic("other:hunter2")] * 2 + [basic("user:pässword")]
    assert "hunter" not in log and basic("other:hunter2") not in log and "Authorization: Basic ***" in log


def test_secrets_do_not_follow_a_redirect_out_of_tls():
    http = configured(vantrel2.Http(), AuthToken="token")
    http.SetRequestHeader("x-amz-security-token", "session")
    with Server(secure=True) as secure, Server(reply(302, Location=secure.url())) as plain:
        secure.answers = [reply(302, Location=plain.url()), reply()]
        succeeds(http, http.QuickGetStr(secure.url()))
    assert (authorizations(plain), plain.last.headers["x-amz-security-token"]) == ([None], None)
    assert authorizations(secure) == ["Bearer token"] * 2


@pytest.mark.parametrize("pair", [":hunter2", "default:default"])
def test_a_location_cannot_log_the_current_user_on(pair):
    http = configured(vantrel2.Http(), VerboseLogging=True)
    with Server() as server:
        server.answers = [reply(302, Location=server.url(host=pair + "@localhost")), reply(401, WWW_Authenticate="Negotiate")]
        fails(http, http.QuickGetStr(server.url()), "No useful WWW-Authenticate")
    assert pair not in http.LastErrorText


def test_a_server_cannot_choose_the_logon_to_the_proxy(tmp_path):
    with Server(reply(407, Proxy_Authenticate="Basic"), secure=True) as server, proxies.tinyproxy(tmp_path) as port:
        http = configured(vantrel2.Http(), ProxyDomain="127.0.0.1", ProxyPort=port)
        assert http.PostJson(server.url(), "{}").StatusCode == 407
    assert (http.ProxyAuthMethod, len(server.requests)) == ("", 1)


@pytest.mark.parametrize("kind", ["quick", "full", "download"])
def test_digest(http, tmp_path, kind):
    def md5(*parts):
        return hashlib.md5(":".join(parts).encode()).hexdigest()

    def judge(request):
        given = attributes(request)
        expected = md5(md5("user", "a, b", "pässword"), "n", given["nc"], given["cnonce"], "auth", md5(request.method, request.target))
        return reply(200 if (given["response"], given["uri"]) == (expected, request.target) else 403)

    challenge = reply(401, b"no", [("WWW-Authenticate", 'Basic realm="x"'),
                                   ("WWW-Authenticate", 'Digest realm="a, b", nonce="n", qop="auth-int,auth"')])
    send = {"quick": http.QuickGetStr, "full": lambda url: http.PostJson(url, "{}"),
            "download": lambda url: http.Download(url, str(tmp_path / "file"))}[kind]
    with Server(challenge, judge, challenge) as server:
        send(server.url("/é?a=b"))
        assert http.LastStatus == 200
        send(server.url())
        assert http.LastStatus == 401 and len(server.requests) == 4


def test_ntlm_runs_on_one_connection_and_sends_the_body_last(http):
    def challenge(request):
        type2 = configured(vantrel2.Ntlm(), TargetName="SERVER").GenType2(request.headers["Authorization"].removeprefix("NTLM "))
        return reply(401, fields=[("WWW-Authenticate", "Basic"), ("WWW-Authenticate", "NTLM " + type2)])

    offer = reply(401, fields=[("WWW-Authenticate", "Negotiate"), ("WWW-Authenticate", "NTLM")])
    with Server(offer, challenge, reply()) as server:
        assert http.PostJson(server.url(), "{}").StatusCode == 200, http.LastErrorText
        type3 = authorizations(server)[2].removeprefix("NTLM ")
        assert "user".encode("utf-16le") in base64.b64decode(type3) and type3 not in http.LastErrorText
        http.QuickGetStr(server.url())
        configured(http, LoginDomain="another").QuickGetStr(server.url())
    assert [(request.connection_number, request.body) for request in server.requests] == [
        (1, b"{}"), (1, b""), (1, b"{}"), (1, b""), (2, b"")]


@pytest.mark.parametrize("method", ["HMAC-SHA1", "HMAC-SHA256", "RSA-SHA1", "RSA-SHA256"])
def test_oauth1(http, method):
    pem, key = pki.key_pem(pki.shared_key()), vantrel2.PrivateKey()
    assert key.LoadPem(pem) and http.SetOAuthRsaKey(key)
    configured(http, OAuth1=True, OAuthSigMethod=method, OAuthConsumerKey="ck", OAuthConsumerSecret="c,s", OAuthToken="the token",
               OAuthTokenSecret="t s", OAuthRealm="realm")
    with Server() as server:
        http.QuickGetStr(server.url("/é?b=%20x+y&a=1&c"))
        configured(http, OAuthVerifier="v").PostJson(server.url("/p?z=1"), "{}")
    assert "the%20token" not in http.LastErrorText
    for request, extra in zip(server.requests, [{"callback_uri": "oob"}, {"verifier": "v"}], strict=True):
        given = attributes(request)
        peer = oauth1.Client("ck", "c,s", "the token", "t s", signature_method=method, rsa_key=pem, realm="realm",
                             nonce=given["oauth_nonce"], timestamp=given["oauth_timestamp"], **extra)
        expected = peer.sign(server.url(request.target), request.method)[1]["Authorization"]
        assert given == parse_keqv_list(parse_http_list(expected.removeprefix("OAuth ")))


def test_oauth1_plaintext_goes_over_tls_only(http):
    configured(http, OAuth1=True, OAuthSigMethod="PLAINTEXT", OAuthConsumerKey="ck", OAuthConsumerSecret="c,s",
               OAuthToken="the token", OAuthTokenSecret="t s")
    with Server() as plain:
        fails(http, http.QuickGetStr(plain.url()), "The OAUTH PLAINTEXT method sends the secrets and is used over TLS only.")
    assert plain.requests == []
    with Server(secure=True) as secure:
        succeeds(http, http.QuickGetStr(secure.url("/p?a=1")))
        configured(http, OAuthTokenSecret="").QuickGetStr(secure.url())
    for request, token_secret in zip(secure.requests, ["t s", ""], strict=True):
        given = attributes(request)
        peer = oauth1.Client("ck", "c,s", "the token", token_secret, signature_method=oauth1.SIGNATURE_PLAINTEXT,
                             callback_uri="oob", nonce=given["oauth_nonce"], timestamp=given["oauth_timestamp"])
        expected = peer.sign(secure.url(request.target), request.method)[1]["Authorization"]
        assert given == parse_keqv_list(parse_http_list(expected.removeprefix("OAuth ")))
        checked = Request(secure.url(request.target), request.method, headers=dict(request.headers))
        checked.signature = unquote(given["oauth_signature"])
        assert signature.verify_plaintext(checked, "c,s", token_secret)
        assert not signature.verify_plaintext(checked, "c,s", "other")


@pytest.mark.parametrize("digest", ["sha1", "sha256", "sha512"])
def test_http_signature(http, digest):
    settings = {"keyId": "k", "algorithm": "HMAC-" + digest, "hmacKey": "key",
                "headers": ["(request-target)", "Host", "date", "content-length", "(body)"]}
    with Server() as server:
        configured(http, AuthSignature=json.dumps(settings)).PostJson(server.url("/a?b=1"), "{}")
        text = f"(request-target): post /a?b=1\nhost: {server.last.headers['Host']}\ndate: {server.last.headers['Date']}\n" \
               "content-length: 2\n{}"
        assert attributes(server.last) == {
            "keyId": "k", "algorithm": "hmac-" + digest, "headers": "(request-target) host date content-length",
            "signature": base64.b64encode(hmac.digest(b"key", text.encode(), digest)).decode()}
        http.AuthSignature = json.dumps({**settings, "headers": ["x-missing"]})
        fails(http, http.QuickGetStr(server.url()), "Header needed for HTTP Signature not present.")


def test_amazon_pay_signature():
    pem = pki.key_pem(pki.shared_key())
    key, http = vantrel2.PrivateKey(), vantrel2.Http()
    assert key.LoadPem(pem) and http.SetAuthPrivateKey("key-id", key)
    with Server() as proxy:
        configured(http, ProxyDomain="127.0.0.1", ProxyPort=proxy.port)
        http.QuickGetStr("http://pay-api.amazon.com/v2/charges?b=2&a=1")
        http.PostJson("http://pay-api.amazon.eu/v2/sessions", '{"x":  1}')
    public = serialization.load_pem_private_key(pem.encode(), None).public_key()
    for request in proxy.requests:
        given = dict(item.split("=", 1) for item in request.headers["Authorization"].split(" ", 1)[1].split(", "))
        signed = given["SignedHeaders"].split(";")
        url = urlsplit(request.target)
        query = "&".join(f"{quote(name, '-_.~')}={quote(value, '-_.~')}" for name, value in sorted(parse_qsl(url.query)))
        fields = "".join(f"{name}:{' '.join(request.headers[name].split())}\n" for name in signed)
        canonical = "\n".join([request.method, url.path, query, fields, given["SignedHeaders"], hashlib.sha256(request.body).hexdigest()])
        text = "AMZN-PAY-RSASSA-PSS\n" + hashlib.sha256(canonical.encode()).hexdigest()
        public.verify(base64.b64decode(given["Signature"]), text.encode(), padding.PSS(padding.MGF1(hashes.SHA256()), 20), hashes.SHA256())
        assert given["PublicKeyId"] == "key-id" and ("x-amz-pay-idempotency-key" in signed) == (request.method == "POST")
    assert [request.headers["x-amz-pay-region"] for request in proxy.requests] == ["US", "EU"]


def test_duo_signature(http):
    with Server() as proxy:
        configured(http, ProxyDomain="127.0.0.1", ProxyPort=proxy.port)
        for url in "api-1.duosecurity.com/check?b=%2f&a1=2&a=3", "api-1.duosecurity.com/ping", "notduosecurity.com/check":
            http.QuickGetStr("http://" + url)
    text = f"{proxy.requests[0].headers['Date']}\nGET\napi-1.duosecurity.com\n/check\na=3&a1=2&b=%2F"
    assert authorizations(proxy) == [basic("user:" + hmac.new("pässword".encode(), text.encode(), "sha1").hexdigest()), None, None]
