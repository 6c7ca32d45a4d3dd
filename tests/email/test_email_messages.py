"""Attached messages, digests and delivery reports, as Python's email package writes them."""
from email_support import as_peer_reads, loaded, peer_message, written
from support import fails, succeeds
from vantrel2 import Email

DSN = (b"Content-Type: multipart/report; report-type=delivery-status; boundary=r\r\n\r\n"
       b"--r\r\nContent-Type: text/plain\r\n\r\nYour message could not be delivered.\r\n"
       b"--r\r\nContent-Type: message/delivery-status\r\n\r\n"
       b"Reporting-MTA: dns; mx.example.com\r\n\r\n"
       b"Final-Recipient: RFC822; one@example.com\r\nAction: failed\r\nStatus: 5.1.1\r\n\r\n"
       b"Final-Recipient: rfc822; two@example.com\r\nAction: delayed\r\nStatus: 4.0.0\r\n\r\n"
       b"--r\r\nContent-Type: message/rfc822\r\n\r\nSubject: original\r\n\r\nthe original\r\n--r--\r\n")


def test_attached_messages_in_their_numbering_and_as_emails_of_their_own():
    outer = peer_message("outer body")
    inner_a = peer_message("inner A", subject="A", charset="iso-8859-1")
    inner_b = peer_message("inner B", subject="B")
    outer.add_attachment(inner_a)
    mail = loaded(outer)
    assert mail.NumAttachedMessages == 1
    first = succeeds(mail, mail.GetAttachedMessage(0))
    assert first.Subject == "A" and first.GetPlainTextBody() == "inner A\r\n" and first.Charset == "iso-8859-1"
    fails(mail, mail.GetAttachedMessage(1), "Attached message index out of range.")

    assert mail.AttachEmail(loaded(inner_b))
    assert mail.NumAttachedMessages == 2 and mail.GetAttachedMessage(1).Subject == "B"
    peer = as_peer_reads(mail)
    assert [part.get_content_type() for part in peer.iter_attachments()].count("message/rfc822") == 2
    mail.RemoveAttachedMessage(0)
    assert mail.NumAttachedMessages == 1 and mail.GetAttachedMessage(0).Subject == "B"
    mail.RemoveAttachedMessages()
    assert mail.NumAttachedMessages == 0


def test_attach_message_turns_a_single_body_into_mixed():
    mail = Email()
    mail.Body = "old"
    assert mail.AttachMessage(memoryview(b"Subject: attached\r\n\r\nhi\r\n"))
    peer = as_peer_reads(mail)
    parts = list(peer.iter_parts())
    assert peer.get_content_type() == "multipart/mixed" and parts[0].get_content() == "old"
    assert parts[1].get_content_type() == "message/rfc822" and parts[1]["Content-Transfer-Encoding"] is None
    assert parts[1].get_payload(0)["Subject"] == "attached"


def test_opening_a_signed_attached_message_leaves_the_outer_settings_alone():
    mail = loaded(peer_message("x"))
    mail.SendSigned = True
    mail.AttachMessage(memoryview(b"Content-Type: application/pkcs7-mime; smime-type=signed-data\r\n"
                                  b"Content-Transfer-Encoding: base64\r\n\r\nMIIBAAo=\r\n"))
    mail.GetAttachedMessage(0)
    assert mail.SendSigned and not mail.ReceivedSigned and mail.SignedBy == ""


def test_reports_and_delivery_status_fields():
    mail = loaded(DSN)
    assert (mail.NumReports, mail.NumAttachedMessages) == (1, 1)
    assert mail.GetReport(0).startswith("Reporting-MTA: dns; mx.example.com")
    assert mail.GetDeliveryStatusInfo("Action") == "failed"
    assert mail.GetDeliveryStatusInfo("Status") == "5.1.1"
    recipients = mail.GetDsnFinalRecipients()
    assert [recipients.GetString(i) for i in range(recipients.Count)] == ["one@example.com", "rfc822; two@example.com"]
    plain = Email()
    assert plain.GetDsnFinalRecipients().Count == 0
    fails(plain, plain.GetDeliveryStatusInfo("Action"), "No message/delivery-status MIME part found (1)")


def test_digest_members():
    mime = (b"Content-Type: multipart/digest; boundary=d\r\n\r\n"
            + b"".join(b"--d\r\nContent-Type: message/rfc822\r\n\r\nSubject: m%d\r\n\r\nbody\r\n" % i for i in range(3))
            + b"--d--\r\n")
    mail = loaded(mime)
    assert mail.NumDigests == 3 and mail.GetDigest(2).Subject == "m2"
    assert mail.GetDigest(3) is None and mail.GetDigest(-1) is None and mail.GetDigest(10001) is None


def test_security_settings_have_their_defaults_and_names():
    mail = Email()
    assert (mail.SigningHashAlg, mail.SigningAlg, mail.Pkcs7CryptAlg, mail.Pkcs7KeyLength) == ("sha1", "PKCS1-V1_5", "aes", 128)
    assert (mail.OaepPadding, mail.OaepHash, mail.OaepMgfHash, mail.SendSigned, mail.SendEncrypted) == (
        False, "sha256", "sha1", False, False)
    mail.SigningHashAlg = "SHA-256"
    mail.Pkcs7CryptAlg = "3des"
    mail.SigningAlg = "rsassa-pss"
    assert (mail.SigningHashAlg, mail.Pkcs7CryptAlg, mail.SigningAlg) == ("sha256", "des", "RSASSA-PSS")
    assert "micalg=sha256" in mail.GetHeaderField("Content-Type")
    mail.Pkcs7CryptAlg = "nothing"
    assert mail.Pkcs7CryptAlg == "aes"
    mail.SendSigned = True
    mail.LoadEml("MIME-Version: 1.0\r\n\r\nbody")
    assert not mail.SendSigned
    fails(mail, mail.GetSigningCert(), "No signing certificate has been set for this email.")
    assert loaded(b"Content-Type: application/pkcs7-signature\r\n\r\nx").ReceivedSigned
    assert loaded(b"Content-Type: application/x-pkcs7-mime\r\n\r\nx").ReceivedEncrypted


def test_password_encryption_of_the_bodies_agrees_with_aes_cbc():
    import base64
    import hashlib

    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    mail = Email()
    mail.Body = "secret text"
    mail.AddStringAttachment("a.txt", "attached")
    before = [mail.GetPlainTextBody(), bytes(mail.GetAttachmentData(0))]
    assert mail.AesEncrypt("pässword")
    cipher_text = base64.b64decode(bytes(mail.GetAttachmentData(0)))
    key = hashlib.md5("pässword".encode("latin-1")).digest()
    decryptor = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    plain = unpadder.update(decryptor.update(cipher_text) + decryptor.finalize()) + unpadder.finalize()
    assert plain == b"attached"

    assert not mail.AesDecrypt("wrong") or mail.GetPlainTextBody() != before[0]
    mail2 = loaded(written(mail))
    assert mail2.AesDecrypt("pässword")
    assert [mail2.GetPlainTextBody(), bytes(mail2.GetAttachmentData(0))] == before
