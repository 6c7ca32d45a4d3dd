"""Signed and encrypted e-mails that `openssl cms` made, opened by Email."""
import pytest
from email_support import loaded, peer_message, written
from peers import pki
from support import byte_changed, fails, run, succeeds
from vantrel2 import Email


@pytest.fixture(scope="module")
def ann(tmp_path_factory):
    folder, root = tmp_path_factory.mktemp("smime"), pki.root("Root")
    identity = root.issue("Ann Sender", key="rsa")
    return {"identity": identity, "pem": identity.write(folder / "ann.pem"), "pfx": identity.pfx("secret")}


def mime_of(subject):
    return peer_message("The signed text.\n", subject=subject).as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def test_a_signed_email_reports_its_signer(ann):
    signed = run("openssl", "cms", "-sign", "-signer", ann["pem"], stdin=mime_of("clear"))
    mail = loaded(signed)
    assert mail.ReceivedSigned and mail.SignaturesValid and not mail.ReceivedEncrypted
    assert "Ann Sender" in mail.SignedBy and mail.GetPlainTextBody() == "The signed text.\r\n"
    assert "Ann Sender" in succeeds(mail, mail.GetSignedByCert()).SubjectCN

    tampered = signed.replace(b"The signed text.", b"The forged text.")
    forged = loaded(tampered)
    assert forged.ReceivedSigned and not forged.SignaturesValid


@pytest.fixture(scope="module")
def nested(ann, tmp_path_factory):
    """Ann's message signed by her, what she wrote signed by a relay, and that by a gateway, each time by the peer."""
    folder, root = tmp_path_factory.mktemp("nested"), pki.root("Relays")
    relays = [root.issue(name, key="rsa").write(folder / f"{name}.pem") for name in ("Relay", "Gateway")]
    message = mime_of("nested")
    for pem in ann["pem"], *relays:
        message = run("openssl", "cms", "-sign", "-signer", pem, stdin=message)
    return message


def opened(method, message):
    mail = Email()
    succeeds(mail, getattr(mail, method)(message))
    return mail


def attached(message):
    carrier = loaded(peer_message("outer"))
    assert carrier.AttachMessage(memoryview(message))
    return succeeds(carrier, carrier.GetAttachedMessage(0))


OPENINGS = {
    "LoadEml": lambda message: opened("LoadEml", message.decode()),
    "SetFromMimeText": lambda message: opened("SetFromMimeText", message.decode()),
    "SetFromMimeBytes": lambda message: opened("SetFromMimeBytes", memoryview(message)),
    "an attached message": attached,
}
SIGNATURE = b'filename="smime.p7s'
# One byte changed, and whether every signature still holds. The signature parts come in the order Ann's, the
# relay's, the gateway's, and each signature covers the parts before its own.
CHANGES = {
    "nothing": (None, 0, True),
    "the recipient": (b"bob@example.org", 0, False),
    "Ann's signature part": (SIGNATURE, 0, False),
    "the relay's signature part": (SIGNATURE, 1, False),
    "the gateway's signature part": (SIGNATURE, 2, True),
}


@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("opening", OPENINGS)
def test_nested_signatures_are_judged_at_every_level(nested, opening, change):
    marker, occurrence, valid = CHANGES[change]
    mail = OPENINGS[opening](byte_changed(nested, marker, occurrence) if marker else nested)
    assert mail.ReceivedSigned and mail.SignaturesValid == valid and not mail.ReceivedEncrypted
    assert "Gateway" in mail.SignedBy and succeeds(mail, mail.GetSignedByCert()).SubjectCN == "Gateway"
    assert (mail.Subject, mail.GetPlainTextBody(), mail.NumAttachments) == ("nested", "The signed text.\r\n", 0)
    assert b"The signed text." in written(mail) and b"smime.p7s" not in written(mail)


def test_an_encrypted_email_opens_with_a_key_given_beforehand(ann):
    encrypted = run("openssl", "cms", "-encrypt", "-aes256", "-recip", ann["pem"], stdin=mime_of("secret"))
    locked = Email()
    assert locked.SetFromMimeBytes(memoryview(encrypted))
    assert locked.ReceivedEncrypted and not locked.Decrypted

    mail = Email()
    assert mail.AddPfxSourceData(memoryview(ann["pfx"]), "secret")
    assert mail.SetFromMimeBytes(memoryview(encrypted))
    assert mail.ReceivedEncrypted and mail.Decrypted and mail.Subject == "secret"
    assert "Ann Sender" in mail.EncryptedBy and mail.GetEncryptedByCert() is not None
    other = Email()
    fails(other, other.AddPfxSourceData(memoryview(b"not a pfx"), "x"))


def test_pfx_data_must_be_a_memoryview():
    with pytest.raises(TypeError):
        Email().AddPfxSourceData(b"bytes", "secret")


@pytest.mark.parametrize("options", ["", "NoUnwrapAttachedMessage"])
def test_an_attached_signed_message_opens_on_its_own_settings(ann, options):
    signed = run("openssl", "cms", "-sign", "-nodetach", "-signer", ann["pem"], stdin=mime_of("inner"))
    mail = loaded(peer_message("outer"))
    mail.SendSigned = mail.SendEncrypted = True
    mail.UncommonOptions = options
    assert mail.AttachMessage(memoryview(signed))
    inner = succeeds(mail, mail.GetAttachedMessage(0))
    if options:
        # Still wrapped: an opaque signed message that was not opened reads as encrypted, not signed.
        assert inner.ReceivedEncrypted and not inner.ReceivedSigned and inner.SignedBy == ""
    else:
        assert inner.ReceivedSigned and inner.SignaturesValid and "Ann Sender" in inner.SignedBy
        assert inner.GetPlainTextBody() == "The signed text.\r\n"
    assert mail.SendSigned and mail.SendEncrypted
    assert not mail.ReceivedSigned and not mail.SignaturesValid and mail.SignedBy == ""
