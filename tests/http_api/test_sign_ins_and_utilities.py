"""Service tokens, the SharePoint login and the methods of Http that send nothing. A TLS proxy plays every host."""
import base64
import codecs
import json
import time
from email.utils import parsedate_to_datetime
from urllib.parse import parse_qsl

import pytest
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding
from lxml import etree

import vantrel2
from peers import cms, web
from support import configured, fails, succeeds

SITE = "https://team.sharepoint.test/sites/a//"
TOKEN = "t=" + "T0KEN" * 300 + "&p="
CHALLENGE = web.reply(401, WWW_Authenticate='IDCRL Type="BPOSIDCRL", EndPoint="/_vti_bin/idcrl.svc/", Policy="MBI"')
TOKEN_REPLY = web.reply(body=f"<S:Envelope><S:Body><wsse:BinarySecurityToken>{TOKEN.replace('&', '&amp;')}</wsse:BinarySecurityToken>"
                             "</S:Body></S:Envelope>".encode(), Content_Type="text/xml")


def json_reply(status=200, **members):
    return web.reply(status, json.dumps(members).encode(), Content_Type="application/json")


def through(proxy):
    return configured(vantrel2.Http(), ProxyDomain="127.0.0.1", ProxyPort=proxy.port, ProxyDirectTls=True, VerboseLogging=True)


def secure_string(text):
    secret = vantrel2.SecureString()
    secret.Append(text)
    return secret


@pytest.mark.parametrize("subject", ["", 'x","admin":"SCOPE_VALUE'])
def test_service_account_token(subject):
    account = cms.person()
    with web.Server(json_reply(note="access_token", access_token="ya29.SECRET\u00e9"), secure=True) as proxy:
        http = through(proxy)
        assert succeeds(http, http.G_SvcOauthAccessToken("me", "all", subject, 3600, account.load())) == "ya29.SECRET\u00e9"
    form = dict(parse_qsl(proxy.last.body.decode()))
    assert proxy.last.target == "https://accounts.google.com/o/oauth2/token"
    assert form["grant_type"] == "urn:ietf:params:oauth:grant-type:jwt-bearer"
    signed, signature = form["assertion"].rsplit(".", 1)
    account.key.public_key().verify(base64.b64decode(signature, validate=True), signed.encode(), padding.PKCS1v15(), hashes.SHA256())
    header, claims = (json.loads(base64.b64decode(part)) for part in signed.split("."))
    issued = claims.pop("iat")
    assert header == {"alg": "RS256", "typ": "JWT"} and abs(issued - time.time()) < 600
    assert claims == {"iss": "me", "scope": "all", "aud": proxy.last.target, "exp": issued + 3600, **({"sub": subject} if subject else {})}
    assert "SECRET" not in http.LastErrorText and signature not in http.LastErrorText


def test_service_account_failures():
    http, claims = vantrel2.Http(), vantrel2.Hashtable()
    claims.AddStr("iss", "me")
    fails(http, http.G_SvcOauthAccessToken2(claims, 60, cms.person().load()), "Missing scope param")
    with web.Server(json_reply(400, error="access_token", reason="no")) as endpoint:
        claims.AddStr("scope", "")
        claims.AddStr("aud", endpoint.url())
        for unusable in cms.person().load(key=False), cms.person("p256").load():
            fails(http, http.G_SvcOauthAccessToken2(claims, 60, unusable))
        assert not endpoint.requests
        fails(http, http.G_SvcOauthAccessToken2(claims, 60, cms.person().load()), "access_token not found.")


@pytest.mark.parametrize("realm, service, content_type", [
    ({"NameSpaceType": "Managed", "AuthURL": "https://unused/"}, "https://login.microsoftonline.com/extSTS.srf", "application/xml"),
    ({"NameSpaceType": "Federated", "AuthURL": "https://adfs.test/ls/?a=b"}, "https://adfs.test/adfs/services/trust/13/usernamemixed",
     "application/soap+xml; charset=utf-8"),
])
def test_sharepoint_login(realm, service, content_type):
    with web.Server(CHALLENGE, json_reply(**realm), TOKEN_REPLY, web.reply(Set_Cookie="SPOIDCRL=C00KIE; path=/"), secure=True) as proxy:
        http = through(proxy)
        succeeds(http, http.SharePointOnlineAuth(SITE, "ü@team.test", secure_string("<PA55&amp;>"), vantrel2.JsonObject()))
        for secret in "PA55", "T0KEN", "C00KIE":
            assert secret not in http.LastErrorText
        http.QuickGetStr(SITE)
    first, discovery, trust, last, later = proxy.requests
    assert first.headers["X-IDCRL_ACCEPTED"] == "t"
    assert discovery.target == "https://login.microsoftonline.com/GetUserRealm.srf"
    assert parse_qsl(discovery.body.decode()) == [("login", "ü@team.test"), ("handler", "1")]
    assert (trust.target, trust.headers["Content-Type"]) == (service, content_type)
    envelope = etree.fromstring(trust.body)
    assert [envelope.findtext(".//" + path) for path in ("{*}Username", "{*}Password", "{*}To", "{*}EndpointReference/{*}Address")] == [
        "ü@team.test", "<PA55&amp;>", service, SITE]
    assert (last.target, last.headers["Authorization"]) == ("https://team.sharepoint.test/sites/a/_vti_bin/idcrl.svc/", "BPOSIDCRL " + TOKEN)
    assert (later.headers["Cookie"], later.headers["Authorization"], later.headers["X-IDCRL_ACCEPTED"]) == ("SPOIDCRL=C00KIE", None, None)


@pytest.mark.parametrize("answers, settings, message", [
    ([web.reply()], {}, "Expected 401 response status code."),
    ([web.reply(401, WWW_Authenticate="IDCRL")], {}, "Expected an EndPoint in the WWW-Authenticate header."),
    ([CHALLENGE, json_reply(), web.reply(body=b"<Fault/>", Content_Type="text/xml")], {}, "Could not find wsse:BinarySecurityToken"),
    ([CHALLENGE, json_reply(), TOKEN_REPLY, web.reply(403)], {}, "Expected 200 response status code."),
    ([], {"RequireSslCertVerify": True}, "Failed."),
], ids=range(5))
def test_sharepoint_failures(answers, settings, message):
    with web.Server(*answers, secure=True) as proxy:
        http = configured(through(proxy), **settings)
        fails(http, http.SharePointOnlineAuth(SITE, "me", secure_string("pw"), vantrel2.Hashtable()), message)
    assert len(proxy.requests) == len(answers) and not http.HasRequestHeader("Authorization")
    with pytest.raises(TypeError):
        http.SharePointOnlineAuth(SITE, "me", secure_string("pw"), "no object of the module")


def test_the_sharepoint_token_stays_with_the_site():
    challenge = web.reply(401, WWW_Authenticate='IDCRL EndPoint=".evil.test/"')
    with web.Server(challenge, json_reply(), TOKEN_REPLY, web.reply(), secure=True) as proxy:
        through(proxy).SharePointOnlineAuth("https://team.test/", "me", secure_string("pw"), None)
    assert proxy.last.headers["Host"] == "team.test"


def test_cookies_move_between_objects_as_xml(tmp_path):
    with web.Server(web.reply(Set_Cookie="id=7; path=/; domain=shop.test"), secure=True) as proxy:
        source = configured(through(proxy), CookieDir="memory")
        fails(source, source.GetCookieXml("shop.test"))
        source.QuickGetStr("https://shop.test/")
    document = succeeds(source, source.GetCookieXml("www.shop.test"))
    for place in "memory", str(tmp_path):
        target = configured(vantrel2.Http(), CookieDir=place)
        succeeds(target, target.SetCookieXml("a.shop.test", document))
        assert target.GetCookieXml("b.shop.test") == document
        assert "\r\nCookie: id=7\r\n" in target.RenderGet("https://shop.test/")
    assert (tmp_path / "shop_test.xml").read_bytes() == codecs.BOM_UTF8 + document.encode()
    fails(target, target.SetCookieXml("", document), "Failed to get cookie filename.")


def test_render_get_shows_what_would_be_sent():
    http = configured(vantrel2.Http(), AuthToken="token", UserAgent="me")
    http.SetUrlVar("id", "a b")
    with web.Server() as server:
        rendered = succeeds(http, http.RenderGet(server.url("/{$id}?q=1")))
        assert not server.requests
        http.QuickGetStr(server.url("/{$id}?q=1"))
    assert rendered.encode() == server.last.head


def test_text_utilities():
    http = vantrel2.Http()
    assert (http.GetDomain(" https://u:p@Host.test:1/a "), http.GetUrlPath("https:\\\\host/a/b?c")) == ("host.test", "/a/b")
    assert http.ExtractMetaRefreshUrl('<META HTTP-EQUIV="Refresh" content="5; url=/next">') == "/next"
    fails(http, http.ExtractMetaRefreshUrl('<meta http-equiv="refresh" content="5">'))
    assert http.GenTimeStamp().endswith(" GMT") and abs(parsedate_to_datetime(http.GenTimeStamp()).timestamp() - time.time()) < 600
