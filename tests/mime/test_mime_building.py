"""Building trees, views of their parts, and files."""
import base64

import pytest
from mime_support import as_peer_reads, leaves, loaded, text_part, written
from support import configured, noise, succeeds
from vantrel2 import Mime


def test_append_part_moves_the_whole_header_down_and_convert_keeps_it_on_top():
    appended, converted = text_part(Subject="s"), text_part(Subject="s")
    assert appended.AppendPart(text_part("é")) and converted.ConvertToMultipartAlt()
    assert [part["Subject"] for part in as_peer_reads(appended).walk()] == [None, "s", None]
    assert as_peer_reads(appended).get_payload(1).get_content() == "é"
    assert as_peer_reads(converted).keys() == ["Subject", "Content-Type"]
    assert converted.GetStructure("XML") == "<multipart-alternative>\r\n    <text-plain />\r\n</multipart-alternative>\r\n"
    assert not appended.AppendPart(None) and "MIME part is null." in appended.LastErrorText


def test_the_text_of_a_multipart():
    mime, inner = Mime(), Mime()
    mime.NewMultipartRelated()
    assert len(mime.Boundary) == 36
    inner.NewMessageRfc822(text_part())
    configured(mime, Boundary="b", UseMmDescription=True).AppendPart(inner)
    body = (
        "--b\r\nContent-Type: message/rfc822\r\n\r\n"
        "Content-Type: text/plain; format=flowed\r\nContent-Transfer-Encoding: 7bit\r\n\r\nHello\r\n--b--\r\n"
    )
    head = "Content-Type: multipart/related; boundary=b\r\n\r\n"
    assert mime.GetMime() == head + "This is a multi-part message in MIME format.\r\n\r\n" + body
    assert mime.GetEntireBody() == body


@pytest.mark.parametrize("boundary", ["", "b\r\nX-Injected: 1"])
def test_sub_parts_stay_apart_whatever_the_boundary(boundary):
    mime = configured(Mime(), ContentType="multipart/related", Boundary=boundary)
    assert mime.AppendPart(text_part("one")) and mime.AppendPart(text_part("two"))
    assert [part.get_content() for part in as_peer_reads(mime).iter_parts()] == ["one", "two"]


def test_bytes_under_a_text_type_are_not_converted():
    mime = loaded(b"Content-Type: text/plain; charset=iso-8859-1\r\n\r\n\xe9\0")
    assert written(mime).endswith(b"\r\n\xe9\0")
    mime.SetBodyFromBinary(memoryview(b"caf\xe9"))
    assert as_peer_reads(mime).get_content() == "caf\xe9"


def test_views_share_a_document_until_they_leave_it():
    mime = text_part("one")
    mime.AppendPart(text_part("two"))
    mime.AppendPart(mime)
    first, second, reloaded, last = (mime.GetPart(index) for index in (0, 1, 1, 2))
    second.SetBody("changed")
    reloaded.LoadMime("A: 1\r\n\r\nelsewhere")
    mime.RemovePart(0)
    assert [part.GetBodyDecoded() for part in leaves(mime)] == ["changed", "one", "two"]
    assert first.GetBodyDecoded() == "" and "no longer exists" in first.LastErrorText
    assert mime.GetPart(2) is None and mime.GetPart(-1) is None and not mime.LastMethodSuccess
    del mime
    assert last.NumParts == 2


@pytest.mark.parametrize(
    "name, data, content_type, charset, encoding",
    [
        ("a.txt", b"plain\r\n", "text/plain", "us-ascii", "7bit"),
        ("a.TXT", "Привет\n".encode(), "text/plain", "utf-8", "quoted-printable"),
        ("a.csv", b"caf\xe9 \x93\xc3\xa9", "text/csv", "iso-8859-1", "quoted-printable"),
        ("a.xml", b'<?xml version="1.0" encoding="KOI8-R"?><a>\xf0</a>', "text/xml", "koi8-r", "quoted-printable"),
        ("a.pdf", noise(500), "application/pdf", "", "base64"),
        ("a.wmv", noise(5), "video/x-ms-wmv", "", "base64"),
        ("none", b"", "application/octet-stream", "", "base64"),
    ],
    ids=range(7),
)
def test_files_go_in_and_come_out_unchanged(tmp_path, name, data, content_type, charset, encoding):
    (tmp_path / name).write_bytes(data)
    (tmp_path / "out").mkdir()
    mime = text_part()
    succeeds(mime, mime.AppendPartFromFile(str(tmp_path / name)))
    part = mime.GetPart(1)
    assert (part.ContentType, part.Charset, part.Encoding, part.Name) == (content_type, charset, encoding, name)
    assert as_peer_reads(mime).get_payload(1).get_payload(decode=True) == data
    for source in (mime, loaded(written(mime))):
        assert source.ExtractPartsToFiles(str(tmp_path / "out")).Count == 1
        assert (tmp_path / "out" / name).read_bytes() == data


def test_a_file_as_the_body(tmp_path):
    der = bytes.fromhex("3003020105")
    (tmp_path / "a.p7m").write_bytes(b"-----BEGIN PKCS7-----\n" + base64.b64encode(der) + b"\n-----END PKCS7-----\n")
    mime = Mime()
    assert mime.SetBodyFromFile(str(tmp_path / "a.p7m")) and not mime.SetBodyFromFile(str(tmp_path / "missing"))
    assert (mime.Filename, mime.Name, mime.AsnBodyToXml()) == ("a.p7m", "", "<sequence><int>05</int></sequence>")
    assert mime.SaveMime(str(tmp_path / "m")) and mime.SaveXml(str(tmp_path / "x"))
    for load, name in ((Mime.LoadMimeFile, "m"), (Mime.LoadXmlFile, "x")):
        again = Mime()
        assert load(again, str(tmp_path / name)) and again.SaveBody(str(tmp_path / "body"))
        assert (tmp_path / "body").read_bytes() == der


def test_extraction_stays_in_the_folder_and_lists_what_it_wrote(tmp_path):
    folder = tmp_path / "a" / "b"
    (folder / "taken").mkdir(parents=True)
    mime = Mime()
    mime.NewMultipartMixed()
    for name in ("../../up.txt", "C:\\dir\\win.txt", "taken", "..", "dir/"):
        mime.AppendPart(configured(text_part(), Filename=name))
    paths = mime.ExtractPartsToFiles(str(folder))
    expected = [folder / name for name in ("up.txt", "win.txt", "part_3.dat", "part_4.dat")]
    assert [paths.GetString(i) for i in range(paths.Count)] == [str(path) for path in expected]
    assert {path for path in tmp_path.rglob("*") if path.is_file()} == set(expected)


def test_setting_and_encoding_bodies():
    mime = configured(Mime(), Charset="iso-8859-1")
    mime.SetBodyFromHtml("é")
    assert (mime.Encoding, mime.GetBodyEncoded(), written(mime)[-1:]) == ("8bit", "é", b"\xe9")
    mime.Convert8Bit()
    assert (mime.Encoding, mime.GetBodyEncoded()) == ("quoted-printable", "=E9")
    mime.SetBodyFromEncoded("base64", base64.b64encode(b"a \xe8=c&").decode())
    mime.UrlEncodeBody("iso-8859-1")
    assert mime.GetBodyDecoded() == "a+%E8=c&"

    mime = Mime()
    mime.SetBodyFromEncoded("BASE64", base64.b64encode(noise(100)).decode())
    mime.Encoding = "binary"
    mime.Convert8Bit()
    assert mime.IsApplicationData() and mime.GetBodyEncoded().encode() == base64.encodebytes(noise(100)).replace(b"\n", b"\r\n")
