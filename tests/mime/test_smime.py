"""S/MIME against `openssl cms`, both ways, and against forgers."""
import base64
import email.utils
import os
import re
import time

import pytest
from mime_support import as_peer_reads, loaded, text_part, written
from peers import pki
from support import PEAKS_ARE_OURS, byte_changed, completed, configured, peak_growth, run, run_python, succeeds
from vantrel2 import Mime, PrivateKey

CONTENT = b"Content-Type: text/plain\r\n\r\nPay 100 euros.\r\n"


class Party:
    """An identity with its files, and the peer's commands in its name."""

    def __init__(self, folder, root, name, key):
        self.identity = root.issue(name, key=key)
        self.pem = self.identity.write(folder / f"{name}.pem")
        self.pfx = folder / f"{name}.pfx"
        self.pfx.write_bytes(self.identity.pfx("secret"))
        self.root = root.write(folder / "root.pem", key=False)

    def sign(self, content, *options):
        return run("openssl", "cms", "-sign", "-signer", self.pem, "-certfile", self.root, *options, stdin=content)

    def certificates_only(self):
        """Signed data that holds the certificates and no signer at all."""
        return run("openssl", "crl2pkcs7", "-nocrl", "-certfile", self.pem, "-outform", "DER")

    def verify(self, message):
        return run("openssl", "cms", "-verify", "-CAfile", self.root, stdin=message)

    def verifies(self, message):
        return completed("openssl", "cms", "-verify", "-CAfile", self.root, stdin=message).returncode == 0

    def encrypt(self, content, *options):
        return run("openssl", "cms", "-encrypt", "-aes256", "-recip", self.pem, *options, stdin=content)

    def decrypt(self, message):
        return run("openssl", "cms", "-decrypt", "-recip", self.pem, stdin=message)

    def private_key(self):
        key = PrivateKey()
        succeeds(key, key.LoadPem(self.identity.key_pem))
        return key


@pytest.fixture(scope="module")
def parties(tmp_path_factory):
    folder, root = tmp_path_factory.mktemp("smime"), pki.root("Root")
    return {name: Party(folder, root, name, key) for name, key in [("alice", "rsa"), ("bob", "rsa"), ("eve", "p256")]}


@pytest.fixture
def alice(parties):
    return parties["alice"]


def with_attachment():
    mime = text_part("Grüße\r\n", Subject="Hello")
    mime.ConvertToMultipartMixed()
    mime.AppendPart(configured(loaded(b"Content-Type: image/png\r\n\r\n\0\xff\n"), Encoding="base64"))
    return mime


@pytest.mark.parametrize("method", ["AddDetachedSignature", "ConvertToSigned"])
@pytest.mark.parametrize(
    "signer, settings",
    [("alice", {}), ("alice", dict(SigningAlg="pss", SigningHashAlg="SHA-256", UseXPkcs7=False)), ("eve", {})],
    ids=["rsa", "pss", "ecdsa"],
)
def test_the_peer_verifies_our_signatures(parties, method, signer, settings):
    mime, party = configured(with_attachment(), **settings), parties[signer]
    content = written(mime)
    succeeds(mime, getattr(mime, method)(party.identity.load()))
    assert mime.IsSigned() and mime.NumSignerCerts == 1 and not mime.HasSignatureSigningTime(0)
    assert ("x-pkcs7" in mime.GetEntireHead()) == mime.UseXPkcs7
    assert party.verify(written(mime)) == party.verify(written(loaded(mime.GetMime()))) == content
    assert succeeds(mime, mime.Verify()) and mime.NumParts == 2 and mime.GetHeaderField("Subject") == "Hello"


def test_header_fields_move_outside_unless_signing_fails(alice):
    mime, cert = text_part(Subject="Hello"), alice.identity.load(key=False)
    before = written(mime)
    assert not mime.AddDetachedSignature2(cert, True) and written(mime) == before
    succeeds(mime, configured(mime, SigningHashAlg="sha512").AddDetachedSignaturePk2(cert, alice.private_key(), True))
    assert [part["Subject"] for part in as_peer_reads(mime).walk()] == ["Hello", None, None]
    assert mime.Micalg == "sha512" and re.fullmatch(r"----=_NextPart_\w{3}_\w{4}_\w{8}\.\w{8}", mime.Boundary)
    assert b"Subject" not in alice.verify(written(mime))


@pytest.mark.parametrize("convert", [bytes, bytes.decode, lambda m: m.replace(b"\r", b"")], ids=["bytes", "text", "LF"])
@pytest.mark.parametrize(
    "signer, options",
    [("alice", []), ("alice", ["-nodetach"]), ("alice", ["-keyopt", "rsa_padding_mode:pss"]), ("eve", ["-crlfeol"])],
    ids=["detached", "opaque", "pss", "ecdsa"],
)
def test_we_verify_the_signatures_of_the_peer(parties, convert, signer, options):
    mime = loaded(convert(parties[signer].sign(CONTENT, *options)))
    assert parties[signer].verify(written(mime)) == CONTENT
    succeeds(mime, mime.Verify())
    assert (mime.ContentType, mime.GetBodyDecoded(), mime.NumParts) == ("text/plain", "Pay 100 euros.\r\n", 0)
    assert mime.GetSignerCert(0).SubjectCN == signer and mime.GetSignerCert(1) is None
    assert mime.GetSignerCertChain(0).NumCerts == 2 and mime.FindIssuer(mime.GetSignerCert(0)).SubjectCN == "Root"
    assert abs(email.utils.parsedate_to_datetime(mime.GetSignatureSigningTimeStr(0)).timestamp() - time.time()) < 600


def test_a_signer_who_is_not_in_the_message(alice):
    message = alice.sign(CONTENT, "-nocerts")
    mime = loaded(message)
    assert not loaded(message).Verify()
    assert mime.SetVerifyCert(alice.identity.load(key=False)) and mime.Verify()


def multipart(subtype, *parts):
    body = b"".join(b"--outer\r\n" + part + b"\r\n" for part in parts)
    return b"Content-Type: multipart/" + subtype + b"; boundary=outer\r\n\r\n" + body + b"--outer--\r\n"


def cms_part(content_type, der):
    return b"Content-Type: " + content_type + b"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64.encodebytes(der)


def signature_part(party, content=CONTENT):
    return cms_part(b"application/pkcs7-signature", party.sign(content, "-outform", "DER"))


OPAQUE = b"application/pkcs7-mime; smime-type=signed-data"
FORGERIES = {
    "changed text": lambda p: p.sign(CONTENT).replace(b"Pay 1", b"Pay 9"),
    "changed opaque text": lambda p: cms_part(OPAQUE, p.sign(CONTENT, "-nodetach", "-outform", "DER").replace(b"Pay 1", b"Pay 9")),
    "no signature": lambda p: multipart(b"signed", CONTENT),
    "a third part": lambda p: multipart(b"signed", CONTENT, signature_part(p), CONTENT),
    "another type": lambda p: multipart(b"signed", CONTENT, CONTENT),
    "not DER": lambda p: multipart(b"signed", CONTENT, cms_part(b"application/pkcs7-signature", b"junk")),
    "opaque and not DER": lambda p: cms_part(OPAQUE, b"junk"),
    "no signer": lambda p: multipart(b"signed", CONTENT, cms_part(b"application/pkcs7-signature", p.certificates_only())),
    "opaque and no signer": lambda p: cms_part(OPAQUE, p.certificates_only()),
    "a signature of nothing, first": lambda p: multipart(b"signed", signature_part(p, b""), CONTENT),
    "a good layer inside a bad one": lambda p: multipart(b"signed", p.sign(CONTENT, "-nodetach"), signature_part(p)),
}


@pytest.mark.parametrize("method", ["Verify", "UnwrapSecurity"])
@pytest.mark.parametrize("case", FORGERIES)
def test_forgeries_fail(alice, method, case):
    mime = loaded(FORGERIES[case](alice))
    assert not getattr(mime, method)()
    assert mime.GetHeaderField("X-SignaturesValid") == ("no" if method == "UnwrapSecurity" else "")


def test_a_later_good_part_does_not_hide_a_bad_one(alice):
    unlabelled = cms_part(b"application/pkcs7-mime", alice.sign(CONTENT, "-nodetach", "-outform", "DER"))
    mime = loaded(multipart(b"mixed", alice.sign(CONTENT).replace(b"Pay 1", b"Pay 9"), unlabelled))
    assert mime.ContainsSignedParts() and not mime.UnwrapSecurity()
    assert mime.GetHeaderField("X-NumPartsSigned") == "2" and not mime.ContainsSignedParts()


def test_a_sender_cannot_write_the_verdict(alice):
    claim = b"X-NumPartsSigned: 1\r\nX-SignaturesValid: yes\r\n" + CONTENT
    for message in claim, alice.encrypt(claim):
        mime = loaded(message)
        assert mime.AddDecryptCert(alice.identity.load()) and mime.UnwrapSecurity()
        assert "X-Sign" not in mime.GetEntireHead() and "X-NumPartsSigned" not in mime.GetEntireHead()


def test_inner_fields_replace_outer_ones_in_a_header_of_any_size(alice):
    filler = b"".join(b"H%06d: x\r\n" % number for number in range(100_000))
    inner = b"subject: signed\r\nTo:\r\n" + filler + b"Content-Type: a/b\r\n" * 100_000 + CONTENT
    outer = b"Subject: forged\r\nTo: eve\r\nSubject: again\r\nDate: now\r\n"
    mime = loaded(outer + cms_part(OPAQUE, alice.sign(inner, "-nodetach", "-outform", "DER")))
    assert mime.Verify() and mime.IsPlainText() and mime.NumHeaderFields == 100_003
    assert mime.GetEntireHead().startswith("subject: signed\r\nDate: now\r\nH000000")


def test_signing_a_view_leaves_its_document_whole(alice):
    mime = loaded(multipart(b"mixed", b"Subject: inner\r\n" + CONTENT))
    before = written(mime)
    assert mime.GetPart(0).AddDetachedSignature2(alice.identity.load(), True) and written(mime) == before


def test_the_signature_may_come_first(alice):
    mime = loaded(written(loaded(multipart(b"signed", signature_part(alice), CONTENT))))
    assert mime.Verify() and mime.IsPlainText()


# Loads a message in a fresh interpreter, as text or as bytes (and then verifies it), writes the first part as the
# tree now holds it, and prints how far the resident size then stands above what it was before, the message let go.
KEPT_AFTER_LOADING = """
import gc, sys
from vantrel2 import Mime


def resident():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) << 10 for line in status if line.startswith("VmRSS:"))


path, how, written = sys.argv[1:]
message = open(path, "rb").read()
before = resident()
mime = Mime()
assert mime.LoadMime(message.decode()) if how == "text" else mime.LoadMimeBytes(memoryview(message)) and mime.Verify()
del message
gc.collect()
with open(written, "wb") as out:
    out.write(bytes(mime.GetPart(0).GetMimeBytes()))
print(resident() - before)
"""


@pytest.mark.parametrize("how", ["text", "verified"])
def test_a_small_signed_part_keeps_only_its_own_text(alice, tmp_path, how):
    """A signed part beside a large one keeps its own text only: not the copy with CRLF line ends that is made of a
    message with bare LFs read as text, nor the text of the signed part around it once Verify has taken that away."""
    large = b"Content-Type: text/plain\r\n\r\n" + (b"x" * 126 + b"\r\n") * (1 << 18)
    message = multipart(b"mixed", alice.sign(CONTENT), large)
    message = message.replace(b"\r\n", b"\n") if how == "text" else alice.sign(message)
    (tmp_path / "message.eml").write_bytes(message)
    # The sanitizer's quarantine would hold on to every freed chunk.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}
    kept = int(run_python("-c", KEPT_AFTER_LOADING, tmp_path / "message.eml", how, tmp_path / "part.eml", env=env))
    assert not PEAKS_ARE_OURS or kept < len(large) // 2, f"{kept >> 20} MiB more than the message"
    assert alice.verify((tmp_path / "part.eml").read_bytes()) == CONTENT


def signed_tree(levels, size):
    """Signed parts that each hold two signed parts of just under half their size, `levels` times over."""
    if levels == 0:
        return b"Content-Type: text/plain\r\n\r\n" + b"x" * size
    half = signed_tree(levels - 1, size // 2 - 300)
    mixed = b"Content-Type: multipart/mixed; boundary=m%d\r\n\r\n--m%d\r\n%s\r\n--m%d\r\n%s\r\n--m%d--\r\n"
    signed = b"Content-Type: multipart/signed; boundary=s%d\r\n\r\n--s%d\r\n%s\r\n--s%d\r\n%s\r\n--s%d--\r\n"
    signature = cms_part(b"application/pkcs7-signature", b"0\0")
    inner = mixed % (levels, levels, half, levels, half, levels)
    return signed % (levels, levels, inner, levels, signature, levels)


# Loads the message of the path given, once the setup has read it.
READ_TREE = """
import sys
from vantrel2 import Mime
message = open(sys.argv[1], "rb").read()
mime = Mime()
"""
LOAD_TREE = "assert mime.LoadMimeBytes(memoryview(message))"


def test_signed_parts_however_arranged_copy_at_most_twice_the_message(tmp_path):
    message = signed_tree(8, 16 << 20)
    (tmp_path / "tree.eml").write_bytes(message)
    # The sanitizer's quarantine would hold on to every freed chunk.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}
    grown, _ = peak_growth(READ_TREE, LOAD_TREE, tmp_path / "tree.eml", env=env)
    # The tree holds the text once and the copies are at most twice it; a copy at each level would be nine times it.
    assert not PEAKS_ARE_OURS or grown < 5 * len(message), f"{grown >> 20} MiB for {len(message) >> 20} MiB"
    peer_reads = [email.message_from_bytes(text) for text in (message, written(loaded(message)))]
    leaves = [[part.get_payload(decode=True) for part in tree.walk() if not part.is_multipart()] for tree in peer_reads]
    assert leaves[0] == leaves[1] and len(leaves[1]) == 2 * 256 - 1


@pytest.mark.parametrize(
    "settings",
    [{}, dict(Pkcs7CryptAlg="3des", Pkcs7KeyLength=192), dict(OaepPadding=True, Pkcs7KeyLength=256)],
    ids=["aes", "3des", "oaep"],
)
def test_each_recipient_can_decrypt(parties, settings):
    mime = configured(with_attachment(), **settings)
    content = written(mime)
    assert not mime.EncryptN() and "Must first add certificates" in mime.LastErrorText
    assert not mime.Encrypt(parties["eve"].identity.load()) and written(mime) == content
    for name in ("alice", "bob"):
        mime.AddEncryptCert(parties[name].identity.load(key=False))
    succeeds(mime, mime.EncryptN())
    assert mime.IsEncrypted() and mime.NumEncryptCerts == 2 and mime.GetHeaderField("Subject") == "Hello"
    assert parties["alice"].decrypt(written(mime)) == parties["bob"].decrypt(written(mime)) == content


DECRYPTIONS = {
    "cert": lambda mime, p: mime.DecryptUsingCert(p.identity.load()),
    "key": lambda mime, p: mime.Decrypt2(p.identity.load(key=False), p.private_key()),
    "pfx data": lambda mime, p: mime.DecryptUsingPfxData(memoryview(p.pfx.read_bytes()), "secret"),
    "pfx file": lambda mime, p: mime.DecryptUsingPfxFile(str(p.pfx), "secret"),
    "added pfx": lambda mime, p: mime.AddPfxSourceFile(str(p.pfx), "secret") and mime.Decrypt(),
    "added cert": lambda mime, p: mime.AddDecryptCert(p.identity.load()) and mime.Decrypt(),
}


@pytest.mark.parametrize("way", DECRYPTIONS)
@pytest.mark.parametrize("options", [[], ["-keyopt", "rsa_padding_mode:oaep"]], ids=["pkcs1", "oaep"])
def test_we_decrypt_for_the_right_recipient_only(parties, way, options):
    mime = loaded(parties["alice"].encrypt(CONTENT, *options))
    assert not DECRYPTIONS[way](mime, parties["bob"]) and mime.IsEncrypted()
    succeeds(mime, DECRYPTIONS[way](mime, parties["alice"]))
    assert mime.GetBodyDecoded() == "Pay 100 euros.\r\n" and mime.GetEncryptCert(0).SubjectCN == "alice"
    assert not mime.Decrypt() and "Not an encrypted message" in mime.LastErrorText


def test_nested_layers(parties, alice):
    message = parties["eve"].sign(alice.encrypt(parties["bob"].sign(CONTENT, "-nodetach")))
    verified, without_key, mime = loaded(message), loaded(message), loaded(message)
    assert verified.Verify() and verified.IsEncrypted()
    assert not without_key.UnwrapSecurity() and without_key.GetHeaderField("X-NumPartsEncrypted") == "1"
    mime.AddDecryptCert(alice.identity.load())
    succeeds(mime, mime.UnwrapSecurity())
    fields = ("X-NumPartsSigned", "X-SignaturesValid", "X-NumPartsEncrypted", "X-Decrypted")
    assert [mime.GetHeaderField(name) for name in fields] == ["2", "yes", "1", "yes"] and mime.IsPlainText()
    assert [mime.GetSignerCert(i).SubjectCN for i in range(mime.NumSignerCerts)] == ["eve", "bob"]
    assert mime.UnwrapSecurity() and not mime.Verify() and "Not a signed message" in mime.LastErrorText


SIGNERS = ("eve", "bob", "alice")  # outermost first: alice signs the text, bob what she wrote, eve what he wrote


@pytest.fixture(scope="module", params=[(), ("-crlfeol",)], ids=["as written", "crlf"])
def nested(parties, request):
    message = CONTENT
    for name in reversed(SIGNERS):
        message = parties[name].sign(message, *request.param)
    return message


def peer_verdicts(party, mime):
    """The peer's verdict on what each signed level writes, from this part down through the signed content."""
    verdicts = []
    while mime.IsSigned():
        verdicts.append(party.verifies(written(mime)))
        mime = mime.GetPart(0)
    return verdicts


def peer_unwraps(party, message, levels):
    """The peer verifies the outermost level, then what it yields, and so on, and gives what the innermost holds."""
    for _ in range(levels):
        message = party.verify(message)
    return message


def signers_of(mime):
    return [mime.GetSignerCert(i).SubjectCN for i in range(mime.NumSignerCerts)]


def first_part(mime, depth):
    for _ in range(depth):
        mime = mime.GetPart(0)
    return mime


def our_verdicts(message, levels):
    """What Verify finds at each level, outermost first, each in a message of its own: it judges a level of
    multipart/signed together with the levels inside it."""
    views = [first_part(loaded(message), depth) for depth in range(levels)]
    return [(view.Verify(), signers_of(view)) for view in views]


def verified_inwards(mime):
    """Verifies level after level until nothing signed is left, and gives the signers met."""
    signers = []
    while mime.IsSigned():
        assert mime.Verify(), mime.LastErrorText
        signers += signers_of(mime)
    return signers


SIGNATURE = b'filename="smime.p7s'
# One byte changed, and the signers whose signature covers it. The signature parts come in the order alice's, bob's,
# eve's.
TAMPERINGS = {
    "nothing": (None, 0, ()),
    "the text": (b"Pay 1", 0, SIGNERS),
    "alice's signature part": (SIGNATURE, 0, ("eve", "bob")),
    "bob's signature part": (SIGNATURE, 1, ("eve",)),
    "eve's signature part": (SIGNATURE, 2, ()),
}


@pytest.mark.parametrize("convert", [bytes, bytes.decode], ids=["bytes", "text"])
@pytest.mark.parametrize("case", TAMPERINGS)
def test_nested_signatures_fail_only_at_the_levels_that_cover_a_change(alice, nested, convert, case):
    marker, occurrence, covering = TAMPERINGS[case]
    message = byte_changed(nested, marker, occurrence) if marker else nested
    valid = [name not in covering for name in SIGNERS]
    assert peer_verdicts(alice, loaded(convert(message))) == valid

    assert our_verdicts(convert(message), len(SIGNERS)) == [(ok, list(SIGNERS[at:])) for at, ok in enumerate(valid)]

    whole = loaded(convert(message))
    assert whole.UnwrapSecurity() == all(valid) and whole.IsPlainText()
    fields = [whole.GetHeaderField(name) for name in ("X-NumPartsSigned", "X-SignaturesValid")]
    assert fields == ["3", "yes" if all(valid) else "no"]
    assert signers_of(whole) == list(SIGNERS)


def appended(view):
    copy = Mime()
    assert copy.NewMultipartMixed() and copy.AppendPart(view) and copy.AppendPart(text_part())
    return copy.GetPart(0)


def changed(mime, method, *arguments):
    assert getattr(mime, method)(*arguments), mime.LastErrorText
    return mime


def kept_below(message, depth, method, *arguments):
    """A view of a level below the root, taken before the root moves to a document of its own."""
    root = loaded(message)
    view = first_part(root, depth)
    changed(root, method, *arguments)
    return view


def bobs(parties):
    return parties["bob"].identity.load()


def decrypted(party, message):
    mime = loaded(party.encrypt(message))
    assert mime.AddDecryptCert(party.identity.load()) and mime.Decrypt()
    return mime


# Where a signed level goes, and what becomes of the message that it came from, before it is judged: the Mime that
# holds the level, and the signers of the levels from there in.
KEPT = {
    "loaded": lambda m, p: (loaded(m), SIGNERS),
    "a view, its root freed": lambda m, p: (first_part(loaded(m), 1), SIGNERS[1:]),
    "a view, its root reloaded": lambda m, p: (kept_below(m, 2, "LoadMimeBytes", memoryview(CONTENT)), SIGNERS[2:]),
    "a view, its root signed": lambda m, p: (kept_below(m, 1, "AddDetachedSignature", bobs(p)), SIGNERS[1:]),
    "appended to another message": lambda m, p: (appended(first_part(loaded(m), 1)), SIGNERS[1:]),
    "moved into multipart/mixed": lambda m, p: (changed(loaded(m), "ConvertToMultipartMixed").GetPart(0), SIGNERS),
    "decrypted": lambda m, p: (decrypted(p["bob"], m), SIGNERS),
    "signed again": lambda m, p: (changed(loaded(m), "AddDetachedSignature", bobs(p)), ("bob", *SIGNERS)),
    "signed again, opaque": lambda m, p: (changed(loaded(m), "ConvertToSigned", bobs(p)), ("bob", *SIGNERS)),
}


@pytest.mark.parametrize("case", KEPT)
def test_a_signed_level_keeps_its_bytes_wherever_it_goes(parties, alice, nested, case):
    mime, signers = KEPT[case](nested, parties)
    assert peer_unwraps(alice, written(mime), len(signers)) == CONTENT
    assert peer_unwraps(alice, mime.GetMime().encode(), len(signers)) == CONTENT
    assert verified_inwards(mime) == list(signers) and mime.IsPlainText()


def test_a_cleared_level_writes_what_it_now_holds(alice, nested):
    mime = loaded(nested)
    content = mime.GetPart(0)
    assert content.NewMultipartMixed() and content.AppendPart(text_part("Pay 900 euros.\r\n"))
    assert b"Pay 900" in written(mime) and b"Pay 100" not in written(mime)
    assert peer_verdicts(alice, mime) == [False] and not mime.Verify()


@pytest.mark.parametrize("signed", [False, True])
def test_a_wrapped_document_is_not_taken_for_mime(alice, signed):
    document = (b"%PDF\n\n\0", "-binary", "-outform", "DER")
    der = alice.sign(*document, "-nodetach") if signed else alice.encrypt(*document)
    mime = loaded(cms_part((OPAQUE if signed else b"application/pkcs7-mime") + b"; name=report.pdf.p7m", der))
    assert mime.AddDecryptCert(alice.identity.load()) and mime.UnwrapSecurity()
    assert (mime.ContentType, mime.Filename, bytes(mime.GetBodyBinary())) == ("application/pdf", "report.pdf", b"%PDF\n\n\0")


def test_settings():
    names = ("SigningHashAlg", "SigningAlg", "Pkcs7CryptAlg", "Pkcs7KeyLength", "OaepHash", "OaepMgfHash", "Micalg")
    mime = Mime()
    assert [getattr(mime, name) for name in names] == ["sha1", "PKCS1-V1_5", "aes", 128, "sha256", "sha1", ""]
    configured(mime, Micalg="SHA-256", SigningAlg="Pss", Pkcs7CryptAlg="3des", OaepHash="none", OaepMgfHash=" SHA-384")
    assert [getattr(mime, name) for name in names] == ["sha256", "RSASSA-PSS", "des", 128, "sha1", "sha384", "sha256"]
