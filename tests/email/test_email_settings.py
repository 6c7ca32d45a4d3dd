"""Replace patterns, the language of the text, global keys, internal flags and the HTML clean-ups."""
import hashlib

import pytest
from email_support import as_peer_reads, loaded, peer_message
from support import fails, succeeds
from vantrel2 import Email


def test_replace_patterns_change_only_what_is_sent():
    mail = Email()
    assert mail.SetReplacePattern("{{name}}", "first") and mail.SetReplacePattern("{{x}}", "y")
    assert mail.SetReplacePattern("{{name}}", "second")
    assert mail.NumReplacePatterns == 2 and mail.GetReplaceString(0) == "{{x}}" == mail.GetReplacePattern(0)
    assert mail.GetReplaceString2("{{name}}") == "second"
    fails(mail, mail.GetReplaceString2("{{none}}"), "Pattern not found")
    fails(mail, mail.SetReplacePattern("", "z"), "Pattern is empty")
    fails(mail, mail.GetReplacePattern(5), "No pattern at the specified index")


@pytest.mark.parametrize("charset, subject, body, language", [
    ("windows-1252", "Привет", "", "latin1"),
    ("utf-8", "Γειά σου κόσμε", "", "greek"),
    ("utf-8", "Ж" * 30 + "中" * 40, "", "russian"),
    ("windows-1250", "plain", "plain text", "latin1"),
    ("windows-1251", "", "Привет мир " * 5, "russian"),
    ("utf-8", "", "తెలుగు", "teluga"),
])
def test_the_language_of_the_text(charset, subject, body, language):
    mail = Email()
    mail.Subject = subject
    mail.Body = body or "x"
    mail.Charset = charset
    assert mail.Language == language


def test_global_keys():
    mail = loaded(peer_message(subject="Hi", Message_ID="<id@x>", Date="Tue, 05 Mar 2024 14:03:09 +0100",
                               To="B <B@Example.com>, a@example.com"))
    raw = "<id@x>" + "Hi" + mail.GetHeaderField("From") + "Tue, 05 Mar 2024 14:03:09 +0100" + mail.GetHeaderField("To")
    assert mail.ComputeGlobalKey("hex", False).lower() == hashlib.md5(raw.encode()).hexdigest()
    assert len(mail.ComputeGlobalKey("hex", True)) == 16
    other = loaded(peer_message(subject="Hi", Message_ID="<id@x>", Date="Tue, 05 Mar 2024 14:03:09 +0100",
                                To="a@EXAMPLE.com, b@example.com"))
    assert mail.ComputeGlobalKey2("base64", False) == other.ComputeGlobalKey2("base64", False)


def test_internal_flags_travel_in_fields():
    mail = Email()
    mail.ReturnReceipt = True
    mail.FileDistList = " /tmp/list.txt "
    assert mail.ReturnReceipt and mail.FileDistList == "/tmp/list.txt"
    assert "VNX-ReturnReceipt: YES" in mail.GetMime()
    mail.FileDistList = ""
    assert mail.GetHeaderField("VNX-FileDistList") == ""
    received = loaded(peer_message(Disposition_Notification_To="a@example.com"))
    assert received.ReturnReceipt
    received.ReturnReceipt = False
    assert received.GetHeaderField("Disposition-Notification-To") == ""


def test_fix_related_moves_an_attachment_the_html_refers_to():
    mail = Email()
    mail.AddHtmlAlternativeBody('<img src="cid:pic1">')
    mail.AddDataAttachment("p.png", memoryview(b"png"))
    mail.AddAttachmentHeader(0, "Content-ID", "<pic1>")
    assert mail.ApplyFixups("") and mail.NumAttachments == 1
    assert mail.ApplyFixups("fixrelated") and mail.NumRelatedItems == 1
    peer = as_peer_reads(mail)
    assert peer.get_content_type() == "multipart/alternative"
    related = [part for part in peer.walk() if part.get_content_type() == "multipart/related"]
    assert [part.get_content_type() for part in related[0].iter_parts()] == ["text/html", "image/png"]


def test_unspamify_and_linked_domains():
    mail = Email()
    mail.SetHtmlBody('<html><body><!-- hidden --><a href="http://%65vil.example/x">a</a>'
                     '<a href="https://good.example.org/?q">b</a> http://nodot/ </body></html>')
    mail.UnSpamify()
    html = mail.GetHtmlBody()
    assert "hidden" not in html and "http://evil.example/x" in html
    domains = mail.GetLinkedDomains()
    found = {domains.GetString(i) for i in range(domains.Count)}
    assert found == {"http://evil.example", "https://good.example.org"}
