"""Reading messages that Python's email package wrote, and writing them back for it to read."""
import email
import email.policy
from email.message import EmailMessage

import pytest
from email_support import as_peer_reads, attachment, loaded, peer_message, written
from support import fails, noise, succeeds
from vantrel2 import BinData, Email, StringBuilder

TEXTS = [
    ("utf-8", "Grüße, Ζεύς and 日本"),
    ("iso-8859-1", "Déjà vu, señor"),
    ("windows-1251", "Привет, мир"),
    ("shift_jis", "こんにちは世界"),
]


@pytest.mark.parametrize("charset, text", TEXTS)
@pytest.mark.parametrize("line_end", [b"\r\n", b"\n"])
def test_text_bodies_and_subjects_in_each_charset_come_back_as_unicode(charset, text, line_end):
    message = peer_message(text + "\n", subject=text, charset=charset, To="Zoë <zoe@example.com>, bob@example.org")
    mime = message.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", line_end)
    mail = loaded(mime)
    assert mail.Subject == text and mail.GetPlainTextBody() == text + "\r\n"
    assert (mail.NumTo, mail.GetToName(0), mail.GetToAddr(1)) == (2, "Zoë", "bob@example.org")
    assert (mail.FromName, mail.FromAddress) == ("Ann Example", "ann@example.com")

    again = as_peer_reads(mail)
    assert again["Subject"] == text and again.get_content() == text + "\r\n"
    assert [address.display_name for address in again["To"].addresses] == ["Zoë", ""]


def test_a_multipart_message_keeps_its_structure_names_and_bytes():
    message = peer_message("plain")
    message.add_alternative("<p>html</p>", subtype="html")
    binary = noise(70000)
    message.add_attachment(binary, maintype="application", subtype="octet-stream", filename="data.bin")
    message.add_attachment("é\n".encode("latin-1"), maintype="text", subtype="plain", filename="rapport é.txt")
    mail = loaded(message)

    assert (mail.NumAttachments, mail.NumAlternatives) == (2, 2)
    assert [mail.GetAttachmentFilename(i) for i in range(2)] == ["data.bin", "rapport é.txt"]
    assert attachment(mail, 0) == binary and attachment(mail, 1) == "é\n".encode("latin-1")
    assert mail.GetHtmlBody() == "<p>html</p>\r\n" and mail.Body == "<p>html</p>\r\n"

    again = as_peer_reads(mail)
    assert [part.get_content_type() for part in again.walk()] == [
        "multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream",
        "text/plain"]
    names = [part.get_filename() for part in again.iter_attachments()]
    assert names == ["data.bin", "rapport é.txt"]
    assert [part.get_payload(decode=True) for part in again.iter_attachments()] == [binary, "é\n".encode("latin-1")]


def test_each_way_of_loading_gives_the_same_message():
    mime = peer_message("Déjà", charset="iso-8859-1").as_bytes()
    text = mime.decode("latin-1")
    builder, data = StringBuilder(), BinData()
    builder.Append(text)
    data.LoadBinary(memoryview(mime))
    mails = [Email() for _ in range(5)]
    results = [
        mails[0].SetFromMimeBytes(memoryview(mime)), mails[1].SetFromMimeBytes2(memoryview(mime), "iso-8859-1"),
        mails[2].SetFromMimeBd(data), mails[3].SetFromMimeSb(builder), mails[4].LoadEml(text)]
    assert all(results)
    assert {mail.GetPlainTextBody() for mail in mails} == {"Déjà\r\n"}


def test_eml_files_in_utf8_and_utf16_are_read_alike_and_saving_keeps_the_file_fields(tmp_path):
    mime = peer_message("Grüße", X_Unsent="1").as_bytes()
    (tmp_path / "a.eml").write_bytes(mime)
    (tmp_path / "b.eml").write_bytes(b"\xff\xfe" + mime.decode().encode("utf-16-le"))
    first, second = Email(), Email()
    assert first.LoadEml(str(tmp_path / "a.eml")) and second.LoadEml(str(tmp_path / "b.eml"))
    assert first.GetPlainTextBody() == second.GetPlainTextBody() == "Grüße\r\n"

    assert first.SaveEml(str(tmp_path / "out.eml"))
    saved = email.message_from_bytes((tmp_path / "out.eml").read_bytes(), policy=email.policy.default)
    assert saved["X-Unsent"] == "1" and first.GetHeaderField("X-Unsent") == ""
    assert saved.get_content() == "Grüße\r\n"
    assert not first.LoadEml(str(tmp_path / "missing.eml")) and first.GetPlainTextBody() == "Grüße\r\n"


def test_the_bounce_address_is_written_by_get_mime_but_not_by_get_mime_binary():
    mail = loaded(peer_message())
    mail.BounceAddress = "bounces@example.com"
    assert "VNX-Bounce-Address: bounces@example.com" in mail.GetMime()
    assert b"VNX-Bounce-Address" not in written(mail) and mail.BounceAddress == "bounces@example.com"


def test_get_mime_and_get_mime_binary_both_carry_the_charset():
    mail = Email()
    mail.Charset = "iso-8859-1"
    mail.Body = "Café"
    as_text = email.message_from_string(mail.GetMime(), policy=email.policy.default)
    assert as_text.get_content() == as_peer_reads(mail).get_content() == "Café"
    assert as_text.get_content_charset() == "iso-8859-1"


def test_a_new_email_has_the_default_fields_in_order():
    mail = Email()
    names = [mail.GetHeaderFieldName(i) for i in range(mail.NumHeaderFields)]
    assert names == ["MIME-Version", "Date", "Message-ID", "Content-Type", "Content-Transfer-Encoding", "X-Priority"]
    message_id = mail.GetHeaderField("Message-ID")
    assert message_id.startswith("<") and len(message_id.split("@")[0]) == 41


@pytest.mark.parametrize("mime", [
    b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nnever closed",
    b"Content-Type: multipart/mixed; boundary=b\r\n\r\n" + b"--b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" * 3000,
    b"Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!not base64 at all===\r\n",
    b"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=ZZ=\r\n=4",
    b"\x00\xff" * 1000,
])
def test_hostile_messages_load_without_harm(mime):
    mail = Email()
    mail.SetFromMimeBytes(memoryview(mime))
    mail.GetMime()
    assert mail.NumAttachments >= 0


def test_deep_nesting_ends_in_a_leaf_body():
    depth = 10000
    mime = b"".join(b"Content-Type: multipart/mixed; boundary=b%d\r\n\r\n--b%d\r\n" % (i, i) for i in range(depth))
    mime += b"Content-Type: text/plain\r\n\r\ninnermost\r\n"
    mail = Email()
    assert mail.SetFromMimeBytes(memoryview(mime))
    assert mail.GetMime()


def test_a_failed_load_leaves_the_previous_message():
    mail = loaded(peer_message("kept"))
    fails(mail, mail.LoadEml("/nonexistent/folder/x.eml"))
    assert mail.GetPlainTextBody() == "kept\r\n"


def test_an_8bit_body_under_us_ascii_goes_out_as_utf8():
    mail = Email()
    mail.Charset = "us-ascii"
    mail.Body = "plain"
    mail.Body = "naïve"
    peer = as_peer_reads(mail)
    assert peer.get_content() == "naïve" and peer.get_content_charset() == "utf-8"
    # 8-bit bytes cannot travel as "7bit", and the text form of the message must keep them.
    assert peer["Content-Transfer-Encoding"] == "quoted-printable"
    assert loaded(mail.GetMime()).Body == "naïve"


def test_an_attachment_that_holds_uuencoded_lines_keeps_its_content():
    content = b"notes\r\nbegin 644 x.bin\r\n#86)C\r\n`\r\nend\r\n"
    message = peer_message("body")
    message.add_attachment(content, maintype="text", subtype="plain", filename="notes.txt")
    mail = loaded(message)
    assert mail.NumAttachments == 1 and attachment(mail, 0) == content


def test_the_xml_form_keeps_a_body_with_nul_bytes_and_the_bcc_list():
    mail = loaded(b"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: 8bit\r\n\r\na\x00b")
    mail.AddTo("Zoë", "zoe@example.com")
    mail.AddBcc("Hidden", "hidden@example.com")
    xml = succeeds(mail, mail.GetXml())
    again = Email()
    assert again.LoadXmlString(xml)
    assert bytes(again.GetMimeBinary()).endswith(b"YQBi\r\n") or again.Body.startswith("a")
    assert (again.GetToName(0), again.GetBccAddr(0)) == ("Zoë", "hidden@example.com")
    assert again.GetHeaderField("Bcc") == ""
    assert written(again).count(b"a\x00b") == 0 and again.GetNthBinaryPartOfType(0, "application/octet-stream", 0, 0)


def test_a_copy_keeps_the_charset_of_a_text_attachment():
    mail = Email()
    mail.AddStringAttachment2("a.txt", "é", "iso-8859-1")
    [part] = [p for p in as_peer_reads(mail.Clone()).walk() if p.get_filename() == "a.txt"]
    assert part.get_content_charset() == "iso-8859-1" and part.get_payload(decode=True) == b"\xe9"


def structure(mail):
    return [part.get_content_type() for part in as_peer_reads(mail).walk()]


def test_a_message_that_is_only_an_attachment_keeps_its_other_fields():
    fields = {"From": "Ann <ann@example.com>", "To": "bob@example.org", "Subject": "Report",
              "Date": "Mon, 01 Jan 2024 00:00:00 +0000", "X-Custom": "kept"}
    mime = ("".join(f"{name}: {value}\r\n" for name, value in fields.items()) +
            'Content-Type: application/pdf; name="a.pdf"\r\nContent-Disposition: attachment; filename="a.pdf"\r\n'
            "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n")
    mail = loaded(mime.encode())
    assert (mail.Subject, mail.FromAddress, mail.NumTo) == ("Report", "ann@example.com", 1)
    peer = as_peer_reads(mail)
    assert {name: str(peer[name]) for name in fields} == fields
    assert peer.get_content_type() == "multipart/mixed" and peer["Content-Disposition"] is None
    [pdf] = peer.iter_attachments()
    assert pdf.get_filename() == "a.pdf" and pdf.get_payload(decode=True) == b"%PDF"


def test_the_repairs_of_the_loader():
    three_to = loaded(b"To: a@x\r\nTo: b@x\r\nTo: c@x\r\nSubject: s\r\n\r\nbody")
    assert three_to.NumTo == 3 and three_to.GetHeaderField("To") == "a@x,b@x,c@x"
    assert [str(address) for address in as_peer_reads(three_to)["To"].addresses] == ["a@x", "b@x", "c@x"]

    pdf_only = loaded(b"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
                      b"Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n")
    assert structure(pdf_only) == ["multipart/mixed", "text/plain", "application/pdf"]
    assert pdf_only.NumAttachments == 1 and attachment(pdf_only, 0) == b"%PDF"

    side_by_side = loaded(b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\np\r\n"
                          b"--b\r\nContent-Type: text/html\r\n\r\n<p>h</p>\r\n--b--\r\n")
    assert structure(side_by_side) == ["multipart/alternative", "text/plain", "text/html"]

    received = loaded(b"Received: from a by b; Tue, 05 Mar 2024 14:03:09 +0000\r\nSubject: s\r\n\r\nbody")
    assert received.EmailDateStr == "Tue, 05 Mar 2024 14:03:09 GMT"

    uu = loaded(b"Subject: s\r\n\r\nSee the file.\r\nbegin 644 f.bin\r\n#86)C\r\n`\r\nend\r\n")
    assert uu.NumAttachments == 1 and uu.GetAttachmentFilename(0) == "f.bin" and attachment(uu, 0) == b"abc"
    assert uu.GetPlainTextBody().startswith("See the file.")

    nested = loaded(b"Content-Type: multipart/related; boundary=r\r\n\r\n"
                    b"--r\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
                    b"--a\r\nContent-Type: text/plain\r\n\r\np\r\n--a\r\nContent-Type: text/html\r\n\r\n<img src=cid:i>\r\n--a--\r\n"
                    b"--r\r\nContent-Type: image/png\r\nContent-ID: <i>\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--r--\r\n")
    assert structure(nested) == ["multipart/alternative", "text/plain", "multipart/related", "text/html", "image/png"]
