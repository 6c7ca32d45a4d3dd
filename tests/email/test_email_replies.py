"""Replies, forwards, notifications and clones, judged by Python's email package."""
from email_support import as_peer_reads, loaded, peer_message
from support import succeeds
from vantrel2 import Email


def source():
    message = peer_message("Original text", subject="Hello", Cc="Carl <carl@example.net>", X_Custom="1",
                           Reply_To="r@example.com", Return_Path="<b@example.com>")
    message.add_attachment(b"%PDF", maintype="application", subtype="pdf", filename="a.pdf")
    return loaded(message)


def test_a_reply_goes_to_the_sender_and_quotes_the_original():
    mail = source()
    reply = succeeds(mail, mail.CreateReply())
    peer = as_peer_reads(reply)
    assert peer["Subject"] == "RE: Hello" and reply.CreateReply().Subject == "RE: RE: Hello"
    assert [(a.display_name, a.addr_spec) for a in peer["To"].addresses] == [("Ann Example", "ann@example.com")]
    for gone in ("Cc", "From", "Reply-To", "Return-Path", "X-Custom"):
        assert peer[gone] is None
    assert peer["X-Priority"] == "3 (Normal)" and peer["MIME-Version"] == "1.0"
    assert peer["Message-ID"] != as_peer_reads(mail)["Message-ID"]
    assert reply.NumAttachments == 0 and mail.NumAttachments == 1 and mail.Subject == "Hello"
    text = peer.get_body(("plain",)).get_content()
    assert text.startswith("-----Original Message-----\r\nFrom: \"Ann Example\" <ann@example.com>\r\nSent: ")
    assert "\r\nTo: bob@example.org\r\nCC: Carl <carl@example.net>\r\nSubject: Hello\r\n\r\nOriginal text" in text


def test_a_forward_keeps_the_attachments_and_has_no_recipients():
    forward = source().CreateForward()
    peer = as_peer_reads(forward)
    assert peer["Subject"] == "FW: Hello" and peer["To"] is None and forward.NumAttachments == 1


def test_the_html_block_of_a_reply_is_markup_safe():
    mail = Email()
    mail.From = "Eve <eve@example.com>"
    mail.Subject = "<script>x</script>"
    mail.SetHtmlBody("<html><body>hi</body></html>")
    html = as_peer_reads(mail.CreateReply()).get_content()
    assert html.startswith("<p>-----Original Message-----<br>From: Eve &lt;eve@example.com&gt;<br>")
    assert "<script>" not in html and "Subject: &lt;script&gt;" in html


def test_notifications_have_the_three_parts():
    mail = source()
    dsn = succeeds(mail, mail.CreateDsn("Could not deliver.", "<r><Final-Recipient>rfc822;x@y</Final-Recipient>"
                                                             "<Action>failed</Action></r>", 1))
    parts = list(as_peer_reads(dsn).iter_parts())
    assert as_peer_reads(dsn).get_content_type() == "multipart/report"
    assert as_peer_reads(dsn).get_param("report-type") == "delivery-status"
    assert [p.get_content_type() for p in parts] == ["text/plain", "message/delivery-status", "text/rfc822-headers"]
    assert dsn.GetDeliveryStatusInfo("Action") == "failed"
    assert "Subject: Hello" in dsn.GetReport(1) and "Original text" not in dsn.GetReport(1)

    mdn = mail.CreateMdn("Read.", "<r><Reporting-UA>ua</Reporting-UA><Disposition>displayed</Disposition></r>", 0)
    assert mdn.GetReport(0) == "Reporting-UA: ua\r\nDisposition: displayed\r\n"
    assert mdn.NumAttachedMessages == 1 and mdn.GetAttachedMessage(0).Subject == "Hello"


def test_a_clone_is_an_exact_copy_with_the_settings():
    mail = source()
    mail.UnpackUseRelPaths = False
    mail.SetReplacePattern("a", "b")
    mail.SetReplacePattern("c", "d")
    mail.Pkcs7CryptAlg = "des"
    clone = mail.Clone()
    assert clone.GetMime() == mail.GetMime()
    assert (clone.UnpackUseRelPaths, clone.NumReplacePatterns, clone.Pkcs7CryptAlg) == (False, 2, "des")
    clone.Subject = "changed"
    assert mail.Subject == "Hello"
