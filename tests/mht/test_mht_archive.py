"""Web pages from a local server archived as MHT and EML, read back by Python's e-mail package."""
import contextlib
import re

import pytest

from mht_tools import GIF, JPEG, PNG, html_of, parsed, parts_of, references, resolve, site
from peers import web
from support import configured, fails, succeeds
from vantrel2 import Mht

PAGE = (b'<html><head><title>t</title><link rel="stylesheet" href="style.css"></head>'
        b'<body background="bg.png"><img src="a.gif"><IMG SRC="/top.jpg"><iframe src="frame.html"></iframe>'
        b'<script src="s.js"></script><a href="other.html">x</a></body></html>')

SITE = {
    "/dir/page.html": PAGE,
    "/dir/style.css": b'@import url("more.css");\nbody { background: #ffffff url(bg2.png) }',
    "/dir/more.css": b"p { background-image: url(a.gif) }",
    "/dir/a.gif": GIF, "/top.jpg": JPEG, "/dir/bg.png": PNG, "/dir/bg2.png": PNG + b"2",
    "/dir/frame.html": b'<html><body><img src="a.gif"><img src="f.png"></body></html>',
    "/dir/f.png": PNG + b"f",
    "/dir/s.js": b"var x = 1;",
}


def urls_in(html):
    return set(re.findall(r'(?:src|background)="([^"]+)"', html, re.IGNORECASE)) | set(re.findall(r"url\(([^)]+)\)", html))


@pytest.mark.parametrize("use_cids", [False, True])
def test_every_reference_of_an_archived_page_resolves_to_the_bytes_served(use_cids):
    with site(SITE) as served:
        mht = configured(Mht(), UseCids=use_cids)
        text = succeeds(mht, mht.GetMHT(served.url("/dir/page.html")))
        asked = served.asked
    message = parsed(text)
    assert message.get_content_type() == "multipart/related" and message["Date"] is None
    html = html_of(message)
    assert parts_of(message)[0]["Content-Location"] == served.url("/dir/page.html")
    # Each resource was asked for once, though the page and its frame share an image.
    assert sorted(asked) == sorted(SITE) and "/dir/other.html" not in asked
    expected = {"a.gif": GIF, "top.jpg": JPEG, "bg.png": PNG, "bg2.png": PNG + b"2", "s.js": b"var x = 1;"}
    found = {}
    for reference in urls_in(html):
        if "frame.html" in reference:
            continue
        found[reference.rsplit("/", 1)[-1] if not use_cids else reference] = resolve(message, reference)
    if use_cids:
        assert all(reference.startswith("cid:") for reference in found)
        assert sorted(found.values()) == sorted(expected.values())
    else:
        assert found == expected
    # The frame is a converted document of its own, referred to by its URL, after the parts of its images.
    frame_url = served.url("/dir/frame.html")
    assert f'src="{frame_url}"' in html
    [frame] = [part for part in parts_of(message)[1:] if part.get_content_type() == "text/html"]
    kinds = [part.get_content_type() for part in parts_of(message)]
    assert kinds.index("image/png") < kinds.index("text/html", 1)
    frame_image = re.search(r'src="([^"]*)"', frame.get_content().split("<img", 2)[2]).group(1)
    assert resolve(message, frame_image) == PNG + b"f"
    assert '<a href="' + served.url("/dir/other.html") + '">' in html


def test_a_page_without_resources_is_a_single_part():
    with site({"/p.html": b"<html><body><p>plain</p></body></html>"}) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html#section"))))
        assert served.asked == ["/p.html"]
    assert message.get_content_type() == "text/html" and not message.is_multipart()
    assert message["Content-Location"] is None and "<p>plain</p>" in message.get_content()


def test_missing_resources_leave_full_urls_and_fail_nothing():
    page = b'<html><body><img src="gone.gif"><img src="a.gif"></body></html>'
    with site({"/p.html": page, "/a.gif": GIF}) as served:
        mht = configured(Mht(), UseCids=True)
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
    html = html_of(message)
    assert f'src="{served.url("/gone.gif")}"' in html
    [cid] = [reference for reference in references(html) if reference.startswith("cid:")]
    assert resolve(message, cid) == GIF and len(parts_of(message)) == 2
    assert "Failed to download or include external content." in mht.LastErrorText


def test_an_email_drops_scripts_frames_and_comments_and_has_a_date():
    page = (b"<html><head><title>t</title><script>alert(1)</script></head><body onload=\"go()\">"
            b'<!-- note --><iframe src="f.html">in</iframe><noscript><p>no js</p></noscript>'
            b'<a href="javascript:go()">j</a><a href="mailto:x@y">m</a><img src="a.gif"></body></html>')
    with site({"/d/p.html": page, "/d/a.gif": GIF, "/d/f.html": b"<p>frame</p>"}) as served:
        mht = Mht()
        eml = parsed(succeeds(mht, mht.GetEML(served.url("/d/p.html"))))
        assert "/d/f.html" not in served.asked
        later = parsed(succeeds(mht, mht.GetMHT(served.url("/d/p.html"))))
    html = html_of(eml)
    assert eml["Date"] and eml["X-Unsent"] == "1" and later["X-Unsent"] == "1" and later["Date"] is None
    assert html.startswith("<!DOCTYPE HTML PUBLIC")
    for gone in ("<script", "alert", "onload", "note", "<iframe", "<noscript"):
        assert gone not in html
    assert "<p>no js</p>" in html and 'href="mailto:x@y"' in html
    assert f'<a href="{served.url("/d/")}">j</a>' in html
    assert resolve(eml, served.url("/d/a.gif")) == GIF
    assert "<script>alert(1)</script>" in html_of(later)


def test_an_archive_on_a_new_object_has_no_unsent_mark():
    mht = Mht()
    assert "X-Unsent" not in succeeds(mht, mht.HtmlToMHT("<html><body>x</body></html>"))


def test_a_page_that_holds_the_working_words_keeps_them():
    # Words that the conversion might have used for its own bookkeeping are only text of the page.
    words = "<vantrel_script> <vantrel_style> Html--Url--Location ab8s9asdfsld ufr8fk37djf7ff:url"
    page = f"<html><head><style>p {{ color: red }}</style></head><body><pre>{words}</pre>" \
           f'<script>var s = "<vantrel_script>";</script><img src="a.gif"></body></html>'
    with site({"/p.html": page.encode(), "/a.gif": GIF}) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
    html = html_of(message)
    assert f"<pre>{words}</pre>" in html and 'var s = "<vantrel_script>";' in html
    assert "<style>p { color: red }</style>" in html
    assert parts_of(message)[1]["Content-Location"] == served.url("/a.gif")


def test_a_background_shorthand_without_an_image_does_not_stop_the_next():
    page = (b"<html><head><style>h1 { background: red }\np { background: #ffcc00 url(p.gif) }\n"
            b"div { background-color: blue; background-image: url(d.gif) }</style></head><body></body></html>")
    with site({"/p.html": page, "/p.gif": GIF, "/d.gif": GIF + b"d"}) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
    html = html_of(message)
    assert f"url({served.url('/p.gif')})" in html and f"url({served.url('/d.gif')})" in html
    assert resolve(message, served.url("/p.gif")) == GIF and resolve(message, served.url("/d.gif")) == GIF + b"d"


def test_style_sheets_are_inlined_by_media_and_imported_once():
    page = (b'<html><head><link rel="stylesheet" href="a.css" media="print">'
            b'<link rel="stylesheet" href="b.css" media="screen, print"><link rel="icon" href="/favicon.ico">'
            b"<style>@import 'b2.css'; @import 'b2.css';</style></head><body></body></html>")
    files = {"/s/p.html": page, "/s/a.css": b"a{}", "/s/b.css": b"b{}", "/s/b2.css": b"\xef\xbb\xbfb2{}"}
    with site(files) as served:
        mht = Mht()
        html = html_of(parsed(succeeds(mht, mht.GetMHT(served.url("/s/p.html")))))
        assert "/s/a.css" not in served.asked and served.asked.count("/s/b2.css") == 1
    assert "a{}" not in html and "<link" not in html.replace('<link rel="icon"', "")
    assert f'href="{served.url("/favicon.ico")}"' in html
    assert '<style type="text/css" media="screen, print">\n<!--\nb{}\n-->\n</style>' in html
    assert html.count("b2{}") == 1 and "\ufeff" not in html


def test_a_reference_from_style_text_that_begins_with_two_slashes_names_another_host():
    """Served as 127.0.0.1 and named as localhost, the sheets and images reached that way are told apart."""
    with site({}) as served:
        other = "//" + served.url("/", "localhost").split("//", 1)[1].rstrip("/")
        sheets = {"/s/p.html": f'<html><head><link rel="stylesheet" href="a.css"><style>@import "{other}/i/b.css";'
                               f"</style></head><body></body></html>",
                  "/s/a.css": f'@import url("{other}/i/c.css");\np {{ background-image: url({other}/i/a.gif) }}',
                  "/i/b.css": ".b{}", "/i/c.css": ".c{}"}
        served.files = {"/i/a.gif": GIF, **{path: text.encode() for path, text in sheets.items()}}
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/s/p.html"))))
        assert sorted(served.asked) == sorted(served.files)
    html = html_of(message)
    assert ".b{}" in html and ".c{}" in html
    assert resolve(message, "http:" + other + "/i/a.gif") == GIF


def test_a_style_sheet_added_by_the_caller_is_in_every_page_once():
    with site({"/p.html": b"<html><head><title>t</title></head><body>x</body></html>",
               "/extra.css": b".extra{}"}) as served:
        mht = Mht()
        mht.AddExternalStyleSheet(served.url("/extra.css"))
        for _ in range(2):
            assert succeeds(mht, mht.GetMHT(served.url("/p.html"))).count(".extra{}") == 1


def test_excluded_and_local_only_images_are_left_out():
    page = b'<html><body><img src="ads/a.png"><img src="b.gif"><img src="c.jpg"></body></html>'
    files = {"/p.html": page, "/ads/a.png": PNG, "/b.gif": GIF, "/c.jpg": JPEG}
    with site(files) as served:
        mht = Mht()
        mht.ExcludeImagesMatching("*.GIF")
        mht.ExcludeImagesMatching("ads")
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        assert [part["Content-Location"] for part in parts_of(message)[1:]] == [served.url("/c.jpg")]
        mht.RestoreDefaults()
        mht.EmbedLocalOnly = True
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        assert not message.is_multipart() and 'src="b.gif"' in message.get_content()


def test_a_page_redirected_resolves_against_where_it_landed():
    from peers import web
    files = {"/old/p.html": web.reply(302, Location="/new/p.html"),
             "/new/p.html": b'<html><body><img src="a.gif"></body></html>', "/new/a.gif": GIF}
    with site(files) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/old/p.html"))))
    assert resolve(message, served.url("/new/a.gif")) == GIF


def test_a_failed_page_fails_the_call():
    with site({}) as served:
        mht = Mht()
        fails(mht, mht.GetMHT(served.url("/none.html")))
        assert "HttpResponseCode" in mht.LastErrorText


@pytest.mark.parametrize("response_charset, meta, body, expected", [
    ("iso-8859-1", "utf-8", "caf\u00e9".encode("latin-1"), "caf\u00e9"),
    ("iso-8859-1", "utf-16", "caf\u00e9".encode("latin-1"), "caf\u00e9"),
])
def test_a_page_is_read_in_the_charset_that_it_declares(response_charset, meta, body, expected):
    page = f'<html><head><meta http-equiv="Content-Type" content="text/html; charset={meta}"></head>'.encode() + \
        b"<body><p>" + body + b"</p></body></html>"
    with site({"/p.html": page}, {"/p.html": f"text/html; charset={response_charset}"}) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
    assert f"<p>{expected}</p>" in message.get_content()


def test_a_meta_refresh_of_a_tenth_is_fetched_again_once():
    refresh = b'<html><head><META HTTP-EQUIV="Refresh" CONTENT="0.1"></head><body>wait</body></html>'
    with site({"/p.html": refresh}) as served:
        mht = Mht()
        succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert served.asked == ["/p.html", "/p.html"]
    with site({"/p.html": refresh.replace(b"CONTENT", b"content")}) as served:
        succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert served.asked == ["/p.html"]


def test_every_kind_of_tag_reference_and_the_names_of_the_parts(tmp_path):
    page = (b'<html><head><base href="/a/"></head><body><img src="/a/photo.large.png?x=1"><img src="/a/photo">'
            b'<input type="image" src="in.gif"><v:imagedata src="v.png"></v:imagedata>'
            b"<a href=\"#\" onmouseover=\"swap('over.gif')\">x</a><embed src=\"e.swf\"><form action=\"go.php\"></form>"
            b"</body></html>")
    files = {"/p.html": page, "/a/photo.large.png": JPEG, "/a/photo": JPEG + b"2", "/a/in.gif": GIF,
             "/a/v.png": PNG, "/a/over.gif": GIF + b"o"}
    with site(files) as served:
        mht = configured(Mht(), DebugHtmlBefore=str(tmp_path / "before.html"),
                         DebugHtmlAfter=str(tmp_path / "after.html"))
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        assert "/a/e.swf" not in served.asked and "/a/go.php" not in served.asked
    names = [(part.get_content_type(), part.get_filename()) for part in parts_of(message)[1:]]
    assert names == [("image/jpeg", "photo.jpg"), ("image/jpeg", "photo.jpeg"), ("image/png", "v.png"),
                     ("image/gif", "in.gif"), ("image/gif", "over.gif")]
    html = html_of(message)
    assert f"swap('{served.url('/a/over.gif')}')" in html and resolve(message, served.url("/a/over.gif")) == GIF + b"o"
    for tag in (f'<embed src="{served.url("/a/e.swf")}">', f'<form action="{served.url("/a/go.php")}">',
                f'<a href="{served.url("/a/")}"'):
        assert tag in html
    assert (tmp_path / "before.html").read_bytes() == page
    assert (tmp_path / "after.html").read_text() == html


def test_an_xml_page_is_labelled_as_xml():
    with site({"/x.xml": b'<?xml version="1.0"?><doc><img src="a.gif"/></doc>', "/a.gif": GIF}) as served:
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/x.xml"))))
    assert message.get_param("type") == "text/xml" and parts_of(message)[0].get_content_type() == "text/xml"


def test_only_email_saving_keeps_the_blanks_around_a_url(tmp_path):
    with site({"/p.html": b"<html><body>x</body></html>"}) as served:
        mht = Mht()
        assert succeeds(mht, mht.GetAndSaveMHT(" " + served.url("/p.html"), str(tmp_path / "a.mht")))
        fails(mht, mht.GetAndSaveEML(" " + served.url("/p.html"), str(tmp_path / "a.eml")))
        assert served.asked == ["/p.html"] and not (tmp_path / "a.eml").exists()


def test_a_page_over_tls_with_the_chain_verified():
    from peers import tls
    page = b'<html><body><img src="/a.gif"></body></html>'
    with site({"/p.html": page, "/a.gif": GIF}, secure=True) as served, tls.trusting(tls.localhost().chain[-1]):
        mht = configured(Mht(), RequireSslCertVerify=True)
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html", host="localhost"))))
        assert resolve(message, served.url("/a.gif", host="localhost")) == GIF
        assert served.server.requests[-1].connection_number == 1  # the pooled connection served both


def test_a_reference_to_another_host_from_an_https_page_stays_on_https():
    """The server speaks only TLS, so a resource asked for over plain HTTP would never arrive."""
    from peers import tls
    with site({}, secure=True) as served, tls.trusting(tls.localhost().chain[-1]):
        other = "//" + served.url("/", "localhost").split("//", 1)[1].rstrip("/")
        served.files = {"/p.html": f'<html><head><link rel="stylesheet" href="{other}/s.css"></head><body>'
                                   f'<img src="{other}/a.gif"><a href="{other}/o.html">o</a></body></html>'.encode(),
                        "/s.css": b".s{}", "/a.gif": GIF}
        mht = configured(Mht(), RequireSslCertVerify=True)
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        assert sorted(served.asked) == ["/a.gif", "/p.html", "/s.css"]
    html = html_of(message)
    assert ".s{}" in html and f'href="https:{other}/o.html"' in html
    assert resolve(message, f"https:{other}/a.gif") == GIF


def test_resource_urls_are_cleaned_before_they_are_asked_for():
    from peers import web
    with site({"/p.html": None, "/a.gif": GIF, "/b c.gif": PNG, "/d.gif": JPEG}) as served:
        served.files["/p.html"] = (f'<html><body><img src="{served.url("/../a.gif")}"><img src="b c.gif">'
                                   f'<img src="d.gif?x=1&amp;y=2"></body></html>').encode()
        served.files["/b%20c.gif"] = PNG
        mht = Mht()
        succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert served.asked[1:] == ["/a.gif", "/b%20c.gif", "/d.gif?x=1&y=2"]
    with site({"/p.html": web.reply(401, WWW_Authenticate='Digest realm="r", nonce="n", qop="auth"')}) as served:
        fails(mht, mht.GetMHT(served.url("/p.html")))
        assert served.asked == ["/p.html"]


def _endless(framing):
    """A body that goes on until the client leaves: delimited by the close, sent in chunks, or with a length far past
    the bound."""
    head = {"close": b"", "chunked": b"Transfer-Encoding: chunked\r\n", "length": b"Content-Length: 10000000000\r\n"}

    def answer(request):
        with contextlib.suppress(OSError):
            request.connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n" + head[framing] + b"\r\n")
            block = b"x" * 65536
            while True:
                request.connection.sendall(b"10000\r\n" + block + b"\r\n" if framing == "chunked" else block)
        return web.ThenClose(b"HTTP/1.1 200 OK\r\n")

    return answer


# A resource without end is left out, and the archive is made; a page without end fails the call.
@pytest.mark.parametrize("framing", ["close", "chunked", "length"])
def test_a_body_without_end_stops_at_the_bound(framing):
    page = b'<html><body><img src="big.gif"><img src="a.gif"></body></html>'
    with site({"/p.html": page, "/big.gif": _endless(framing), "/a.gif": GIF, "/big.html": _endless(framing)}) as served:
        mht = configured(Mht(), UseCids=True)
        message = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        assert "maxResponseSize: 67108864" in mht.LastErrorText
        assert f'src="{served.url("/big.gif")}"' in html_of(message) and len(parts_of(message)) == 2
        fails(mht, mht.GetMHT(served.url("/big.html")))
        assert "maxResponseSize: 67108864" in mht.LastErrorText
