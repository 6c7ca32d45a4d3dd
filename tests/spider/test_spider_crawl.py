"""Crawling a site served on loopback, whose server keeps a log of every request."""
import time

import pytest
import vantrel2
from peers import web
from peers.nginx import nginx

from support import configured, fails, succeeds


def site(pages, secure=False):
    """A server for {path: body or (status, body, fields)}; any other path is not found."""

    def answer(request):
        page = pages.get(request.target, (404, b"not here", {}))
        status, body, fields = page if isinstance(page, tuple) else (200, page, {})
        body = body(request) if callable(body) else body
        return web.reply(status, body.encode() if isinstance(body, str) else body, Content_Type="text/html", **fields)

    return web.Server(answer, secure=secure)


def asked(server):
    return [request.target for request in server.requests]


def crawl_all(spider, limit=50):
    steps = 0
    while spider.CrawlNext():
        steps += 1
        assert steps < limit
    return steps


def entries(spider, getter, count):
    return [getattr(spider, getter)(index) for index in range(getattr(spider, count))]


def spidered(spider):
    return entries(spider, "GetSpideredUrl", "NumSpidered")


def test_a_fresh_spider():
    spider = vantrel2.Spider()
    assert spider.CrawlNext() is False
    assert "No unspidered URLs remaining." in spider.LastErrorText
    assert "Firefox" in spider.UserAgent
    fails(spider, spider.GetUnspideredUrl(0))
    assert spider.LastHtmlTitle == ""
    spider.UserAgent = "TestBot/1.0"
    assert spider.UserAgent == "TestBot/1.0"
    assert (spider.MaxResponseSize, spider.MaxUrlLen, spider.ReadTimeout, spider.ConnectTimeout) == (300000, 300, 10, 10)


def test_initialize_and_the_domain_test():
    spider = vantrel2.Spider()
    spider.Initialize("http://www.example.com/a")
    assert (spider.Domain, spider.NumUnspidered, spider.GetUnspideredUrl(0)) == ("www.example.com", 1, "http://www.example.com/a")
    spider.Initialize("example.com")
    assert spider.NumUnspidered == 0
    assert spider.AddUnspidered("HTTP://WWW.Example.com/./x/../y#frag") is None
    spider.AddUnspidered("http://other.org/")
    assert "Failed." in spider.LastErrorText
    assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == ["http://www.example.com/y"]
    spider.SkipUnspidered(5)
    spider.SkipUnspidered(0)
    assert spider.NumUnspidered == 0
    blank = vantrel2.Spider()
    blank.AddUnspidered("http://first.example/")
    assert blank.Domain == "first.example"


LINKS = """<html><head><title> Home page </title>
<meta name="description" content=" All about it ">
<meta name="keywords" content="a, b"></head><body>
<a href="/a">A</a> <a href='/b#top'>B</a> <A HREF="/a">again</A> <a name="x">no link</a>
<a href="#only-a-fragment">F</a> <a href="mailto:x@example.com">M</a> <a href="javascript:go()">J</a>
<a href="/f.PDF">P</a> <a href="/a.zip/b.zip">Z</a> <a href="ftp://files.example/">FTP</a>
<a href="http://outside.example/page">out</a> <a href="/private/x">robots</a> <a href="/Private2">robots too</a>
<a href="/redir.php?u=1&url=%2Fhidden">wrapped</a>
</body></html>"""

ROBOTS = b"""# comment
User-agent: OtherBot
Disallow: /a

User-agent: *
Disallow: /private # the rest is a comment
Disallow: /PRIVATE2
Disallow:
Allow: /private/open
"""


def test_a_crawl_queues_the_links_that_stay_inside_and_keep_to_robots_txt():
    pages = {"/": LINKS, "/robots.txt": ROBOTS, "/a": '<a href="b">rel</a><a href="/">home</a>',
             "/a.zip/b.zip": "zip?", "/hidden": "found"}
    with site(pages) as server:
        pages["/b"] = f"<a href='{server.url('/b').replace('http:', 'https:')}'>the same page by https</a>"
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        assert spider.CrawlNext()
        assert spider.LastHtmlTitle == "Home page"
        assert (spider.LastHtmlDescription, spider.LastHtmlKeywords) == ("All about it", "a, b")
        base = server.url("")
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [base + "/a", base + "/b", base + "/a.zip/b.zip", base + "/hidden"]
        assert entries(spider, "GetOutboundLink", "NumOutboundLinks") == ["http://outside.example/page"]
        crawl_all(spider)
        # robots.txt is asked for once, and no page twice.
        assert asked(server) == ["/robots.txt", "/", "/a", "/b", "/a.zip/b.zip", "/hidden"]
        assert "Firefox" in server.requests[1].headers["User-Agent"]
    assert spidered(spider) == [base + "/", base + "/a", base + "/b", base + "/a.zip/b.zip", base + "/hidden"]
    assert spider.NumFailed == 0


def test_robots_groups_follow_the_user_agent():
    pages = {"/": '<a href="/a">a</a><a href="/private/1">p</a>', "/robots.txt": ROBOTS}
    with site(pages) as server:
        spider = configured(vantrel2.Spider(), UserAgent="otherbot")
        spider.Initialize(server.url("/"))
        assert spider.CrawlNext()
        assert spider.NumUnspidered == 0
        assert succeeds(spider, spider.FetchRobotsText()) == ROBOTS.decode()
        assert "Returning cached-in-memory robots.txt" in spider.LastErrorText
        assert asked(server).count("/robots.txt") == 1


def test_robots_txt_comes_from_the_scheme_and_port_of_the_first_url():
    pages = {"/": '<a href="/secret/1">s</a><a href="/open">o</a>', "/robots.txt": b"User-agent: *\nDisallow: /secret\n"}
    with site(pages, secure=True) as server:
        spider = vantrel2.Spider()
        spider.Initialize("127.0.0.1")
        spider.AddUnspidered(server.url("/"))
        assert spider.CrawlNext(), spider.LastErrorText
        assert asked(server) == ["/robots.txt", "/"]
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [server.url("/open")]


def test_a_missing_robots_txt_excludes_nothing_and_is_not_asked_again():
    with site({"/": '<a href="/private/x">x</a>'}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        assert spider.CrawlNext()
        assert "No robots.txt found" in spider.LastErrorText
        fails(spider, spider.FetchRobotsText())
        crawl_all(spider)
        assert asked(server) == ["/robots.txt", "/", "/private/x"]
        assert spider.NumFailed == 1


def test_failed_urls_are_passed_over_within_one_step():
    with site({"/ok": "fine", "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize("127.0.0.1")
        for path in ("/gone", "/also-gone", "/ok"):
            spider.AddUnspidered(server.url(path))
        assert spider.CrawlNext()
        assert (spider.LastUrl, spider.LastHtml) == (server.url("/ok"), "fine")
        assert entries(spider, "GetFailedUrl", "NumFailed") == [server.url("/gone"), server.url("/also-gone")]
        assert spider.RecrawlLast()
        assert spidered(spider) == [server.url("/ok")] * 2
        assert spider.CrawlNext() is False and spider.LastHtml == ""
        assert spider.RecrawlLast() is False and "No URL to re-crawl" in spider.LastErrorText
        spider.ClearFailedUrls()
        spider.ClearSpideredUrls()
        assert (spider.NumFailed, spider.NumSpidered) == (0, 0)


def test_the_links_of_a_redirected_page_are_resolved_where_it_was_found():
    pages = {"/old": (302, b"", {"Location": "/new/"}), "/new/": '<a href="page">p</a>', "/robots.txt": b""}
    with site(pages) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/old"))
        assert spider.CrawlNext()
        assert spider.WasRedirected and spider.FinalRedirectUrl == server.url("/new/")
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [server.url("/new/page")]


def test_a_redirect_that_leaves_the_site_is_recorded_as_outbound():
    with site({"/robots.txt": b"", "/x": '<a href="/inside">i</a>'}) as elsewhere:
        target = elsewhere.url("/x", host="localhost")
        with site({"/go": (302, b"", {"Location": target}), "/robots.txt": b""}) as server:
            spider = vantrel2.Spider()
            spider.Initialize(server.url("/go"))
            assert spider.CrawlNext()
            assert entries(spider, "GetOutboundLink", "NumOutboundLinks") == [target]
            assert spider.LastHtml == '<a href="/inside">i</a>' and spider.NumUnspidered == 0


def test_endless_redirects_and_endless_pages_fail_in_bounded_time():
    def onwards(request):
        if request.target == "/robots.txt":
            return web.reply(404)
        number = int(request.target.rsplit("/", 1)[1] or 0)
        return web.reply(302, Location=f"/loop/{number + 1}")

    pages = {"/huge": "<a href='/x'>" * 200000, "/robots.txt": b""}
    with site(pages) as server, web.Server(onwards) as looping:
        spider = vantrel2.Spider()
        spider.Initialize("127.0.0.1")
        spider.AddUnspidered(looping.url("/loop/0"))
        spider.AddUnspidered(server.url("/huge"))
        started = time.monotonic()
        assert spider.CrawlNext() is False
        assert time.monotonic() - started < 30
        assert spider.NumFailed == 2 and spider.NumSpidered == 0
        assert len(looping.requests) < 50


def test_filters_on_links():
    page = """<a href="/blog/1">1</a><a href="/blog">b</a><a href="/shop/a?x=1">s</a>
              <a href="/q?next=https://x">h</a><a href="/keep/me">k</a><a href="/blog&#47;2">2</a>"""
    with site({"/": page, "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        spider.AddAvoidPattern("*127.0.0.1:*/blog/*")
        spider.AddMustMatchPattern("*/blog*")
        spider.AddMustMatchPattern("*/shop/*")
        spider.AddMustMatchPattern("*/q*")
        spider.ChopAtQuery = True
        spider.AvoidHttps = True
        assert spider.NumAvoidPatterns == 1 and spider.GetAvoidPattern(0) == "*127.0.0.1:*/blog/*"
        assert spider.CrawlNext()
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [server.url("/blog"), server.url("/shop/a"), server.url("/q")]


def test_character_references_in_links_are_decoded_before_the_request():
    page = '<a href="/q?a=1&amp;b=2">q</a><a href="/caf&#233;">c</a>'
    with site({"/": page, "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        crawl_all(spider)
        assert asked(server)[2:] == ["/q?a=1&b=2", "/caf%C3%A9"]


def test_anchor_tags_are_found_in_comments_and_across_lines():
    page = '<!-- <a href="/old">gone</a> --><a\n  href="/next">n</a><abbr href="/not-a-link">x</abbr>'
    with site({"/": page, "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        assert spider.CrawlNext()
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [server.url("/old"), server.url("/next")]


def test_outbound_links_can_be_avoided_and_cleared():
    page = '<a href="http://ads.example/x">a</a><a href="http://friends.example/y">f</a><a href="//friends.example/z">z</a>'
    with site({"/": page, "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/"))
        spider.AddAvoidOutboundLinkPattern("http://ads.example/*")
        assert spider.CrawlNext()
        assert entries(spider, "GetOutboundLink", "NumOutboundLinks") == ["http://friends.example/y", "http://friends.example/z"]
        assert spider.NumUnspidered == 0
        spider.ClearOutboundLinks()
        assert spider.NumOutboundLinks == 0


def test_wind_down_stops_queueing_but_still_records_outbound_links():
    def chain(request):
        number = int(request.target.strip("/") or 0)
        return f'<a href="/{number + 1}">next</a><a href="http://out{number}.example/">out</a>'

    pages = {f"/{n}" if n else "/": chain for n in range(10)}
    pages["/robots.txt"] = b""
    with site(pages) as server:
        spider = configured(vantrel2.Spider(), WindDownCount=2)
        spider.Initialize(server.url("/"))
        assert crawl_all(spider) == 3
        assert spider.NumOutboundLinks == 3


def test_known_variants_of_visited_urls_are_not_queued_again():
    pages = {"/robots.txt": b""}
    with site(pages) as server:
        www = server.url("", host="www.127.0.0.1")
        pages["/"] = f'<a href="{www}/c">c</a><a href="/d">d</a>'
        spider = configured(vantrel2.Spider(), VerboseLogging=True)
        spider.Initialize(server.url("/"))
        spider.AddUnspidered(server.url("/c"))
        spider.AddUnspidered(www + "/d")
        assert spider.CrawlNext()
        assert entries(spider, "GetUnspideredUrl", "NumUnspidered") == [server.url("/c"), www + "/d"]
        assert "URL already visited (1)" in spider.LastErrorText
        assert "URL already visited (2)" in spider.LastErrorText


def test_a_login_in_the_first_url_stays_with_that_request_and_out_of_the_log():
    with site({"/": '<a href="/next">n</a>', "/next": "n", "/robots.txt": b""}) as server:
        spider = vantrel2.Spider()
        spider.Initialize(server.url("/").replace("://", "://walt:s3cret@"))
        spider.VerboseLogging = True
        assert spider.CrawlNext()
        assert "s3cret" not in spider.LastErrorText
        assert spider.CrawlNext()
        assert "s3cret" not in spider.LastErrorText
        assert all("Authorization" not in request.headers for request in server.requests if request.target != "/")
        assert spider.GetSpideredUrl(1) == server.url("/next")


@pytest.mark.parametrize(("url", "canonical"), [
    ("HTTP://localhost:8080/Index.html?q=1#f", "http://localhost:8080/?q=1"),
    ("https://localhost:443/x", "https://localhost/x"),
    ("http://localhost:443/x", "http://localhost/x"),
    ("http://localhost/dir/index.html", "http://localhost/dir/index.html"),
    ("http://localhost/default.aspx", "http://localhost/"),
])
def test_canonicalize_url(url, canonical):
    spider = vantrel2.Spider()
    assert succeeds(spider, spider.CanonicalizeUrl(url)) == canonical


def test_url_helpers():
    spider = vantrel2.Spider()
    assert succeeds(spider, spider.GetUrlDomain("https://WWW.Example.COM:8443/a")) == "www.example.com"
    fails(spider, spider.GetUrlDomain(""))
    assert spider.GetBaseDomain("www.x.co.uk") == "x.co.uk"


def test_pages_come_from_the_cache_but_robots_txt_never_does(tmp_path):
    fields = {"Cache_Control": "max-age=600"}
    with site({"/": (200, b"cached page", fields), "/robots.txt": (200, b"", fields)}) as server:
        spider = configured(vantrel2.Spider(), CacheDir=str(tmp_path))
        for _ in range(2):
            spider.Initialize(server.url("/"))
            assert spider.CrawlNext()
        assert spider.LastFromCache and spider.LastHtml == "cached page"
        assert asked(server) == ["/robots.txt", "/", "/robots.txt"]
        assert (spider.FetchFromCache, spider.UpdateCache) == (True, True)


def test_crawl_of_a_static_site_on_nginx(tmp_path):
    with nginx(tmp_path) as served:
        served.put("index.html", b'<a href="sub">folder</a> <a href="/missing.html">gone</a> <a href="/private/x">no</a>')
        (served.root / "sub").mkdir()
        served.put("sub/index.html", b'<title>Sub</title><a href="page.html">relative to the folder</a>')
        served.put("sub/page.html", b'<a href="../index.html">up</a>')
        served.put("robots.txt", b"User-agent: *\nDisallow: /private\n")
        spider = vantrel2.Spider()
        spider.Initialize(served.url())
        crawl_all(spider)
    # nginx sends /sub on to /sub/, so the link "page.html" found there is /sub/page.html.
    assert spidered(spider) == [served.url(), served.url("sub"), served.url("sub/page.html"), served.url("index.html")]
    assert entries(spider, "GetFailedUrl", "NumFailed") == [served.url("missing.html")]
