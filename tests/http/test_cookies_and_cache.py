"""What Http keeps between requests, and the type Cache."""
import hashlib
import os
import struct
import time
from email.utils import formatdate, parsedate_to_datetime
from xml.etree import ElementTree

import pytest

import vantrel2
from peers.web import Server, reply
from support import configured, fails, succeeds

PAST = "Wed, 21 Oct 2015 07:28:00 GMT"
FUTURE = "Tue, 21 Oct 2098 07:28:00 GMT"


@pytest.fixture(params=["memory", "directory"])
def visit(request, tmp_path):
    """Requests a URL of any host, through a proxy that sets the given cookies; gives the Cookie field that was sent."""
    with Server() as proxy:
        http = configured(vantrel2.Http(), ProxyDomain="127.0.0.1", ProxyPort=proxy.port,
                          CookieDir="Memory" if request.param == "memory" else str(tmp_path))

        def visit(url, *cookies):
            proxy.answers = [reply(fields=[("Set-Cookie", cookie) for cookie in cookies])]
            succeeds(http, http.QuickGetStr("http://" + url))
            return proxy.last.headers["Cookie"]

        yield visit


def test_which_cookies_are_sent(visit):
    assert visit("a.x.com/", "id=1; Partitioned; other=2", "app=<&>; Path=/app", "safe=3; Secure") is None
    assert [visit(url) for url in ("a.x.com/ap", "b.a.x.com/app/x", "ba.x.com/", "x.com/")] == ["id=1", "id=1; app=<&>", None, None]
    visit("a.x.com/", "id=4", f"app=; Path=/app; Expires={PAST}")
    assert visit("a.x.com/app") == "id=4"


def test_ipv6_hosts_share_no_cookies(visit):
    visit("[2001:db8::1]/", "id=1")
    assert [visit("[2001:db8::2]/"), visit("[2001:db8::1]:81/")] == [None, "id=1"]


def test_a_flood_of_cookies_does_not_stall_the_request():
    with Server(reply(fields=[("Set-Cookie", f"c{number}=1") for number in range(20_000)])) as server:
        http = configured(vantrel2.Http(), CookieDir="memory")
        succeeds(http, http.QuickGetStr(server.url()))
    assert http.GetCookieXml("127.0.0.1").count("<cookie ") == 20_000


def test_any_name_survives(visit):
    cookies = ["1st=a", "a[*|%]=b", "$x:y@z=c", "__Host-id=d", "__PCT__=e", "é=f", "path=g"]
    visit("x.com/", *cookies)
    assert visit("x.com/") == "; ".join(cookies)


def test_cookie_file(tmp_path):
    with Server(reply(Set_Cookie=f"a*b=1; Path=/; Expires={FUTURE}; Max-Age=5; Secure")) as server:
        configured(vantrel2.Http(), CookieDir=str(tmp_path)).PostJson(server.url(host="localhost"), "{}")
    (path,) = tmp_path.iterdir()
    (cookie,) = ElementTree.parse(path).getroot()
    assert (path.name, path.stat().st_mode & 0o777) == ("localhost.xml", 0o600)
    assert cookie.attrib == {"key": "localhost,/,a*b", "v": "0", "expire": FUTURE, "maxAge": "5", "secure": "yes"}
    assert [(child.tag, child.text) for child in cookie] == [("a__ASTERISK__b", "1")]


@pytest.fixture
def cache(tmp_path):
    cache = vantrel2.Cache()
    cache.AddRoot(str(tmp_path))
    return cache


@pytest.fixture
def http(tmp_path):
    http = configured(vantrel2.Http(), FetchFromCache=True, UpdateCache=True, CookieDir="memory")
    http.AddCacheRoot(str(tmp_path))
    return http


@pytest.mark.parametrize("fields, seconds", [
    ({}, 7 * 86400),
    ({"Cache_Control": "public, max-age=900"}, 900),
    ({"Last_Modified": formatdate(time.time() - 4 * 86400, usegmt=True)}, 86400),
    ({"Cache_Control": "no-cache, no-store"}, None),
    ({"Cache_Control": "private,max-age=0"}, None),
    ({"Pragma": "no-cache"}, None),
    ({"Set_Cookie": "a=b"}, None),
], ids=range(7))
def test_how_long_responses_stay_fresh(http, cache, fields, seconds):
    with Server(reply(body=b"one", **fields), reply(body=b"two", **fields)) as server:
        assert [http.QuickGetStr(server.url()) for _ in range(2)] == ["one", "one" if seconds else "two"]
    if seconds:
        expiration = parsedate_to_datetime(cache.GetExpirationStr(server.url())).timestamp()
        assert expiration == pytest.approx(time.time() + seconds, abs=600)


@pytest.mark.parametrize("field, condition, value", [
    ("ETag", "If-None-Match", '"v1"'), ("Last_Modified", "If-Modified-Since", "Thu, 01 Jan 2015 00:00:00 GMT")])
def test_revalidation(http, field, condition, value):
    with Server(reply(body=b"kept", Expires=PAST, **{field: value}), reply(304, Expires=FUTURE)) as server:
        assert [(http.QuickGetStr(server.url()), http.LastStatus) for _ in range(3)] == [("kept", 200)] * 3
    assert [request.headers[condition] for request in server.requests] == [None, value]


def test_paths(tmp_path):
    cache = vantrel2.Cache()
    for root in "", "/a", "/a/", "/A", "/c\\", "/d", "/e":
        cache.AddRoot(root)
    assert [cache.GetRoot(index) for index in range(cache.NumRoots)] == ["/a/", "/A/", "/c/", "/d/", "/e/"]
    name = hashlib.md5(b"abc").hexdigest().upper() + ".dat"
    assert [configured(cache, Level=level).GetFilename("abc") for level in (-1, 1, 7)] == [
        "/e/" + name, "/e/1/" + name, "/e/1/80/" + name]
    rootless = vantrel2.Cache()
    fails(rootless, rootless.FetchText("abc"), "No cache roots have been set.")


def test_entries(cache):
    assert cache.SaveToCacheNoExpire("k", "tag", memoryview(b"a\0b"))
    with open(cache.GetFilename("k"), "rb") as file:
        assert file.read() == struct.pack("<IH4sdH", 24, 1, b"\x9a\xfe", 0, 3) + b"tag\0a\0b"
        assert os.stat(file.name).st_mode & 0o777 == 0o600
    assert (bytes(cache.FetchFromCache("k")), cache.FetchText("k"), cache.GetEtag("k")) == (b"a\0b", "a", "tag")
    assert (cache.LastKeyFetched, cache.LastEtagFetched, cache.LastHitExpired) == ("k", "tag", False)
    assert cache.GetExpirationDt("k") and cache.UpdateExpirationStr("k", PAST) and cache.FetchText("k") and cache.LastHitExpired
    assert parsedate_to_datetime(cache.LastExpirationFetchedStr) == parsedate_to_datetime(PAST)

    fails(cache, cache.FetchFromCache("missing"))
    assert cache.LastKeyFetched == "" and cache.GetExpirationDt("missing") is None
    fails(cache, cache.UpdateExpirationStr("missing", PAST), "Failed to open file")
    fails(cache, cache.SaveTextStr("k", "no date", "", ""))


@pytest.mark.parametrize("content", [
    b"", struct.pack("<I", 8001) + bytes(9000), struct.pack("<IH4sdH", 21, 1, b"no", 0, 0) + b"\0",
    struct.pack("<IH4sdH", 21, 1, b"\x9a\xfe", 0, 99) + b"\0"], ids=range(4))
def test_damaged_entries(cache, content):
    with open(cache.GetFilename("k"), "wb") as file:
        file.write(content)
    for read in cache.FetchText, cache.GetEtag, cache.GetExpirationStr:
        fails(cache, read("k"), "cache file")


def test_deleting(tmp_path):
    root, outside = tmp_path / "root", tmp_path / "outside"
    cache = configured(vantrel2.Cache(), Level=1)
    cache.AddRoot(str(root))
    for key, expiration in ("expired", PAST), ("old", FUTURE), ("fresh", FUTURE), ("single", FUTURE):
        succeeds(cache, cache.SaveTextStr(key, expiration, "", "text"))
    os.utime(cache.GetFilename("old"), (0, 0))
    outside.mkdir()
    (root / "link").symlink_to(outside)
    bystanders = [root / "at another level", outside / "behind a link"]
    for path in bystanders:
        path.touch()
    assert cache.DeleteFromCache("single") and cache.DeleteFromCache("single") and not cache.IsCached("single")
    assert [cache.DeleteOlderStr("no date"), cache.DeleteAllExpired(), cache.DeleteOlderStr(PAST), cache.DeleteAll()] == [-1, 1, 1, 1]
    assert all(path.exists() for path in bystanders)
