"""`openssl cms` and `openssl ts`, working in a scratch folder on the identities of peers/pki.py."""
import functools
import itertools

from cryptography.x509.oid import ExtendedKeyUsageOID
from peers import pki
from support import run

LEGACY = ("-provider", "legacy", "-provider", "default")


@functools.cache
def authority():
    return pki.root("CMS Root").issue_ca("CMS Issuer")


def person(kind="rsa", name="Alice"):
    """The same identity at every call."""
    return _issued(f"{name} {kind}", kind)


@functools.cache
def _issued(name, kind):
    return authority().issue(name, key=kind)


@functools.cache
def time_stamper():
    return authority().issue("Time Stamper", purposes=[ExtendedKeyUsageOID.TIME_STAMPING])


class OpenSslCms:
    """Messages are DER. Options are those of the command line."""

    def __init__(self, folder):
        self.folder = folder
        self._numbers = itertools.count()

    def file(self, content):
        path = self.folder / f"openssl{next(self._numbers)}"
        path.write_bytes(content.encode() if isinstance(content, str) else bytes(content))
        return path

    def _credentials(self, identity):
        return self.file(identity.pem + identity.key_pem)

    def sign(self, content, signer, *options):
        return run("openssl", "cms", "-sign", "-binary", "-outform", "DER", "-signer", self._credentials(signer),
                   *options, stdin=content)

    def verify(self, message, *options, content=None):
        """Verifies up to the root of `authority` and returns the content."""
        detached = ("-content", self.file(content)) if content is not None else ()
        return run("openssl", "cms", "-verify", "-binary", "-inform", "DER", "-purpose", "any", "-CAfile",
                   self.file(authority().issuer.pem), *detached, *options, stdin=bytes(message))

    def encrypt(self, content, recipients, *options):
        named = [word for recipient in recipients for word in ("-recip", self.file(recipient.pem))]
        return run("openssl", "cms", "-encrypt", "-binary", "-outform", "DER", *LEGACY, *named, *options, stdin=content)

    def decrypt(self, message, recipient):
        return run("openssl", "cms", "-decrypt", "-binary", "-inform", "DER", *LEGACY, "-recip",
                   self._credentials(recipient), stdin=bytes(message))

    def timestamp_reply(self, request, *options):
        """What `time_stamper` answers to a TimeStampReq."""
        credentials = self._credentials(time_stamper())
        config = self.file(f"[tsa]\ndefault_tsa = test\n[test]\nserial = {self.file('1234')}\n"
                           "default_policy = 1.2.3.4\nother_policies = 1.2.3.5\n"
                           "digests = sha1, sha256, sha384, sha512\nsigner_digest = sha256\n")
        return run("openssl", "ts", "-reply", "-config", config, "-queryfile", self.file(request), "-signer",
                   credentials, "-inkey", credentials, *options)

    def timestamp_token(self, data):
        request = run("openssl", "ts", "-query", "-sha256", "-cert", stdin=bytes(data))
        return self.timestamp_reply(request, "-token_out")
