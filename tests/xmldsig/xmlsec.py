"""xmlsec1, the independent judge of our signatures, and the signer of documents that we verify."""
import atexit
import functools
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from cryptography.hazmat.primitives.serialization import Encoding

from peers import pki
from peers.keys import our_private_key, our_public_key, private_bytes, public_bytes, sample_key
from support import configured, succeeds

import vantrel2

DS = "http://www.w3.org/2000/09/xmldsig#"
HMAC_KEY = b"a shared secret of some length!!"

SIGNATURE_METHODS = {
    "rsa": "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
    "dsa": "http://www.w3.org/2000/09/xmldsig#dsa-sha1",
    "p256": "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
    "hmac": "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256",
}
C14N = {"exclusive": "http://www.w3.org/2001/10/xml-exc-c14n#",
        "inclusive": "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
        "inclusive 1.1": "http://www.w3.org/2006/12/xml-c14n11"}


class XmlSec:
    """Runs in a scratch folder; keys are those of peers/keys.py."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def file(self, content, suffix=""):
        self.count += 1
        path = self.folder / f"xmlsec{self.count}{suffix}"
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return str(path)

    def key_options(self, kind, private):
        if hasattr(kind, "public_key"):
            return ["--pubkey-pem", self.file(public_bytes(kind))]
        if not isinstance(kind, str) and private:
            return ["--privkey-pem", f"{self.file(kind.key_pem)},{self.file(kind.pem)}"]
        if not isinstance(kind, str):
            return ["--pubkey-cert-pem", self.file(kind.pem)]
        if kind == "hmac":
            return ["--hmackey", self.file(HMAC_KEY)]
        key = sample_key(kind)
        if private:
            return ["--privkey-pem", self.file(private_bytes(key))]
        return ["--pubkey-pem", self.file(public_bytes(key))]

    def _run(self, *arguments):
        env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        return subprocess.run(["xmlsec1", *arguments], capture_output=True, cwd=self.folder, env=env)

    def verify(self, document, kind, id_attrs=(), *options):
        """Whether xmlsec1 finds the first signature valid with the key of that kind, a key, or an identity's certificate."""
        ids = [word for element in id_attrs for word in ("--id-attr:Id", element)]
        done = self._run("--verify", *self.key_options(kind, False), *ids, *options, self.file(document, ".xml"))
        return done.returncode == 0, done.stderr.decode(errors="replace")

    def sign(self, template, kind, id_attrs=(), *options):
        ids = [word for element in id_attrs for word in ("--id-attr:Id", element)]
        out = self.folder / f"signed{self.count}.xml"
        done = self._run("--sign", *self.key_options(kind, True), *ids, *options, "--output", str(out),
                         self.file(template, ".xml"))
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return out.read_text()


JAVA_LIBRARIES = ["/usr/share/java/xmlsec.jar", "/usr/share/java/commons-codec.jar", "/usr/share/java/slf4j-api.jar"]


@functools.cache
def _santuario_classes():
    folder = tempfile.mkdtemp(prefix="santuario")
    atexit.register(shutil.rmtree, folder, True)
    source = Path(__file__).with_name("SignatureCheck.java")
    done = subprocess.run(["javac", "-cp", ":".join(JAVA_LIBRARIES), "-d", folder, str(source)], capture_output=True)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return folder


class Santuario(XmlSec):
    """Apache Santuario, the second judge: it verifies with the key that KeyInfo holds unless given one."""

    def verify(self, document, kind=None, id_attrs=(), *options):
        key = []
        if kind == "hmac":
            key = ["--hmac", self.file(HMAC_KEY)]
        elif kind is not None and "KeyInfo" not in document:
            key = ["--der", self.file(public_bytes(sample_key(kind), Encoding.DER))]
        classpath = ":".join([_santuario_classes(), *JAVA_LIBRARIES])
        env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        done = subprocess.run(["java", "-cp", classpath, "SignatureCheck", self.file(document, ".xml"), *key],
                              capture_output=True, cwd=self.folder, env=env)
        return done.returncode == 0, (done.stdout + done.stderr).decode(errors="replace")


def template(kind, uri="", transforms=("enveloped",), c14n="exclusive", reference_c14n=None, sig_id=None):
    """A Signature element for xmlsec1 to fill in."""
    steps = {"enveloped": f'<Transform Algorithm="{DS}enveloped-signature"/>'}
    written = "".join(steps[name] for name in transforms)
    if reference_c14n:
        written += f'<Transform Algorithm="{C14N[reference_c14n]}"/>'
    transforms_xml = f"<Transforms>{written}</Transforms>" if written else ""
    # xmlsec1 writes no EC key value; the verifier is given that key.
    key_value = "<KeyInfo><KeyValue/></KeyInfo>" if kind in ("rsa", "dsa") else ""
    identity = f' Id="{sig_id}"' if sig_id else ""
    return (f'<Signature xmlns="{DS}"{identity}><SignedInfo><CanonicalizationMethod Algorithm="{C14N[c14n]}"/>'
            f'<SignatureMethod Algorithm="{SIGNATURE_METHODS[kind]}"/><Reference URI="{uri}">{transforms_xml}'
            f'<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
            f"</SignedInfo><SignatureValue/>{key_value}</Signature>")


def signer(kind, **properties):
    """An XmlDSigGen with the key of that kind."""
    gen = configured(vantrel2.XmlDSigGen(), **properties)
    if kind == "hmac":
        succeeds(gen, gen.SetHmacKey(HMAC_KEY.decode(), "ascii"))
    else:
        succeeds(gen, gen.SetPrivateKey(our_private_key(sample_key(kind))))
    return gen


def loaded(document, **properties):
    dsig = vantrel2.XmlDSig()
    succeeds(dsig, dsig.LoadSignature(document))
    return configured(dsig, **properties)


def verifier(document, kind=None, **properties):
    """An XmlDSig on the document, with the HMAC key when that is the kind."""
    dsig = loaded(document, **properties)
    if kind == "hmac":
        succeeds(dsig, dsig.SetHmacKey(HMAC_KEY.decode(), "ascii"))
    elif kind == "p256" and "KeyInfo" not in document:
        succeeds(dsig, dsig.SetPublicKey(our_public_key(sample_key(kind))))
    return dsig


def verifies(document, kind=None, references=True, **properties):
    dsig = verifier(document, kind, **properties)
    return dsig.VerifySignature(references), dsig.LastErrorText


def person(kind="rsa"):
    return _people.setdefault(kind, _authority().issue(f"Signer {kind}", key=kind))


_people = {}
_root = []


def _authority():
    if not _root:
        _root.append(pki.root("Signature Root").issue_ca("Signature Issuer"))
    return _root[0]
