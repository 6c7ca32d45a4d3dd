"""Signed and encrypted mail as it arrives at aiosmtpd, judged by `openssl cms`."""
import pytest
from peers import pki
from peers.smtp_server import smtp_server
from support import configured, run, succeeds
from vantrel2 import Email, MailMan


@pytest.fixture(scope="module")
def people(tmp_path_factory):
    folder, root = tmp_path_factory.mktemp("people"), pki.root("Mail Root")
    found = {"root": root.write(folder / "root.pem", key=False)}
    for name in ("ann", "bob"):
        identity = root.issue(name.title(), key="rsa", email=f"{name}@example.com")
        found[name] = {"pem": identity.write(folder / f"{name}.pem"), "pfx": identity.pfx("secret")}
    return found


def sent(people, box, tmp_path, **flags):
    ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=box.port, OpaqueSigning=flags.pop("opaque", False))
    for name in ("ann", "bob"):
        assert ours.AddPfxSourceData(memoryview(people[name]["pfx"]), "secret")
    email = Email()
    assert email.SetFromMimeText("From: ann@example.com\r\nTo: bob@example.com\r\nSubject: sealed\r\n\r\nThe text.\r\n")
    configured(email, **flags)
    succeeds(ours, ours.SendEmail(email))
    [(envelope, data)] = box.messages()
    assert envelope["to"] == ["bob@example.com"]
    (tmp_path / "received.eml").write_bytes(data)
    return tmp_path / "received.eml"


@pytest.mark.parametrize("opaque", [False, True])
def test_signed_mail_verifies(people, tmp_path, opaque):
    with smtp_server(tmp_path) as box:
        path = sent(people, box, tmp_path, SendSigned=True, opaque=opaque)
        content = run("openssl", "cms", "-verify", "-CAfile", people["root"], "-in", path)
        assert b"The text." in content


def test_encrypted_and_signed_mail_opens_for_its_recipient(people, tmp_path):
    with smtp_server(tmp_path) as box:
        path = sent(people, box, tmp_path, SendSigned=True, SendEncrypted=True)
        inner = run("openssl", "cms", "-decrypt", "-recip", people["bob"]["pem"], "-in", path)
        (tmp_path / "inner.eml").write_bytes(inner)
        assert b"The text." in run("openssl", "cms", "-verify", "-CAfile", people["root"], "-in", tmp_path / "inner.eml")


def test_signing_without_a_certificate_renders_nothing():
    email = Email()
    assert email.SetFromMimeText("From: nobody@example.com\r\nTo: bob@example.com\r\n\r\nx\r\n")
    email.SendSigned = True
    ours = MailMan()
    assert len(ours.RenderToMimeBytes(email)) == 0 and not ours.LastMethodSuccess
