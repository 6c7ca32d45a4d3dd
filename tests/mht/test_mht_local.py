"""Pages from local files and from HTML text, and what a page fetched over the network may not reach."""
import base64
import zipfile

import pytest

from mht_tools import GIF, PNG, html_of, parsed, parts_of, resolve, site
from support import configured, fails, succeeds
from vantrel2 import Mht


def local_site(folder):
    (folder / "img").mkdir()
    (folder / "img" / "a b.gif").write_bytes(GIF)
    (folder / "p.png").write_bytes(PNG)
    (folder / "page.html").write_bytes(b'<html><head><title>t</title></head><body><img src="img/a%20b.gif">'
                                       b'<img src="p.png"><!--#include file="inc.html"--><!--#include file="page.html"-->'
                                       b'</body></html>')
    (folder / "inc.html").write_bytes(b'<p>included</p><!--#include file="inc2.html"-->')
    (folder / "inc2.html").write_bytes(b'<p>deeper</p><!--#include file="inc.html"-->')
    return folder / "page.html"


@pytest.mark.parametrize("prefix", ["", "file://", "FILE://"])
def test_a_local_page_embeds_its_files_and_expands_includes(tmp_path, prefix):
    page = local_site(tmp_path)
    mht = Mht()
    message = parsed(succeeds(mht, mht.GetMHT(prefix + str(page))))
    html = html_of(message)
    assert [part.get_payload(decode=True) for part in parts_of(message)[1:]] == [GIF, PNG]
    # An include that comes back to a file being expanded, the page itself included, stops there.
    assert html.count("<p>included</p>") == 1 and html.count("<p>deeper</p>") == 1
    assert "#include" not in html


def test_a_page_given_by_a_relative_name_finds_its_files_beside_it(tmp_path, monkeypatch):
    local_site(tmp_path)
    monkeypatch.chdir(tmp_path)
    mht = Mht()
    message = parsed(succeeds(mht, mht.GetMHT("page.html")))
    assert len(parts_of(message)) == 3


def test_a_utf16_file_is_converted_and_labelled(tmp_path):
    page = tmp_path / "u.html"
    page.write_bytes(b"\xff\xfe" + "<html><head><title>t</title></head><body>\u00e9t\u00e9</body></html>".encode("utf-16-le"))
    mht = Mht()
    message = parsed(succeeds(mht, mht.GetMHT(str(page))))
    assert message.get_content_charset() == "utf-8" and "\u00e9t\u00e9" in message.get_content()


def test_a_page_from_the_network_reaches_no_local_file(tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_bytes(b"SECRET")
    page = (f'<html><head><style>p {{ background-image: url(file://{secret}) }}</style></head><body>'
            f'<img src="file://{secret}"><img src="{secret}"><frame src="file://{secret}"></body></html>')
    with site({"/p.html": page.encode()}) as served:
        mht = Mht()
        text = succeeds(mht, mht.GetMHT(served.url("/p.html")))
    assert base64.b64encode(b"SECRET").decode() not in text and "SECRET" not in text


def test_a_network_frame_of_a_local_page_reaches_no_local_file(tmp_path):
    # After a local page, a frame fetched over the network is a network document again.
    secret = tmp_path / "secret.txt"
    secret.write_bytes(b"SECRET")
    frame = f'<html><body><img src="file://{secret}"><frame src="inner.html"></body></html>'
    inner = f'<html><body><img src="file://{secret}"></body></html>'
    with site({"/f.html": frame.encode(), "/inner.html": inner.encode()}) as served:
        page = tmp_path / "page.html"
        page.write_text(f'<html><body><frame src="{served.url("/f.html")}"><img src="x.png"></body></html>')
        (tmp_path / "x.png").write_bytes(PNG)
        mht = Mht()
        message = parsed(succeeds(mht, mht.GetMHT(str(page))))
        assert "/inner.html" in served.asked
    payloads = [part.get_payload(decode=True) for part in parts_of(message)]
    assert PNG in payloads and not any(b"SECRET" in payload for payload in payloads)


def test_a_style_sheet_from_the_network_imports_no_local_file(tmp_path):
    secret = tmp_path / "secret.css"
    secret.write_bytes(b".SECRET{}")
    sheet = f"@import url(file://{secret});\np {{ background-image: url(file://{secret}) }}"
    with site({"/s.css": sheet.encode()}) as served:
        page = tmp_path / "page.html"
        page.write_text(f'<html><head><link rel="stylesheet" href="{served.url("/s.css")}"></head><body></body></html>')
        mht = Mht()
        text = succeeds(mht, mht.GetMHT(str(page)))
    assert "SECRET" not in text and base64.b64encode(b".SECRET{}").decode() not in text


def test_a_login_in_a_url_serves_that_request_alone():
    from peers import web

    def guarded(request):
        if request.headers["Authorization"]:
            return web.reply(200, GIF, Content_Type="image/gif")
        return web.reply(401, WWW_Authenticate='Digest realm="r", nonce="n1", qop="auth"')

    with site({"/p.html": None, "/a.gif": guarded, "/b.gif": GIF}) as served:
        credentials = served.url("/a.gif").replace("://", "://user:secret@")
        served.files["/p.html"] = f'<html><body><img src="{credentials}"><img src="b.gif"></body></html>'.encode()
        mht = Mht()
        first = parsed(succeeds(mht, mht.GetMHT(served.url("/p.html"))))
        succeeds(mht, mht.GetMHT(served.url("/p.html")))
        logins = [(request.target, request.headers["Authorization"]) for request in served.server.requests]
    assert GIF in [part.get_payload(decode=True) for part in parts_of(first)]
    assert any(target == "/a.gif" and login for target, login in logins)
    assert all(login is None for target, login in logins if target != "/a.gif")
    assert mht.WebSiteLogin == "" and mht.WebSitePassword == ""
    assert "secret" not in mht.LastErrorText

    # A login in the page's own URL is not written into the archive.
    with site({"/p.html": b'<html><body><img src="b.gif"></body></html>', "/b.gif": GIF}) as served:
        text = succeeds(mht, mht.GetMHT(served.url("/p.html").replace("://", "://user:secret@")))
    assert parts_of(parsed(text))[0]["Content-Location"] == served.url("/p.html") and "secret" not in text


def test_frames_that_never_end_stop():
    def frame(request):
        depth = int(request.target.rsplit("=", 1)[-1]) if "=" in request.target else 0
        return f'<html><body><iframe src="/f.html?d={depth + 1}"></iframe></body></html>'.encode()

    with site({"/f.html": frame}) as served:
        mht = Mht()
        succeeds(mht, mht.GetMHT(served.url("/f.html")))
        assert 20 < len(served.asked) <= 34
        assert "Frames are nested too deeply" in mht.LastErrorText


def test_imports_that_never_end_stop():
    def sheet(request):
        depth = int(request.target.rsplit("=", 1)[-1]) if "=" in request.target else 0
        return f"@import url(/s.css?d={depth + 1});\n@import url(/s.css?e={depth});\n.d{depth}{{}}".encode()

    page = b'<html><head><link rel="stylesheet" href="/s.css"></head><body></body></html>'
    with site({"/p.html": page, "/s.css": sheet}) as served:
        mht = Mht()
        text = succeeds(mht, mht.GetMHT(served.url("/p.html")))
        assert len(served.asked) < 30 and ".d7{}" not in text and ".d6{}" in text
    assert "@import" not in html_of(parsed(text))


def test_html_text_with_a_base_url_and_without_one():
    mht = configured(Mht(), EmbedImages=False)
    html = '<html><head><title>t</title></head><body><img src="a.gif"><a href="b.html">b</a></body></html>'
    assert 'href="b.html"' in html_of(parsed(succeeds(mht, mht.HtmlToMHT(html))))
    mht.BaseUrl = "  http://h/dir/?q=1#top "
    assert mht.BaseUrl == "http://h/dir/"
    text = html_of(parsed(succeeds(mht, mht.HtmlToMHT(html))))
    assert 'href="http://h/dir/b.html"' in text and 'src="a.gif"' in text


@pytest.mark.parametrize("html, kept, gone", [
    ('<SCRIPT src=a.js></SCRIPT><p>x</p>', ['<script src="a.js"></script><p>x</p>'], []),
    ('<!--[if IE]><p>x</p><![endif]--><!-- note --><p>y</p>', ["<!--[if IE]><p>x</p><![endif]-->"], ["note"]),
    ('<p>a</p><!-- open <p>b</p>', ["<!-- open <p>b</p>"], []),
    ('<img src="data:image/png;base64,AAAA">', ['<img src="data:image/png;base64,AAAA">'], []),
    ('<table><td background="cell.php">in</td></table>', ["in</td>"], ["cell.php"]),
    ("<img src='\\'>x", ["x"], ["<img"]),
])
def test_html_text_passes(html, kept, gone):
    mht = configured(Mht(), EmbedImages=False)
    text = html_of(parsed(succeeds(mht, mht.HtmlToMHT(f"<html><head><title>t</title></head><body>{html}</body></html>"))))
    for piece in kept:
        assert piece in text
    for piece in gone:
        assert piece not in text


@pytest.mark.parametrize("html, expected", [
    ('<a onclick="f()" href=x>', '<a  href="x">'),
    ("<a onClick=f() >", "<a  >"),
    ("<a onclick = f()>", "<a  = f()>"),
    ("<p>onclick is a word</p>", "<p>onclick is a word</p>"),
    ('<body onload="go()" onmouseover=\'x\'>', "<body  >"),
])
def test_event_handlers_leave_an_email(html, expected):
    mht = configured(Mht(), EmbedImages=False)
    text = html_of(parsed(succeeds(mht, mht.HtmlToEML(f"<html><head><title>t</title></head>{html}</html>"))))
    assert expected in text


def test_html_text_in_a_declared_charset_reaches_the_engine_in_it():
    mht = Mht()
    html = '<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1252"></head>' \
           "<body>\u20ac caf\u00e9</body></html>"
    message = parsed(succeeds(mht, mht.HtmlToMHT(html)))
    assert message.get_content_charset() == "windows-1252" and "\u20ac caf\u00e9" in message.get_content()
    utf16 = html.replace("windows-1252", "utf-16")
    message = parsed(succeeds(mht, mht.HtmlToMHT(utf16)))
    assert "charset=utf-8" in message.get_content() and "\u20ac caf\u00e9" in message.get_content()
    message = parsed(succeeds(mht, mht.HtmlToMHT("<html><head><title>t</title></head><body>\u00e9</body></html>")))
    assert "charset=utf-8" in message.get_content() and "No charset specified in HTML." in mht.LastErrorText


def test_an_email_conversion_leaves_prefer_scripts_as_it_was():
    mht = Mht()
    succeeds(mht, mht.HtmlToEML("<html><body><noscript>n</noscript><script>s()</script></body></html>"))
    assert mht.PreferMHTScripts is True


def test_saving_to_files(tmp_path):
    page = local_site(tmp_path)
    mht = Mht()
    fails(mht, mht.GetAndSaveMHT(str(page), str(tmp_path / "a?.mht")), "question mark")
    assert not list(tmp_path.glob("a*.mht"))
    assert succeeds(mht, mht.GetAndSaveMHT(str(page), str(tmp_path / "out.mht")))
    assert len(parts_of(parsed((tmp_path / "out.mht").read_text()))) == 3
    assert succeeds(mht, mht.HtmlToEMLFile("<html><body>x</body></html>", str(tmp_path / "out.eml")))
    assert parsed((tmp_path / "out.eml").read_text())["X-Unsent"] == "1"
    fails(mht, mht.GetAndSaveEML(str(tmp_path / "none.html"), str(tmp_path / "none.eml")))
    assert not (tmp_path / "none.eml").exists()


def test_zipping_adds_to_an_archive_and_spares_other_files(tmp_path):
    page = local_site(tmp_path)
    mht = Mht()
    target = tmp_path / "pages.zip"
    assert succeeds(mht, mht.GetAndZipMHT(str(page), "one.mht", str(target)))
    with zipfile.ZipFile(target, "a") as archive:
        archive.writestr("keep.txt", "kept")
    assert succeeds(mht, mht.GetAndZipEML(str(page), "two.eml", str(target)))
    with zipfile.ZipFile(target) as archive:
        assert sorted(archive.namelist()) == ["keep.txt", "one.mht", "two.eml"]
        assert len(parts_of(parsed(archive.read("two.eml").decode()))) == 3
        assert archive.read("keep.txt") == b"kept"
    before = target.read_bytes()
    fails(mht, mht.GetAndZipMHT(str(tmp_path / "none.html"), "x.mht", str(target)))
    assert target.read_bytes() == before
    not_zip = tmp_path / "notes.txt"
    not_zip.write_bytes(b"my notes")
    fails(mht, mht.GetAndZipMHT(str(page), "x.mht", str(not_zip)), "Failed to open or create Zip file")
    assert not_zip.read_bytes() == b"my notes"
    empty = tmp_path / "empty.zip"
    empty.write_bytes(b"")
    assert succeeds(mht, mht.GetAndZipMHT(str(page), "x.mht", str(empty)))
    fails(mht, mht.GetAndZipMHT(str(page), "x.mht", str(tmp_path / "a?.zip")), "question mark")


def test_style_backgrounds_are_rewritten_up_to_a_bound_and_left_alone_in_an_email():
    rules = "\n".join(f"p.c{n} {{ background-image: url(i{n}.gif) }}" for n in range(130))
    html = f"<html><head><style>{rules}</style></head><body></body></html>"
    mht = configured(Mht(), EmbedImages=False, BaseUrl="http://h/")
    text = html_of(parsed(succeeds(mht, mht.HtmlToMHT(html))))
    assert text.count("url(http://h/i") == 120 and "url(i129.gif)" in text and "url(i119.gif)" not in text
    eml = html_of(parsed(succeeds(mht, mht.HtmlToEML("<html><head><style>p { background-image:url(a.gif) }</style>"
                                                      "</head><body></body></html>"))))
    assert "background-image:url(a.gif)" in eml
