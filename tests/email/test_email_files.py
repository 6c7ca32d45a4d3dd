"""Related items, and attachments saved to folders, zipped and unzipped; zipfile judges the archives."""
import io
import os
import zipfile

import pytest
from email_support import as_peer_reads, attachment, loaded
from support import bin_data, fails, files_in, succeeds
from vantrel2 import Email


def html_mail():
    mail = Email()
    mail.AddPlainTextAlternativeBody("plain")
    mail.AddHtmlAlternativeBody('<html><body><img src="cid:x"></body></html>')
    return mail


def test_related_items_sit_beside_the_html_in_a_related_part():
    mail = html_mail()
    cid = succeeds(mail, mail.AddRelatedString("style.css", "body{}", "utf-8"))
    assert cid.startswith("CID-") and "<" not in cid and mail.GetRelatedContentID(0) == cid
    mail.AddRelatedString2("img/logo.png", "png", "no-bom-utf-8")
    assert mail.AddRelatedBd2(bin_data(b"\x89PNG"), "pic.png")
    assert mail.NumRelatedItems == 3
    assert bytes(mail.GetRelatedData(0)) == b"\xef\xbb\xbfbody{}" and bytes(mail.GetRelatedData(1)) == b"png"
    assert (mail.GetRelatedContentType(1), mail.GetRelatedContentLocation(1)) == ("image/png", "img/logo.png")
    assert mail.GetRelatedContentID(1) == "" and mail.GetRelatedAttr(0, "Content-Type", "name") == "style.css"

    peer = as_peer_reads(mail)
    related = next(part for part in peer.walk() if part.get_content_type() == "multipart/related")
    kinds = [part.get_content_type() for part in related.iter_parts()]
    assert kinds == ["text/html", "text/css", "image/png", "image/png"]
    assert list(related.iter_parts())[1]["Content-ID"] == "<" + cid + ">"
    assert peer.get_body(("plain",)).get_content() == "plain"

    mail.DropRelatedItem(7)
    mail.DropRelatedItem(0)
    assert mail.NumRelatedItems == 2
    mail.DropRelatedItems()
    assert mail.NumRelatedItems == 0 and mail.HasHtmlBody()


def test_related_text_read_back_in_a_charset():
    mail = html_mail()
    mail.AddRelatedData2(memoryview("é\nb\r\n".encode("latin-1")), "t.txt")
    assert mail.GetRelatedString(0, "iso-8859-1") == "é\nb\r\n"
    assert mail.GetRelatedStringCrLf(0, "iso-8859-1") == "é\r\nb\r\n"


def test_a_related_file_and_a_missing_one(tmp_path):
    (tmp_path / "a.gif").write_bytes(b"GIF89a")
    mail = html_mail()
    assert succeeds(mail, mail.AddRelatedFile(str(tmp_path / "a.gif"))).startswith("CID-")
    assert mail.AddRelatedFile2(str(tmp_path / "a.gif"), "images/a.gif")
    assert [mail.GetRelatedFilename(i) for i in range(2)] == ["a.gif", "images/a.gif"]
    fails(mail, mail.AddRelatedFile(str(tmp_path / "none.gif")), "File does not exist, or cannot open file.")


def test_a_url_name_gives_way_to_the_name_attribute(tmp_path):
    mail = loaded(b"Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                  b"--o\r\nContent-Type: application/pdf; name=a.pdf\r\n"
                  b"Content-Disposition: attachment; filename=\"https://example.com/b.pdf\"\r\n\r\ndata\r\n--o--\r\n")
    assert mail.SaveAttachedFile(0, str(tmp_path)) and list(files_in(tmp_path)) == ["a.pdf"]


@pytest.mark.parametrize("name, saved_as", [
    ("a|b?.txt", "a_b.txt"), ("../../etc/x.txt", "x.txt"), ("C:\\temp\\x.txt", "x.txt"), ("C:x.txt", "C_x.txt"),
])
def test_saved_attachments_stay_in_the_folder_under_clean_names(tmp_path, name, saved_as):
    mail = Email()
    mail.AddDataAttachment("placeholder", memoryview(b"data"))
    mail.SetAttachmentFilename(0, name)
    assert mail.SaveAttachedFile(0, str(tmp_path / "out"))
    assert files_in(tmp_path) == {"out/" + saved_as: b"data"}
    assert mail.GetAttachmentFilename(0) == saved_as


@pytest.mark.parametrize("name", ["..", ".", "https://example.com/b.pdf"])
def test_a_name_that_names_no_file_gets_a_generated_one(tmp_path, name):
    mail = loaded(b"Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                  b"--o\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"%s\"\r\n\r\n"
                  b"data\r\n--o--\r\n" % name.encode())
    assert mail.SaveAttachedFile(0, str(tmp_path))
    [saved] = files_in(tmp_path)
    assert saved.startswith("attachment_") and saved.endswith(".dat") and len(saved) == len("attachment_XXXX.dat")


def test_without_overwriting_a_taken_name_gets_a_unique_variant(tmp_path):
    mail = Email()
    mail.AddDataAttachment("report.pdf", memoryview(b"new"))
    mail.OverwriteExisting = False
    (tmp_path / "report.pdf").write_bytes(b"new")
    assert mail.SaveAttachedFile(0, str(tmp_path)) and files_in(tmp_path) == {"report.pdf": b"new"}
    (tmp_path / "report.pdf").write_bytes(b"old")
    assert mail.SaveAttachedFile(0, str(tmp_path))
    files = files_in(tmp_path)
    [variant] = [name for name in files if name != "report.pdf"]
    assert files["report.pdf"] == b"old" and files[variant] == b"new"
    assert variant.startswith("report_") and mail.GetAttachmentFilename(0) == variant
    mail.OverwriteExisting = True
    assert mail.SaveAllAttachments(str(tmp_path)) and files_in(tmp_path)[variant] == b"new"


def test_save_all_into_the_current_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    mail = Email()
    assert mail.SaveAllAttachments(".") and "No attachments to save." in mail.LastErrorText
    mail.AddStringAttachment("one.txt", "1")
    mail.AddStringAttachment("two.txt", "2")
    assert mail.SaveAllAttachments("./")
    assert files_in(tmp_path) == {"one.txt": b"1", "two.txt": b"2"}


def test_a_related_item_saved_under_a_clean_name(tmp_path):
    mail = html_mail()
    mail.AddRelatedData2(memoryview(b"x"), "C:\\dir\\pic.png")
    mail.AddRelatedData2(memoryview(b"y"), "..")
    assert mail.SaveRelatedItem(0, str(tmp_path)) and mail.SaveRelatedItem(1, str(tmp_path))
    assert files_in(tmp_path) == {"pic.png": b"x", "relatedItem1": b"y"}


def test_zip_and_unzip_attachments_agree_with_zipfile():
    mail = Email()
    mail.Body = "body"
    mail.AddDataAttachment("a.bin", memoryview(b"\x00" * 1000))
    mail.AddStringAttachment("b.txt", "bee")
    assert mail.ZipAttachments("")
    assert mail.NumAttachments == 1 and mail.GetAttachmentFilename(0) == "attach.zip"
    with zipfile.ZipFile(io.BytesIO(attachment(mail, 0))) as archive:
        assert {name: archive.read(name) for name in archive.namelist()} == {"a.bin": b"\x00" * 1000, "b.txt": b"bee"}

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("docs/", b"")
        archive.writestr("docs/a.txt", b"alpha")
        archive.writestr("empty.txt", b"")
        archive.writestr("inner.zip", b"PK\x05\x06" + b"\x00" * 18)
    other = Email()
    other.AddDataAttachment("FILES.ZIP ", memoryview(buffer.getvalue()))
    assert other.UnzipAttachments()
    assert [other.GetAttachmentFilename(i) for i in range(other.NumAttachments)] == ["a.txt", "inner.zip"]
    assert attachment(other, 0) == b"alpha"


def test_an_unreadable_zip_attachment_is_kept():
    mail = Email()
    mail.AddDataAttachment("broken.zip", memoryview(b"not a zip"))
    assert not mail.UnzipAttachments()
    assert mail.NumAttachments == 1 and attachment(mail, 0) == b"not a zip"
