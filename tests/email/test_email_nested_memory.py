"""A message of nested security layers costs its size once, however deep the layers nest. OpenSSL makes the layers,
each case runs in a process of its own and is judged by its peak, and Python's email package reads what comes out."""
import base64
import email
import email.policy
import os

import pytest
from peers import pki
from support import PEAKS_ARE_OURS, peak_growth, run

LEVELS = 100
LINE = b"x" * 76 + b"\r\n"
PAYLOAD = LINE * ((10 << 20) // len(LINE))
TOP = b"From: ann@example.com\r\nTo: bob@example.org\r\nSubject: layers\r\nMIME-Version: 1.0\r\n"

# A few copies of the message, never one for each level (which is more than 1 GB, and 1.3 GB under AddressSanitizer).
# AddressSanitizer keeps what is freed in quarantine for a while, up to 256 MiB, and so holds more.
LIMIT = (448 if os.environ.get("VANTREL_PRELOAD") else 96) << 20


def part(content_type, encoding, body):
    return b"Content-Type: %s\r\nContent-Transfer-Encoding: %s\r\n\r\n%s" % (content_type, encoding, body)


class Signer:
    def __init__(self, folder):
        identity = pki.root("Root").issue("Ann Sender", key="rsa")
        self.pem = identity.write(folder / "ann.pem")
        self.pfx = folder / "ann.pfx"
        self.pfx.write_bytes(identity.pfx("secret"))

    def cms(self, command, content, *options):
        return run("openssl", "cms", command, "-binary", "-outform", "DER", *options, stdin=content)

    def opaque(self, content):
        der = self.cms("-sign", content, "-nodetach", "-signer", self.pem)
        return part(b"application/pkcs7-mime; smime-type=signed-data", b"binary", der)

    def enveloped(self, content):
        der = self.cms("-encrypt", content, "-aes256", self.pem)
        return part(b"application/pkcs7-mime; smime-type=enveloped-data", b"binary", der)

    def multipart_signed(self, content, boundary):
        signature = base64.encodebytes(self.cms("-sign", content, "-signer", self.pem)).replace(b"\n", b"\r\n")
        return (b"Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256;"
                b" boundary=\"%s\"\r\n\r\n" % boundary +
                b"--%s\r\n%s\r\n" % (boundary, content) +
                b"--%s\r\n%s\r\n" % (boundary, part(b"application/pkcs7-signature", b"base64", signature)) +
                b"--%s--\r\n" % boundary)


@pytest.fixture(scope="module")
def layered(tmp_path_factory):
    """Per kind: a multipart/signed around opaque signed data or enveloped data, around the next multipart/signed,
    LEVELS times, with the text at the bottom; and the signer's files."""
    folder = tmp_path_factory.mktemp("layers")
    signer = Signer(folder)
    messages = {}
    for kind in ("opaque", "enveloped"):
        inner = part(b"text/plain; charset=us-ascii", b"7bit", PAYLOAD)
        for level in range(LEVELS):
            inner = signer.multipart_signed(getattr(signer, kind)(inner), b"level-%d" % level)
        messages[kind] = folder / f"{kind}.eml"
        messages[kind].write_bytes(TOP + inner)
    return messages, signer


LOAD_MIME = """
import sys
from vantrel2 import Cert, Mime
mime, cert = Mime(), Cert()
assert mime.LoadMimeBytes(memoryview(open(sys.argv[1], "rb").read()))
assert cert.LoadFromBinary(memoryview(open(sys.argv[2], "rb").read())) and mime.AddDecryptCert(cert)
"""
UNWRAP = """
print(mime.UnwrapSecurity(), mime.GetHeaderField("X-NumPartsSigned"), mime.GetHeaderField("X-NumPartsEncrypted"),
      mime.GetHeaderField("X-SignaturesValid"))
assert mime.SaveMime(sys.argv[4])
"""
NEW_EMAIL = """
import sys
from vantrel2 import Email
mail = Email()
assert mail.AddPfxSourceData(memoryview(open(sys.argv[3], "rb").read()), "secret")
"""
LOAD_EML = """
assert mail.LoadEml(sys.argv[1]), mail.LastErrorText
print(mail.ReceivedSigned, mail.SignaturesValid, mail.ReceivedEncrypted, mail.Decrypted)
assert mail.SaveEml(sys.argv[4])
"""

# Every layer is counted, and every one of them verifies or opens.
CASES = {
    "Mime.UnwrapSecurity, signed around opaque": ("opaque", LOAD_MIME, UNWRAP, f"True {2 * LEVELS}  yes"),
    "Mime.UnwrapSecurity, signed around enveloped": ("enveloped", LOAD_MIME, UNWRAP, f"True {LEVELS} {LEVELS} yes"),
    "Email.LoadEml, signed around opaque": ("opaque", NEW_EMAIL, LOAD_EML, "True True False False"),
    "Email.LoadEml, signed around enveloped": ("enveloped", NEW_EMAIL, LOAD_EML, "True True True True"),
}


@pytest.mark.parametrize("kind, setup, measured, verdicts", CASES.values(), ids=CASES.keys())
def test_nested_security_layers_cost_the_message_once(layered, tmp_path, kind, setup, measured, verdicts):
    messages, signer = layered
    written = tmp_path / "unwrapped.eml"
    grown, printed = peak_growth(setup, measured, messages[kind], signer.pem, signer.pfx, written)
    assert printed == verdicts
    size = messages[kind].stat().st_size
    assert not PEAKS_ARE_OURS or grown < LIMIT, f"{grown >> 20} MiB for a message of {size >> 20} MiB"

    # Every layer is gone, and the text at the bottom is what the peer reads.
    unwrapped = email.message_from_bytes(written.read_bytes(), policy=email.policy.default)
    assert unwrapped["Subject"] == "layers" and unwrapped.get_content_type() == "text/plain"
    assert unwrapped.get_payload(decode=True) == PAYLOAD
