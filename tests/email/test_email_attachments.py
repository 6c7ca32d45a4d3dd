"""Attachments: added, read, renamed and dropped, judged by Python's email package."""
import pytest
from email_support import as_peer_reads, attachment, loaded, peer_message, written
from support import bin_data, fails, noise, succeeds
from vantrel2 import BinData, Email


def peer_attachments(mail):
    return [(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
            for part in as_peer_reads(mail).iter_attachments()]


def test_each_way_of_adding_an_attachment(tmp_path):
    (tmp_path / "x.pdf").write_bytes(b"%PDF-1.4")
    mail = Email()
    mail.Body = "see attached"
    assert succeeds(mail, mail.AddFileAttachment(str(tmp_path / "x.pdf"))) == "application/pdf"
    assert mail.AddFileAttachment2(str(tmp_path / "x.pdf"), "TEXT")
    assert mail.AddStringAttachment("a.txt", "abc") and mail.AddStringAttachment2("b.txt", "abc", "utf-8")
    assert mail.AddStringAttachment2("c.txt", "abc", "no-bom-utf-8")
    assert mail.AddDataAttachment("", memoryview(b"\x00")) and mail.AddDataAttachment("C:\\dir\\report.pdf", memoryview(b"r"))
    assert mail.AddAttachmentBd("d.bin", bin_data(b"bd"), "")
    assert peer_attachments(mail) == [
        ("x.pdf", "application/pdf", b"%PDF-1.4"), ("x.pdf", "text/plain", b"%PDF-1.4"),
        ("a.txt", "text/plain", b"abc"), ("b.txt", "text/plain", b"\xef\xbb\xbfabc"), ("c.txt", "text/plain", b"abc"),
        ("attach.dat", "application/octet-stream", b"\x00"), ("report.pdf", "application/pdf", b"r"),
        ("d.bin", "application/octet-stream", b"bd")]
    assert as_peer_reads(mail).get_body(("plain",)).get_content() == "see attached"
    fails(mail, mail.AddFileAttachment(str(tmp_path / "missing.pdf")), "Failed to add file attachment")


@pytest.mark.parametrize("extension, media_type", [
    ("acx", "application/octet-stream"), ("ins", "application/x-internet-signup"),
    ("isp", "application/x-internet-signup"), ("sit", "application/x-stuffit")])
def test_the_types_of_extensions_that_the_registries_lack_or_hold(extension, media_type):
    mail = Email()
    assert mail.AddDataAttachment("f." + extension, memoryview(b"x"))
    assert mail.GetAttachmentContentType(0) == media_type


def test_reading_attachments_of_a_peer_message():
    message = peer_message("body")
    big = noise(200000, seed=3)
    message.add_attachment(big, maintype="image", subtype="png", filename="pic.png", cid="<part1.abc>")
    message.add_attachment("línea\n".encode("cp1252"), maintype="text", subtype="plain", filename="l.txt")
    mail = loaded(message)
    assert mail.NumAttachments == 2 and attachment(mail, 0) == big
    assert (mail.GetAttachmentSize(0), mail.GetAttachmentSize(99)) == (len(big), -1)
    assert "Attachment index out of range." in mail.LastErrorText
    assert mail.GetAttachmentContentID(0) == "part1.abc" and mail.GetAttachmentContentType(0) == "image/png"
    assert mail.GetAttachmentAttr(0, "content-type", "NAME") in ("pic.png", "")
    assert mail.GetAttachmentAttr(0, "Content-Disposition", "filename") == "pic.png"
    assert mail.GetAttachmentString(1, "windows-1252") == "línea\n"
    assert mail.GetAttachmentStringCrLf(1, "windows-1252") == "línea\r\n"
    data = BinData()
    assert mail.GetAttachmentBd(0, data) and bytes(data.GetBinary()) == big


def test_attachment_text_is_read_by_its_byte_order_mark_first():
    mail = Email()
    mail.AddDataAttachment("u.txt", memoryview("\ufeffé".encode("utf-16-le")))
    mail.AddDataAttachment("v.txt", memoryview(b"a" * 40))
    assert mail.GetAttachmentString(0, "windows-1252") == "é"
    assert mail.GetAttachmentString(1, "utf-16") == "a" * 40
    assert "unlikely to be utf-16" in mail.LastErrorText


def test_dropping_one_attachment_drops_the_one_the_getters_number():
    mime = (b"Content-Type: multipart/mixed; boundary=o\r\n\r\n"
            b"--o\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
            b"--a\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
            b"--a\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=inner.pdf\r\n\r\nI\r\n"
            b"--a--\r\n"
            b"--o\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=outer.pdf\r\n\r\nO\r\n"
            b"--o--\r\n")
    mail = loaded(mime)
    names = [mail.GetAttachmentFilename(i) for i in range(mail.NumAttachments)]
    assert mail.DropSingleAttachment(names.index("outer.pdf"))
    assert [mail.GetAttachmentFilename(i) for i in range(mail.NumAttachments)] == [n for n in names if n != "outer.pdf"]
    fails(mail, mail.DropSingleAttachment(5), "No attachment at the given index.")


def test_changing_attachments():
    mail = Email()
    mail.AddStringAttachment("a.txt", "é")
    mail.AddDataAttachment("dir/b.png", memoryview(b"png"))
    assert mail.SetAttachmentFilename(0, "renamed.txt") and mail.SetAttachmentDisposition(1, "inline")
    assert mail.SetAttachmentCharset(0, "iso-8859-1")
    mail.AddAttachmentHeader(0, "X-Note", "n\r\nX-Bad: 1")
    peer = list(as_peer_reads(mail).walk())[1:]
    assert peer[0].get_filename() == "renamed.txt" and peer[0]["X-Note"] == "nX-Bad: 1"
    assert peer[0].get_content_charset() == "iso-8859-1"
    assert peer[1].get_content_disposition() == "inline" and peer[1].get_filename() == "b.png"
    mail.DropAttachments()
    assert mail.NumAttachments == 0 and not as_peer_reads(mail).is_multipart() or mail.NumAttachments == 0


def test_remove_attachment_paths():
    mime = (b"Content-Type: multipart/mixed; boundary=o\r\n\r\n"
            + b"".join(b"--o\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"%s\"\r\n\r\nx\r\n" % n
                       for n in (b"C:\\tmp\\a.txt", b"dir/b.txt", b"c.txt"))
            + b"--o--\r\n")
    mail = loaded(mime)
    mail.RemoveAttachmentPaths()
    assert [mail.GetAttachmentFilename(i) for i in range(3)] == ["a.txt", "b.txt", "c.txt"]


def test_a_uuencoded_attachment_is_decoded_on_reading():
    uu = b"begin 644 u.bin\r\n#86)C\r\n`\r\nend\r\n"
    mime = (b"Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
            b"--o\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: uuencode\r\n"
            b"Content-Disposition: attachment; filename=u.bin\r\n\r\n" + uu + b"--o--\r\n")
    mail = loaded(mime)
    assert attachment(mail, 0) == b"abc"


@pytest.mark.parametrize("type_name, disposition_name, reported, peer_reads", [
    ('"type.pdf"', '"  two  blanks .pdf "', "  two  blanks .pdf ", "two  blanks .pdf"),
    ('"type.pdf"', "unquoted with blanks.pdf", "unquoted with blanks.pdf", "unquoted with blanks.pdf"),
    # An empty file name gives way to the name; the peer reads the empty one.
    ('"type.pdf"', '""', "type.pdf", ""),
    ('"  type  name.pdf"', None, "type  name.pdf", "type  name.pdf"),
])
def test_the_preferred_file_name_is_reported_alike_before_and_after_a_save(type_name, disposition_name, reported,
                                                                           peer_reads):
    disposition = "attachment" + (f"; filename={disposition_name}" if disposition_name else "")
    mail = loaded(("From: a@example.com\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                   f"--b\r\nContent-Type: application/pdf; name={type_name}\r\nContent-Disposition: {disposition}\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n").encode())
    assert mail.GetAttachmentFilename(0) == reported
    assert loaded(written(mail)).GetAttachmentFilename(0) == reported
    [part] = as_peer_reads(mail).iter_attachments()
    assert part.get_filename() == peer_reads, "the peer strips blanks at the ends"
