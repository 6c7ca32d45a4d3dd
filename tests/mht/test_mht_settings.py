"""The settings of Mht, and the request header fields that a server sees."""
import pytest

from mht_tools import site
from support import succeeds
from vantrel2 import Mht

FIREFOX = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:91.0) Gecko/20100101 Firefox/91.0"


def headers_seen(mht):
    with site({"/p.html": b"<html><body>x</body></html>"}) as served:
        succeeds(mht, mht.GetMHT(served.url("/p.html")))
        return served.server.last.headers


def test_the_default_request_fields_and_custom_ones():
    mht = Mht()
    seen = headers_seen(mht)
    assert seen["User-Agent"] == FIREFOX and seen["Accept-Language"] == "en-US,en;q=0.5"
    assert seen["Upgrade-Insecure-Requests"] == "1" and seen["Accept"] == "*/*"
    mht.AddCustomHeader("X-A", "1")
    mht.AddCustomHeader("X-A", "2")
    mht.AddCustomHeader("User-Agent", "first")
    mht.AddCustomHeader(" User-Agent\t", "second")
    for refused in ("Authorization", "authorization", "Content-Length"):
        mht.AddCustomHeader(refused, "no")
    seen = headers_seen(mht)
    assert seen.get_all("X-A") == ["1", "2"] and seen.get_all("User-Agent") == ["second"]
    assert seen["Authorization"] is None
    mht.RemoveCustomHeader("X-A")
    assert headers_seen(mht)["X-A"] is None
    mht.ClearCustomHeaders()
    mht.RestoreDefaults()
    seen = headers_seen(mht)
    for name in ("User-Agent", "Accept-Language", "Upgrade-Insecure-Requests", "Accept"):
        assert seen[name] is None


def test_a_site_login_is_sent_after_a_challenge_and_never_logged():
    from peers import web
    with site({"/p.html": None}) as served:
        served.files["/p.html"] = lambda request: web.reply(200, b"<p>in</p>") if request.headers["Authorization"] \
            else web.reply(401, WWW_Authenticate='Digest realm="r", nonce="abc", qop="auth"')
        mht = Mht()
        mht.WebSiteLogin = "user"
        mht.WebSitePassword = "s3cret-pw"
        assert "<p>in</p>" in succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert any(request.headers["Authorization"] for request in served.server.requests)
    assert "s3cret-pw" not in mht.LastErrorText and mht.WebSitePassword == "s3cret-pw"


@pytest.mark.parametrize("name, written, read", [
    ("ReadTimeout", 1, 1),
    ("NumCacheLevels", 5, 2),
    ("NumCacheLevels", -1, 0),
    ("NtlmAuth", True, True),
    ("ProxyPassword", "pw", "pw"),
    ("UseCids", True, True),
])
def test_settings_read_back(name, written, read):
    mht = Mht()
    setattr(mht, name, written)
    assert getattr(mht, name) == read


def test_defaults():
    mht = Mht()
    assert (mht.ReadTimeout, mht.NumCacheLevels, mht.NumCacheRoots) == (60, 0, 0)
    assert mht.EmbedImages and mht.UseInline and mht.UseFilename and mht.PreferMHTScripts and mht.UnpackUseRelPaths
    assert not (mht.UseCids or mht.NoScripts or mht.EmbedLocalOnly or mht.UnpackDirect or mht.NtlmAuth)
    mht.NtlmAuth = True
    mht.NtlmAuth = False
    assert not mht.NtlmAuth


@pytest.mark.parametrize("proxy, port", [("proxyhost", 80), ("proxyhost:8080", 8080), ("proxyhost:abc", 80)])
def test_a_proxy_reads_back_as_written(proxy, port):
    mht = Mht()
    mht.Proxy = proxy
    assert mht.Proxy == proxy


def test_a_proxy_is_used_for_every_fetch():
    page = b'<html><body><img src="http://elsewhere.invalid/a.gif"></body></html>'
    with site({"/p.html": page, "/a.gif": b"GIF89a-x"}) as proxy:
        mht = Mht()
        mht.Proxy = f"127.0.0.1:{proxy.server.port}"
        text = succeeds(mht, mht.GetMHT("http://example.invalid/p.html"))
        assert [request.target for request in proxy.server.requests] == \
            ["http://example.invalid/p.html", "http://elsewhere.invalid/a.gif"]
    assert "Content-Location: http://elsewhere.invalid/a.gif" in text


def test_restore_defaults_keeps_what_it_does_not_name(tmp_path):
    mht = Mht()
    mht.UseCids = True
    mht.NoScripts = True
    mht.EmbedImages = False
    mht.AddCacheRoot(str(tmp_path))
    mht.AddCacheRoot(str(tmp_path))
    mht.RestoreDefaults()
    assert mht.UseCids and mht.EmbedImages and not mht.NoScripts and mht.NumCacheRoots == 1
    assert mht.GetCacheRoot(0) and mht.LastMethodSuccess
    assert mht.GetCacheRoot(5) == "" and not mht.LastMethodSuccess


def test_cached_resources_and_a_far_off_expiry(tmp_path):
    import email.utils
    import time
    from peers import web
    far = email.utils.formatdate(time.time() + 2 * 365 * 86400, usegmt=True)
    files = {"/p.html": b'<html><body><img src="a.gif"><img src="b.gif"></body></html>',
             # A date years away counts for nothing beside the second that the server also gives.
             "/a.gif": web.reply(200, b"GIF89a-a", Content_Type="image/gif", Expires=far, Cache_Control="max-age=1"),
             "/b.gif": web.reply(200, b"GIF89a-b", Content_Type="image/gif", Expires=far)}
    with site(files) as served:
        mht = Mht()
        mht.AddCacheRoot(str(tmp_path))
        mht.FetchFromCache = True
        first = succeeds(mht, mht.GetMHT(served.url("/p.html")))
        time.sleep(2.5)
        second = succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert served.asked == ["/p.html", "/a.gif", "/b.gif", "/p.html", "/a.gif"]
    assert first.count("R0lGODlhLW") == second.count("R0lGODlhLW") == 2
