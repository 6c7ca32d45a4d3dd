"""HTML e-mails unpacked to files, MHT files, and inline images made into related items."""
import base64
import email
import email.policy
import os

from email_support import as_peer_reads, loaded
from support import fails, files_in, succeeds
from vantrel2 import Email

PNG = b"\x89PNG\r\n\x1a\nfake"


def html_mail():
    mail = Email()
    mail.AddPlainTextAlternativeBody("plain")
    mail.AddHtmlAlternativeBody('<html><body><img src="cid:PLACEHOLDER"><p>hi</p></body></html>')
    cid = mail.AddRelatedData("logo.png", memoryview(PNG))
    mail.SetHtmlBody(f'<html><head></head><body><img src="cid:{cid}"><p>hi</p></body></html>')
    return mail


def test_unpack_html_writes_the_parts_and_rewrites_the_references(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    mail = html_mail()
    assert succeeds(mail, mail.UnpackHtml("", "page.html", ""))
    files = files_in(tmp_path)
    assert files["html_parts/logo.png"] == PNG
    assert b'src="html_parts/logo.png"' in files["page.html"] and b"cid:" not in files["page.html"]
    plain = Email()
    plain.Body = "text only"
    fails(plain, plain.UnpackHtml(str(tmp_path), "x.html", ""), "This email does not have an HTML body!")


def test_asp_unpack_of_plain_text_escapes_it(tmp_path):
    mail = Email()
    mail.Body = "a<b"
    assert mail.AspUnpack("p_", str(tmp_path), "/files", 0)
    page = (tmp_path / "p_Email.html").read_text()
    assert "<body><pre>a&lt;b</pre></body>" in page


def test_asp_unpack2_gives_the_body_of_the_html(tmp_path):
    mail = html_mail()
    html = bytes(succeeds(mail, mail.AspUnpack2("p_", str(tmp_path), "/files", 1)))
    assert html.startswith(b'<img src="/files/p_logo.png"><p>hi</p>') and b"<body" not in html
    assert (tmp_path / "p_logo.png").read_bytes() == PNG and not (tmp_path / "p_Email.html").exists()


def test_an_mht_of_a_plain_text_email_holds_the_text_as_html(tmp_path):
    mail = Email()
    mail.Body = "x <script>y</script>"
    path = succeeds(mail, mail.CreateTempMht(""))
    assert os.path.basename(path).startswith("tmpMht") and path.endswith(".mht")
    mht = email.message_from_bytes(open(path, "rb").read(), policy=email.policy.default)
    os.remove(path)
    html = mht.get_body(("html",)).get_content()
    assert "<pre>x &lt;script&gt;y&lt;/script&gt;</pre>" in html and "charset=" in html.lower()
    assert mail.CreateTempMht(str(tmp_path / "a.mht")) == str(tmp_path / "a.mht")


def test_inline_images_become_related_items():
    data = base64.b64encode(PNG).decode()
    mail = Email()
    mail.SetHtmlBody(f'<html><body><img src="data:image/png;base64,{data}"><img src="data:image/png;base64,{data}">'
                     "</body></html>")
    assert succeeds(mail, mail.ConvertInlineImages())
    assert mail.NumRelatedItems == 1 and bytes(mail.GetRelatedData(0)) == PNG
    name = mail.GetRelatedFilename(0)
    assert name.startswith("image_") and name.endswith(".png") and len(name) == len("image_") + 12 + 4
    html = mail.GetHtmlBody()
    assert html.count("cid:" + mail.GetRelatedContentID(0)) == 2 and "data:" not in html
    assert Email().ConvertInlineImages() is False


def test_an_mht_keeps_the_parts_the_page_shows(tmp_path):
    mail = html_mail()
    mail.AddDataAttachment("report.pdf", memoryview(b"%PDF"))
    path = succeeds(mail, mail.CreateTempMht(str(tmp_path / "page.mht")))
    mht = email.message_from_bytes(open(path, "rb").read(), policy=email.policy.default)
    types = [part.get_content_type() for part in mht.walk()]
    assert "image/png" in types and "application/pdf" not in types
    assert mail.NumAttachments == 1
