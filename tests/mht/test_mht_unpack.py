"""Archives written by Python's e-mail package, and by us, unpacked into an HTML file and a folder of parts."""
import re
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from pathlib import Path

import pytest

from mht_tools import GIF, JPEG, PNG, site
from support import configured, fails, files_in, succeeds
from vantrel2 import Mht


def archive(html, *parts, location="http://h/dir/page.html", root="related"):
    """A multipart/related web archive; each part is (bytes, subtype, headers)."""
    message = MIMEMultipart(root)
    page = MIMEText(html, "html", "utf-8")
    if location:
        page["Content-Location"] = location
    message.attach(page)
    for content, subtype, headers in parts:
        part = MIMEImage(content, subtype) if subtype else MIMEApplication(content)
        for name, value in headers.items():
            if name == "name":
                part.set_param("name", value)
            else:
                part[name] = value
        message.attach(part)
    return message.as_string()


def unpack(tmp_path, text, parts_dir="parts", **settings):
    mht = configured(Mht(), **settings)
    result = mht.UnpackMHTString(text, str(tmp_path / "out"), "page.html", parts_dir)
    return mht, result, files_in(tmp_path / "out")


def referenced(files, html_name="page.html"):
    """What each src in the unpacked HTML names, as bytes of the file it points at."""
    html = files[html_name].decode()
    return {reference: files.get(reference) for reference in re.findall(r'src="([^"]*)"', html)}


def test_references_by_location_and_by_cid_point_at_the_files_written(tmp_path):
    html = ('<html><head><title>t</title></head><body><img src="http://h/dir/a.gif"><img src="img/b.png">'
            '<img src="cid:c1"><img src="CID:c1"><img src="cid:c12"></body></html>')
    text = archive(html, (GIF, "gif", {"Content-Location": "http://h/dir/a.gif"}),
                   (PNG, "png", {"Content-Location": "http://h/dir/img/b.png"}),
                   (JPEG, "jpeg", {"Content-ID": "<c1>"}))
    mht, result, files = unpack(tmp_path, text)
    assert succeeds(mht, result)
    assert files["parts/a.gif"] == GIF and files["parts/b.png"] == PNG
    refs = referenced(files)
    assert refs["parts/a.gif"] == GIF and refs["parts/b.png"] == PNG
    [jpeg] = [name for name in files if files[name] == JPEG]
    assert re.findall(r'src="([^"]*)"', files["page.html"].decode()).count(jpeg) == 2
    assert "cid:c12" in refs


def test_two_parts_of_one_name_get_two_files(tmp_path):
    html = '<html><body><img src="http://h/a/a.gif"><img src="http://h/b/a.gif"><img src="http://h/c/a"><img src="http://h/d/a"></body></html>'
    text = archive(html, (GIF, "gif", {"Content-Location": "http://h/a/a.gif"}),
                   (PNG, "png", {"Content-Location": "http://h/b/a.gif"}),
                   (b"one", None, {"Content-Location": "http://h/c/a"}),
                   (b"two", None, {"Content-Location": "http://h/d/a"}))
    mht, result, files = unpack(tmp_path, text)
    assert succeeds(mht, result)
    assert files["parts/a.gif"] == GIF and files["parts/a_1.gif"] == PNG
    assert sorted(files[name] for name in ("parts/a", "parts/a_2")) == [b"one", b"two"]
    assert referenced(files)["parts/a_1.gif"] == PNG


def test_parts_without_any_name_get_generated_ones(tmp_path):
    text = archive("<html><body>x</body></html>", (PNG, "png", {}), (b"data", None, {}))
    mht, result, files = unpack(tmp_path, text)
    assert succeeds(mht, result)
    names = {re.sub(r"\d+", "N", Path(name).name) for name in files if name.startswith("parts/")}
    assert names == {"vnContent_N.png", "vnContent_N.octet-stream"}


@pytest.mark.parametrize("headers", [
    {"Content-Location": "../../evil.gif"},
    {"Content-Location": "http://h/..%2F..%2Fevil.gif"},
    {"name": "..\\..\\evil.gif"},
    {"name": "/tmp/evil.gif"},
    {"name": ".."},
    {"Content-Disposition": 'inline; filename="../../evil.gif"'},
])
def test_hostile_names_stay_inside_the_folder(tmp_path, headers):
    text = archive('<html><body><img src="x"></body></html>', (GIF, "gif", headers))
    mht, result, files = unpack(tmp_path, text)
    outside = [path for path in tmp_path.rglob("*") if path.is_file() and "out" not in path.parts]
    assert outside == [] and not Path("/tmp/evil.gif").exists()
    assert all(not name.startswith("..") for name in files)


@pytest.mark.parametrize("location, written", [
    ("images/a.gif", "images/a.gif"),
    ("/images/b.gif?x=1#y", "images/b.gif"),
    ("../../evil.gif", None),
    ("images/../../evil.gif", None),
    ("http://h/a.gif", None),
    ("file:///etc/evil.gif", None),
])
def test_the_direct_mode_writes_parts_under_their_locations(tmp_path, location, written):
    html = '<html><body><img src="images/a.gif"></body></html>'
    text = archive(html, (GIF, "gif", {"Content-Location": location}), (PNG, "png", {"Content-Location": "ok.png"}))
    mht, result, files = unpack(tmp_path, text, UnpackDirect=True)
    assert files["ok.png"] == PNG and files["page.html"].replace(b"\r\n", b"\n") == html.encode()
    if written:
        assert succeeds(mht, result) and files[written] == GIF
    else:
        assert not result and GIF not in files.values()
        assert not (tmp_path / "evil.gif").exists() and not (tmp_path.parent / "evil.gif").exists()


def test_a_folder_that_cannot_be_made_for_a_part_ends_the_run(tmp_path):
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "blocker").write_bytes(b"a file")
    text = archive('<html><body><img src="ok.png"></body></html>',
                   (GIF, "gif", {"Content-Location": "blocker/a.gif"}), (PNG, "png", {"Content-Location": "ok.png"}))
    mht, result, files = unpack(tmp_path, text, UnpackDirect=True)
    assert not result and files == {"blocker": b"a file"}


def test_absolute_references_when_asked(tmp_path):
    text = archive('<html><body><img src="http://h/dir/a.gif"></body></html>',
                   (GIF, "gif", {"Content-Location": "http://h/dir/a.gif"}))
    mht, result, files = unpack(tmp_path, text, UnpackUseRelPaths=False)
    assert succeeds(mht, result)
    [reference] = re.findall(r'src="([^"]*)"', files["page.html"].decode())
    assert reference == "file://" + str(tmp_path / "out" / "parts" / "a.gif")
    assert Path(reference[7:]).read_bytes() == GIF


def test_a_mixed_message_unpacks_its_related_part_only(tmp_path):
    outer = MIMEMultipart("mixed")
    related = MIMEMultipart("related")
    related.attach(MIMEText('<html><body><img src="cid:i"></body></html>', "html"))
    image = MIMEImage(GIF, "gif")
    image["Content-ID"] = "<i>"
    related.attach(image)
    outer.attach(related)
    outer.attach(MIMEApplication(b"attached", Name="report.bin"))
    mht, result, files = unpack(tmp_path, outer.as_string())
    assert succeeds(mht, result)
    assert b"attached" not in files.values() and referenced(files) == {next(n for n in files if files[n] == GIF): GIF}


def test_defaults_and_refusals(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    text = archive('<html><body><img src="cid:i"></body></html>', (GIF, "gif", {"Content-ID": "<i>"}))
    mht = Mht()
    assert succeeds(mht, mht.UnpackMHTString(text, "", "p.html", ""))
    assert (tmp_path / "html_parts").is_dir() and (tmp_path / "p.html").exists()
    fails(mht, mht.UnpackMHTString("", "x", "p.html", ""), "MHT String is empty")
    fails(mht, mht.UnpackMHTString(text, "x", "", ""), "HTML filename parameter is empty.")
    fails(mht, mht.UnpackMHT("", "x", "p.html", ""), "MHT path parameter is empty.")
    fails(mht, mht.UnpackMHT(str(tmp_path / "none.mht"), "x", "p.html", ""))
    assert not (tmp_path / "x").exists()
    # A first argument this long is the text itself.
    assert len(text) > 512 and succeeds(mht, mht.UnpackMHT(text, "long", "p.html", "files"))
    assert (tmp_path / "long" / "files").is_dir()
    (tmp_path / "a.mht").write_text(text)
    assert succeeds(mht, mht.UnpackMHT(str(tmp_path / "a.mht"), "fromfile", "p.html", "files"))
    assert list((tmp_path / "fromfile" / "files").iterdir())[0].read_bytes() == GIF


def test_an_html_only_archive_is_written_with_crlf(tmp_path):
    mht, result, files = unpack(tmp_path, archive("<html>\n<body>x</body>\n</html>"))
    assert succeeds(mht, result) and files["page.html"].count(b"\r\n") == 2


def test_our_own_archive_unpacks_to_the_bytes_served(tmp_path):
    page = b'<html><head><title>t</title></head><body><img src="a.gif"><img src="p/b.png"></body></html>'
    with site({"/d/page.html": page, "/d/a.gif": GIF, "/d/p/b.png": PNG}) as served:
        for use_cids in (False, True):
            mht = configured(Mht(), UseCids=use_cids)
            text = succeeds(mht, mht.GetMHT(served.url("/d/page.html")))
            folder = tmp_path / str(use_cids)
            assert succeeds(mht, mht.UnpackMHTString(text, str(folder), "page.html", "parts"))
            files = files_in(folder)
            assert referenced(files) == {"parts/a.gif": GIF, "parts/b.png": PNG}


def test_a_path_with_a_space_is_quoted_once(tmp_path):
    html = '<html><body><img src="cid:p1"><img src=cid:p1><img src="cid:p12"></body></html>'
    text = archive(html, (GIF, "gif", {"Content-ID": "<p1>", "name": "a b.gif"}))
    mht, result, files = unpack(tmp_path, text, parts_dir="my parts")
    assert succeeds(mht, result)
    page = files["page.html"].decode()
    assert page.count('src="my parts/a b.gif"') == 2 and 'src="cid:p12"' in page
    assert files["my parts/a b.gif"] == GIF


def test_many_parts_each_referenced(tmp_path):
    count = 3000
    html = "<html><body>" + "".join(f'<img src="http://h/i/{n}.png"><img src="cid:c{n}">' for n in range(count))
    parts = [(PNG + str(n).encode(), "png", {"Content-Location": f"http://h/i/{n}.png"}) for n in range(count)]
    parts += [(GIF + str(n).encode(), "gif", {"Content-ID": f"<c{n}>"}) for n in range(count)]
    mht, result, files = unpack(tmp_path, archive(html + "</body></html>", *parts))
    assert succeeds(mht, result)
    refs = re.findall(r'src="([^"]*)"', files["page.html"].decode())
    assert len(refs) == 2 * count
    assert [files[ref] for ref in refs[:4]] == [PNG + b"0", GIF + b"0", PNG + b"1", GIF + b"1"]
    assert files[refs[-2]] == PNG + str(count - 1).encode() and files[refs[-1]] == GIF + str(count - 1).encode()
