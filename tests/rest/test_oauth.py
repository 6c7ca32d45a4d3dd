"""OAuth 1.0a signatures judged by oauthlib, and the OAuth2 flow against a provider played here."""
import base64
import hashlib
import http.client
import json
import socket
import time
import urllib.parse
import urllib.request

import pytest
from oauthlib.common import Request
from oauthlib.oauth1 import Client
from oauthlib.oauth1.rfc5849 import signature

import vantrel2
from http_peer import http_peer
from peers.web import Server
from support import configured, fails, run_python, succeeds


def oauth1(**settings):
    return configured(vantrel2.OAuth1(), ConsumerKey="key", ConsumerSecret="secret", Token="tok", TokenSecret="tsecret",
                      **settings)


def test_generate_agrees_with_oauthlib():
    for method in ("HMAC-SHA1", "HMAC-SHA256", "PLAINTEXT"):
        signer = oauth1(SignatureMethod=method, OauthUrl="https://example.com/a%20b", Nonce="n0nce", Timestamp="1700000000")
        succeeds(signer, signer.AddParam("b", "x y"))
        succeeds(signer, signer.AddParam("a", "1"))
        succeeds(signer, signer.Generate())
        client = Client("key", "secret", "tok", "tsecret", signature_method=method, nonce="n0nce", timestamp="1700000000")
        _, headers, _ = client.sign("https://example.com/a%20b?b=x+y&a=1")
        expected = urllib.parse.unquote(headers["Authorization"].split('oauth_signature="')[1].split('"')[0])
        assert signer.Signature == expected
        assert signer.HmacKey == ("" if method == "PLAINTEXT" else "secret&tsecret") and "%2520" in signer.BaseString
        assert not signer.AuthorizationHeader.startswith("OAuth ") and "oauth_signature=" not in signer.GeneratedUrl


def test_generate_refuses_unknown_methods_and_nonces_have_their_size():
    for method in ("hmac-sha1", "", "plaintext"):
        signer = oauth1(SignatureMethod=method, OauthUrl="https://example.com/")
        fails(signer, signer.Generate())
    signer = oauth1(SignatureMethod="PLAINTEXT", OauthUrl="http://example.com/")
    fails(signer, signer.Generate(), "The OAUTH PLAINTEXT method sends the secrets and is used over TLS only.")
    assert signer.Signature == ""
    signer = oauth1()
    assert not signer.GenNonce(0)
    assert signer.GenNonce(16) and len(signer.Nonce) == 32
    assert signer.GenNonce(5000) and len(signer.Nonce) == 4096
    assert signer.GenTimestamp() and abs(int(signer.Timestamp) - time.time()) < 5
    assert signer.RemoveParam("absent") is False


def verified(recorded, port, body_params=(), host="127.0.0.1"):
    uri = f"http://{'[' + host + ']' if ':' in host else host}:{port}{recorded.target}"
    headers = dict(recorded.headers)
    query = urllib.parse.urlsplit(uri).query
    params = signature.collect_parameters(uri_query=query, body=list(body_params), headers=headers)
    request = Request(uri, recorded.method, headers=headers)
    request.params = params
    oauth_params = dict(signature.collect_parameters(uri_query=query, headers=headers, exclude_oauth_signature=False))
    request.signature = oauth_params["oauth_signature"]
    return signature.verify_hmac_sha1(request, "secret", "tsecret")


# An IPv6 host is signed in brackets, as the server sees it.
@pytest.mark.parametrize("host", ["127.0.0.1", "::1"])
@pytest.mark.parametrize("in_query", [False, True], ids=["header", "query"])
def test_rest_requests_are_signed_as_a_server_checks(in_query, host):
    with http_peer(host=host) as server:
        port = server.server_address[1]
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect(host, port, False, True))
        signer = oauth1()
        succeeds(rest, rest.SetAuthOAuth1(signer, in_query))
        rest.AddQueryParams("tag=b&tag=a&sp=x y")
        rest.AddQueryParam("oauth_token", "smuggled")
        succeeds(rest, rest.FullRequestNoBody("GET", "/path?own=1"))
        recorded = server.requests[-1]
        assert verified(recorded, port, host=host)
        assert ("Authorization" in recorded.headers) != in_query
        assert "smuggled" not in recorded.target and len(signer.Nonce) == 64


def test_a_form_signed_in_the_query_carries_the_signature_in_its_body():
    with http_peer() as server:
        port = server.server_address[1]
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", port, False, True))
        succeeds(rest, rest.SetAuthOAuth1(oauth1(), True))
        rest.AddQueryParam("field", "a b")
        for _ in range(2):
            succeeds(rest, rest.FullRequestFormUrlEncoded("POST", "/form"))
            recorded = server.requests[-1]
            body = urllib.parse.parse_qsl(recorded.body.decode())
            assert len(recorded.body) == int(recorded.headers["Content-Length"])
            assert "Authorization" not in recorded.headers and "oauth_signature" in dict(body)
            checked = Request(f"http://127.0.0.1:{port}{recorded.target}", recorded.method)
            checked.params = signature.collect_parameters(body=body)
            checked.signature = dict(body)["oauth_signature"]
            assert signature.verify_hmac_sha1(checked, "secret", "tsecret")


def test_clear_auth_takes_a_signature_out_of_the_query():
    signer = oauth1(SignatureMethod="PLAINTEXT")
    with Server(secure=True) as secure:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", secure.port, True, True))
        succeeds(rest, rest.SetAuthOAuth1(signer, True))
        rest.AddQueryParam("own", "1")
        succeeds(rest, rest.FullRequestNoBody("GET", "/signed"))
        succeeds(rest, rest.ClearAuth())
        succeeds(rest, rest.FullRequestNoBody("GET", "/after"))
    signed, after = (dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(request.target).query))
                     for request in secure.requests)
    assert signed["oauth_signature"] == "secret&tsecret"
    assert after == {"own": "1"}


def test_rest_plaintext_goes_over_tls_only():
    signer = oauth1(SignatureMethod="PLAINTEXT")
    with http_peer() as plain:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", plain.server_address[1], False, True))
        succeeds(rest, rest.SetAuthOAuth1(signer, False))
        fails(rest, rest.FullRequestNoBody("GET", "/p"), "used over TLS only")
        assert plain.requests == []
    with Server(secure=True) as secure:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", secure.port, True, True))
        succeeds(rest, rest.SetAuthOAuth1(signer, False))
        succeeds(rest, rest.FullRequestNoBody("GET", "/p?a=1"))
    request = secure.requests[-1]
    checked = Request(secure.url(request.target), request.method, headers=dict(request.headers))
    given = dict(signature.collect_parameters(headers=checked.headers, exclude_oauth_signature=False))
    checked.signature = given["oauth_signature"]
    assert given["oauth_signature_method"] == "PLAINTEXT"
    assert signature.verify_plaintext(checked, "secret", "tsecret")
    assert not signature.verify_plaintext(checked, "secret", "other")


def test_rest_plaintext_in_the_query_keeps_the_secrets_out_of_the_log():
    signer = configured(vantrel2.OAuth1(), ConsumerKey="key", ConsumerSecret="c,s3cret", Token="tok",
                        TokenSecret="t s3cret", SignatureMethod="PLAINTEXT")
    with Server(secure=True) as secure:
        rest = configured(vantrel2.Rest(), VerboseLogging=True)
        succeeds(rest, rest.Connect("127.0.0.1", secure.port, True, True))
        succeeds(rest, rest.SetAuthOAuth1(signer, True))
        succeeds(rest, rest.FullRequestNoBody("GET", "/p?a=1"))
        log = rest.LastErrorText
    sent = dict(pair.split("=", 1) for pair in urllib.parse.urlsplit(secure.requests[-1].target).query.split("&"))
    peer = Client("key", "c,s3cret", "tok", "t s3cret", signature_method="PLAINTEXT", signature_type="QUERY")
    expected = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(peer.sign("https://h/p")[0]).query))
    assert urllib.parse.unquote(sent["oauth_signature"]) == expected["oauth_signature"]
    assert "s3cret" not in log and "oauth_signature=***" in log


@pytest.fixture
def provider():
    """The authorization server: a token endpoint that checks the code, the verifier and the client."""
    state = {"challenge": None, "answers": []}

    def respond(request):
        form = dict(urllib.parse.parse_qsl(request.body.decode(), keep_blank_values=True))
        state.setdefault("forms", []).append(form)
        if state["answers"]:
            return state["answers"].pop(0)
        if form.get("grant_type") == "refresh_token":
            return 200, [("Content-Type", "application/json")], b'{"access_token": "renewed", "token_type": "Bearer"}'
        verifier = form.get("code_verifier", "")
        digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
        good = form.get("code") == "the-code" and digest == state["challenge"] and form.get("client_secret") == "s3cret"
        if not good:
            return 400, [("Content-Type", "application/json")], b'{"error": "invalid_grant"}'
        return 200, [("Content-Type", "application/json")], json.dumps(
            {"access_token": "at-1", "refresh_token": "rt-1", "token_type": "Bearer"}).encode()

    with http_peer(respond) as server:
        state["server"] = server
        state["endpoint"] = f"http://127.0.0.1:{server.server_address[1]}"
        yield state


def flow_for(provider):
    return configured(vantrel2.OAuth2(), AuthorizationEndpoint=provider["endpoint"] + "/auth?tenant=t",
                      TokenEndpoint=provider["endpoint"] + "/token", ClientId="app", ClientSecret=" s3cret\n",
                      CodeChallenge=True, Scope="read write", IncludeNonce=True)


def browse(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode()


def test_the_flow_with_pkce_from_url_to_tokens(provider):
    flow = flow_for(provider)
    url = succeeds(flow, flow.StartAuth())
    # The listener runs before StartAuth returns.
    assert flow.AuthFlowState == 1
    assert url.startswith(provider["endpoint"] + "/auth?tenant=t&response_type=code&scope=read%20write&redirect_uri=")
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
    provider["challenge"] = query["code_challenge"]
    assert query["code_challenge_method"] == "S256" and len(query["state"]) == 43 and len(query["nonce"]) == 8
    redirect = query["redirect_uri"]
    assert redirect.startswith("http://localhost:")

    # A browser asks for the icon first, and then sends the redirect over the same connection.
    browser = http.client.HTTPConnection(*urllib.parse.urlsplit(redirect).netloc.split(":"), timeout=10)
    browser.request("GET", "/favicon.ico")
    icon = browser.getresponse()
    assert icon.headers["Content-Length"] == "434"
    assert base64.b64decode(icon.read())[:4] == b"\0\0\1\0"
    browser.request("GET", "/?code=the-code&state=" + query["state"])
    page = browser.getresponse().read().decode()
    assert "Thank you for allowing access." in page
    assert flow.Monitor() and flow.AuthFlowState == 3
    assert (flow.AccessToken, flow.RefreshToken, flow.TokenType) == ("at-1", "rt-1", "Bearer")
    assert flow.GetRedirectRequestParam("code") == "the-code"
    assert "the-code" not in flow.FailureInfo and "s3cret" not in flow.FailureInfo
    assert "client_id: app" in flow.FailureInfo

    # A refresh that brings no new refresh token keeps the one there is; a failed one changes nothing.
    succeeds(flow, flow.RefreshAccessToken())
    assert (flow.AccessToken, flow.RefreshToken) == ("renewed", "rt-1")
    assert provider["forms"][-1]["refresh_token"] == "rt-1"
    provider["answers"].append((401, [("Content-Type", "application/json")], b'{"error": "invalid_grant"}'))
    fails(flow, flow.RefreshAccessToken())
    assert (flow.AccessToken, flow.RefreshToken) == ("renewed", "rt-1")

    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect("127.0.0.1", provider["server"].server_address[1], False, True))
    succeeds(rest, rest.SetAuthOAuth2(flow))
    succeeds(rest, rest.FullRequestNoBody("GET", "/api"))
    assert provider["server"].requests[-1].headers["Authorization"] == "Bearer renewed"
    flow.TokenType = "MAC"
    fails(rest, rest.FullRequestNoBody("GET", "/api"), "Unrecognized token type")


def test_a_redirect_with_a_wrong_state_is_a_denial(provider):
    flow = flow_for(provider)
    url = succeeds(flow, flow.StartAuth())
    redirect = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))["redirect_uri"]
    page = browse(redirect + "?code=the-code&state=forged")
    assert "will not have access" in page
    assert flow.Monitor() and flow.AuthFlowState == 4 and flow.AccessToken == ""
    assert not provider.get("forms")


def test_an_answer_without_a_token_fails_the_flow(provider):
    flow = flow_for(provider)
    url = succeeds(flow, flow.StartAuth())
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
    provider["answers"].append((200, [("Content-Type", "application/json")], b'{"error": "nope"}'))
    browse(query["redirect_uri"] + "?code=x&state=" + query["state"])
    assert flow.Monitor() and flow.AuthFlowState == 5 and flow.AccessToken == ""


def test_cancel_and_a_second_start(provider):
    flow = flow_for(provider)
    first = succeeds(flow, flow.StartAuth())
    second = succeeds(flow, flow.StartAuth())
    assert first != second
    assert flow.Cancel()
    assert flow.Monitor() and flow.AuthFlowState == 5
    assert "Application cancelled the OAuth2 authorization." in flow.FailureInfo


def test_authorization_url_variants(provider):
    flow = configured(flow_for(provider), LocalHost="none", CodeChallenge=True, CodeChallengeMethod="plain",
                      AuthorizationEndpoint="https://accounts.GOOGLE.example/auth", NonceLength=0,
                      Scope="openid,email profile")
    flow.AddAuthQueryParam("hint", "a,b/c")
    assert flow.NonceLength == 4
    flow.NonceLength = 1000
    assert flow.NonceLength == 512
    url = succeeds(flow, flow.StartAuth())
    assert url.startswith("https://accounts.GOOGLE.example/auth?response_type=code&access_type=offline&prompt=consent")
    assert "redirect_uri" not in url
    # Values keep a comma, as the providers' own examples write a list of scopes.
    assert "&scope=openid,email%20profile&" in url and url.endswith("&hint=a,b%2Fc")
    flow.Cancel()
    assert flow.Monitor()


def listener_port(url):
    redirect = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))["redirect_uri"]
    return int(urllib.parse.urlsplit(redirect).port)


def test_the_listener_ends_with_the_object_and_with_the_process(provider):
    flow = flow_for(provider)
    port = listener_port(succeeds(flow, flow.StartAuth()))
    # Only this machine's loopback address reaches the listener.
    with pytest.raises(OSError):
        socket.create_connection(("127.0.0.2", port), timeout=2).close()
    del flow
    time.sleep(1.5)
    with pytest.raises(OSError):
        socket.create_connection(("127.0.0.1", port), timeout=2).close()

    started = time.monotonic()
    script = ("import vantrel2; flow = vantrel2.OAuth2(); flow.AuthorizationEndpoint = 'http://127.0.0.1:1/a'; "
              "print(bool(flow.StartAuth()), flow.AuthFlowState)")
    assert run_python("-c", script).split() == ["True", "1"]
    assert time.monotonic() - started < 10


@pytest.mark.parametrize("content_type, body", [
    ("text/plain", b"Access_Token=form-token&Token_Type=bearer"),
    ("application/json", b'{"data": {"access_token": "nested-token", "token_type": "bearer"}}'),
], ids=["form", "nested json"])
def test_token_answers_of_other_shapes(provider, content_type, body):
    flow = configured(flow_for(provider), RefreshToken="rt", UseBasicAuth=True)
    provider["answers"].append((200, [("Content-Type", content_type)], body))
    succeeds(flow, flow.RefreshAccessToken())
    assert flow.AccessToken in ("form-token", "nested-token") and flow.TokenType == "bearer"
    request = provider["server"].requests[-1]
    assert request.headers["Authorization"] == "Basic " + base64.b64encode(b"app:s3cret").decode()
    assert "client_secret" not in provider["forms"][-1] and flow.RefreshToken == "rt"
