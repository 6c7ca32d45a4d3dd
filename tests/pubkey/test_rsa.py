"""The Rsa type, against `cryptography`, OpenSSL and the published vectors."""
import base64
import hashlib

import pytest
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.asymmetric.utils import Prehashed
from cryptography.hazmat.primitives.serialization import load_der_private_key

import vantrel2
from peers import pki
from peers.keys import our_private_key, our_public_key, private_bytes, public_bytes, sample_key
from peers.vectors import records
from support import TakingBytes, bin_data, configured, fails, noise, run, succeeds

DATA = noise(500)
V15 = padding.PKCS1v15()


def new_rsa(**properties):
    return configured(TakingBytes(vantrel2.Rsa()), **properties)


def with_key(key=None, **properties):
    ours = new_rsa(**properties)
    succeeds(ours, ours.ImportPrivateKey(private_bytes(key or sample_key("rsa")).decode()))
    return ours


def pieces(data, size):
    return [bytes(data[at:at + size]) for at in range(0, len(data), size)]


def test_generated_key_and_its_exports():
    ours, other = new_rsa(), new_rsa()
    fails(ours, ours.ExportPublicKey())
    succeeds(ours, ours.GenerateKey(1033))
    for size in (511, 8193):
        fails(ours, ours.GenerateKey(size), "RSA key size out of range")
    key = load_der_private_key(bytes(ours.ExportPrivateKeyObj().GetPkcs8()), None)
    assert (key.key_size, ours.NumBits, key.public_key().public_numbers().e) == (1040, 1040, 65537)
    assert ours.VerifyPrivateKey(ours.ExportPrivateKey())
    assert other.ImportPrivateKey(ours.ExportPrivateKey()) and other.SignBytes(DATA, "sha1") == key.sign(DATA, V15, hashes.SHA1())
    assert other.ImportPublicKeyObj(ours.ExportPublicKeyObj()) and other.ExportPublicKey() == ours.ExportPublicKey()
    fails(other, other.ExportPrivateKeyObj(), "Not a private key.")
    fails(other, other.SignBytes(DATA, "sha1"))


def test_failed_imports_keep_the_key():
    ours = with_key()
    xml = ours.ExportPrivateKey()
    fails(ours, ours.ImportPrivateKey(private_bytes(sample_key("p256")).decode()), "Was not an RSA key.")
    fails(ours, ours.ImportPrivateKeyObj(our_private_key(sample_key("ed25519"))), "Was not an RSA key.")
    fails(ours, ours.ImportPublicKeyObj(vantrel2.PublicKey()))
    fails(ours, ours.ImportPublicKey("no key"))
    fails(ours, ours.VerifyPrivateKey(xml.replace("<D>", "<D>AAAB")), "RSA key verification failed")
    assert ours.ExportPrivateKey() == xml


def test_strong_name_file(tmp_path):
    run("openssl", "rsa", "-outform", "MSBLOB", "-out", tmp_path / "key.snk", stdin=private_bytes(sample_key("rsa")))
    ours = new_rsa()
    assert ours.ImportPrivateKey(succeeds(ours, ours.SnkToXml(str(tmp_path / "key.snk"))))
    assert ours.ExportPrivateKey() == with_key().ExportPrivateKey()


def test_keys_of_certificates():
    ours, identity = new_rsa(), pki.root(key="rsa")
    fails(ours, ours.SetX509Cert(identity.load(key=False), True), "Incoming certificate does not have a private key.")
    fails(ours, ours.SetX509Cert(pki.root().load(), False), "Was not an RSA key.")
    for use_private_key in (False, True):
        fails(ours, ours.SetX509Cert(vantrel2.Cert(), use_private_key))
    signature = identity.key.sign(DATA, V15, hashes.SHA256())
    assert ours.SetX509Cert(identity.load(), False) and ours.VerifyBytes(DATA, "sha256", signature) and not ours.ExportPrivateKey()
    assert ours.SetX509Cert(identity.load(), True) and ours.SignBytes(DATA, "sha256") == signature


@pytest.mark.parametrize("settings, scheme, capacity", [
    ({}, V15, 245),
    ({"OaepPadding": True}, padding.OAEP(padding.MGF1(hashes.SHA1()), hashes.SHA1(), None), 214),
    ({"OaepPadding": True, "OaepHash": "SHA-512", "OaepMgfHash": "sha256"},
     padding.OAEP(padding.MGF1(hashes.SHA256()), hashes.SHA512(), None), 126),
])
def test_encryption_in_blocks(settings, scheme, capacity):
    ours, key = with_key(**settings), sample_key("rsa")
    for data in (b"", DATA[:capacity], DATA):
        encrypted = succeeds(ours, ours.EncryptBytes(data, False))
        # An empty message takes one block too.
        assert [key.decrypt(block, scheme) for block in pieces(encrypted, 256)] == (pieces(data, capacity) or [b""])
        theirs = b"".join(key.public_key().encrypt(piece, scheme) for piece in pieces(data, capacity) or [b""])
        assert succeeds(ours, ours.DecryptBytes(theirs, True)) == data
    fails(ours, ours.DecryptBytes(b"", True), "There is no ciphertext to decrypt.")
    ours.OaepPadding = not ours.OaepPadding
    ours.DecryptBytes(theirs, True)
    assert not ours.LastMethodSuccess


def test_ciphertext_variants():
    ours, key = with_key(), sample_key("rsa")
    block = next(block for block in iter(lambda: key.public_key().encrypt(b"text", V15), None) if block[0] == 0)
    assert ours.DecryptBytes(block[1:], True) == b"text"
    fails(ours, ours.DecryptBytes(block[2:], True), "Input size must be a multiple of modulus length")
    assert ours.DecryptBytes(ours.EncryptBytes(DATA, True), False) == DATA
    ours.LittleEndian = ours.NoUnpad = True
    raw = bytes(ours.DecryptBytes(b"".join(word[::-1] for word in pieces(block, 4)), True))
    assert len(raw) == 256 and raw.startswith(b"\0\2") and raw.endswith(b"\0text")


def test_without_room_or_key():
    ours, data = new_rsa(), bin_data(b"kept")
    fails(ours, ours.EncryptBd(data, False), "too small for PKCS v1.5 padding")
    fails(ours, ours.DecryptBd(data, True), "Invalid modulus length")
    fails(ours, ours.OpenSslSignBd(data), "No signature key.")
    fails(ours, ours.OpenSslVerifyBd(data))
    assert data.GetBinary() == b"kept" and not ours.VerifyBytes(DATA, "sha1", DATA)
    ours = with_key(rsa.generate_private_key(65537, 1040), OaepPadding=True, OaepHash="sha512")
    fails(ours, ours.EncryptBytes(b"x", False), "too small for OAEP padding")


@pytest.mark.parametrize("digest", [hashes.MD5(), hashes.SHA1(), hashes.SHA256(), hashes.SHA384(), hashes.SHA512(), hashes.SHA3_256()],
                         ids=lambda digest: digest.name)
@pytest.mark.parametrize("bits", [1031, 2048])
def test_signatures(digest, bits):
    key = sample_key("rsa") if bits == 2048 else rsa.generate_private_key(3, bits)
    ours, hashed = with_key(key), hashlib.new(digest.name.replace("-", "_"), DATA).digest()
    pss = padding.PSS(padding.MGF1(digest), 17)
    assert ours.SignBytes(DATA, digest.name) == ours.SignHash(hashed, digest.name) == key.sign(DATA, V15, digest)
    configured(ours, OaepPadding=True, PssSaltLen=17)
    key.public_key().verify(bytes(ours.SignBytes(DATA, digest.name)), DATA, pss, digest)
    for ours.OaepPadding in (False, True):
        for uses_pss, signature in enumerate((key.sign(DATA, V15, digest), key.sign(DATA, pss, digest))):
            assert ours.VerifyBytes(DATA, digest.name, signature)
            assert ours.VerifyHash(hashed, digest.name, signature) == (ours.OaepPadding == bool(uses_pss))
            assert not ours.VerifyBytes(DATA + b"!", digest.name, signature)


def der(tag, content):
    return bytes([tag, len(content)]) + content


def digest_info(oid, digest, parameters=b"\5\0"):
    return der(0x30, der(0x30, der(6, bytes.fromhex(oid)) + parameters) + der(4, digest))


def raw_signature(key, payload, size=None):
    """A PKCS#1 v1.5 signature of whatever the payload is, made with the bare private key."""
    numbers, length = key.private_numbers(), key.key_size // 8
    block = b"\0\1" + b"\xff" * (length - 3 - len(payload)) + b"\0" + payload
    return pow(int.from_bytes(block, "big"), numbers.d, numbers.public_numbers.n).to_bytes(size or length, "big")


SHA256_OID = "608648016503040201"


@pytest.mark.parametrize("payload, size, valid", [
    (digest_info(SHA256_OID, hashlib.sha256(DATA).digest()), None, True),
    (digest_info(SHA256_OID, hashlib.sha256(DATA).digest(), b""), None, True),  # RFC 8017, 9.2 note 1
    (digest_info(SHA256_OID, hashlib.sha256(DATA).digest()), 257, False),
    (digest_info("2a864886f70d0205", hashlib.sha256(DATA).digest()), None, False),  # MD5
    (digest_info("2b0e03021a", hashlib.sha256(DATA).digest()), None, False),  # SHA-1
    (digest_info("608648016503040202", hashlib.sha256(DATA).digest()), None, False),  # SHA-384
    (digest_info("2a0304", hashlib.sha256(DATA).digest()), None, False),
    (digest_info(SHA256_OID, hashlib.sha256(DATA).digest())[:-1] + b"\0", None, False),
    (digest_info(SHA256_OID, hashlib.sha256(DATA).digest()) + b"\0", None, False),
], ids=["right", "no NULL", "longer than the modulus", "md5", "sha1", "sha384", "unknown", "other digest", "trailing"])
def test_a_pkcs1_signature_holds_exactly_the_digest_info_of_the_hash_named(payload, size, valid):
    key = sample_key("rsa")
    signature = raw_signature(key, payload, size)
    try:
        key.public_key().verify(signature, DATA, V15, hashes.SHA256())
        peer_takes_it = True
    except InvalidSignature:
        peer_takes_it = False
    assert peer_takes_it == valid or payload[4:6] != b"\5\0"
    ours = with_key(key)
    assert ours.VerifyHash(hashlib.sha256(DATA).digest(), "sha256", signature) == valid
    assert ours.VerifyBytes(DATA, "sha256", signature) == valid


DIGESTS = {"sha256": hashlib.sha256(DATA).digest(), "sha1": hashlib.sha1(DATA).digest(),
           "sha224": hashlib.sha224(DATA).digest(), "sha512-256": hashlib.new("sha512_256", DATA).digest()}
PEER_HASHES = {"sha256": hashes.SHA256(), "sha224": hashes.SHA224(), "sha512-256": hashes.SHA512_256()}


@pytest.mark.parametrize("name, digest, payload", [
    ("sha256", "sha256", digest_info(SHA256_OID, DIGESTS["sha256"])),
    ("sha256", "sha1", digest_info(SHA256_OID, DIGESTS["sha1"])),
    ("sha224", "sha224", digest_info("2b0e03021a", DIGESTS["sha224"])),  # read as SHA-1
    ("sha224", "sha1", digest_info("2b0e03021a", DIGESTS["sha1"])),
    ("sha512-256", "sha512-256", digest_info("608648016503040203", DIGESTS["sha512-256"])),  # read as SHA-512
], ids=["right", "sha1 digest as sha256", "sha224 digest as sha1", "sha1 as sha224", "sha512-256 as sha512"])
def test_verification_takes_only_hashes_it_knows_and_digests_of_their_length(name, digest, payload):
    key = sample_key("rsa")
    signature = raw_signature(key, payload)

    def peer_takes(data, algorithm):
        try:
            key.public_key().verify(signature, data, V15, algorithm)
            return True
        except (InvalidSignature, ValueError):
            return False

    ours = with_key(key)
    assert ours.VerifyHash(DIGESTS[digest], name, signature) == peer_takes(DIGESTS[digest], Prehashed(PEER_HASHES[name]))
    assert ours.VerifyBytes(DATA, name, signature) == peer_takes(DATA, PEER_HASHES[name])


def test_pss_takes_the_salt_length_that_is_set_and_a_signature_as_long_as_the_modulus():
    key, hashed = sample_key("rsa"), hashlib.sha256(DATA).digest()
    ours = with_key(key, OaepPadding=True, PssSaltLen=32)
    for salt in 0, 20, 32, 222:
        signature = key.sign(DATA, padding.PSS(padding.MGF1(hashes.SHA256()), salt), hashes.SHA256())
        assert ours.VerifyHash(hashed, "sha256", signature) == (salt == 32)
        assert configured(ours, PssSaltLen=-1).VerifyHash(hashed, "sha256", signature)
        assert not ours.VerifyHash(hashed, "sha256", b"\0" + signature)
        ours.PssSaltLen = 32


def test_a_digest_is_signed_only_as_its_own_hash():
    ours = with_key()
    fails(ours, ours.SignHash(hashlib.sha1(DATA).digest(), "sha256"), "not as long as a digest of the hash algorithm")
    fails(ours, ours.SignHash(hashlib.sha256(DATA).digest(), "no such hash"), "not as long as a digest of the hash")


def test_verification_finds_the_hash_and_the_byte_order():
    ours, signature = with_key(LittleEndian=True), sample_key("rsa").sign(DATA, V15, hashes.SHA1())
    assert ours.SignBytes(DATA, "sha1") == signature[::-1]
    assert ours.VerifyBytes(DATA, "sha256", signature[::-1]) and "correctHashAlgorithm: SHA-1" in ours.LastErrorText
    assert not ours.VerifyHash(hashlib.sha256(DATA).digest(), "sha256", signature)


@pytest.mark.parametrize("file", ["FIPS_186-2/SigVer15_186-3.rsp", "FIPS_186-2/SigVerPSS_186-3.rsp", "SigVer15EMTest.txt"])
def test_nist_signatures(file):
    ours = new_rsa(EncodingMode="hex", OaepPadding="PSS" in file)
    for case in records(f"asymmetric/RSA/{file}", last="result"):
        if case["shaalg"] != "SHA224":
            modulus, exponent = (base64.b64encode(bytes.fromhex(case[name].zfill(1024)).lstrip(b"\0")).decode() for name in "ne")
            assert ours.ImportPublicKey(f"<RSAKeyValue><Modulus>{modulus}</Modulus><Exponent>{exponent}</Exponent></RSAKeyValue>")
            assert ours.VerifyBytesENC(bytes.fromhex(case["msg"]), case["shaalg"], case["s"]) == case["result"].startswith("P"), case


def test_signatures_that_hold_their_data(tmp_path):
    ours, verifier = with_key(), new_rsa()
    (tmp_path / "key").write_bytes(private_bytes(sample_key("rsa")))
    signature = run("openssl", "pkeyutl", "-sign", "-inkey", tmp_path / "key", stdin=DATA[:20])
    verifier.ImportPublicKey(public_bytes(sample_key("rsa")).decode())
    assert ours.OpenSslSignBytes(DATA[:20]) == signature and verifier.OpenSslVerifyBytes(signature) == DATA[:20]
    fails(ours, ours.OpenSslSignBytes(DATA[:246]), "PKCS v1.5 message length too large")
    fails(verifier, verifier.OpenSslVerifyBytes(signature[:-1] + bytes([signature[-1] ^ 1])))
    ours.LittleEndian = True
    assert ours.OpenSslSignBytes(DATA[:20]) == signature[::-1] and ours.OpenSslVerifyBytes(signature[::-1]) == DATA[:20]


def test_forms_of_input_and_output():
    ours, key, text = with_key(Charset=" UTF-16 ", EncodingMode="hex_lower", VerboseLogging=True), sample_key("rsa"), "pâté"
    ours.ImportPrivateKeyObj(our_private_key(key))
    plain = text.encode("utf-16-le")
    data, result, digest = bin_data(plain), bin_data(b"replaced"), hashlib.sha256(plain).hexdigest()

    assert ours.EncryptBd(data, False) and plain.hex() not in ours.LastErrorText.lower()
    encrypted = [bytes(ours.EncryptString(text, False)), bytes.fromhex(ours.EncryptStringENC(text, False)),
                 bytes.fromhex(ours.EncryptBytesENC(plain, False)), bytes(data.GetBinary())]
    assert {key.decrypt(block, V15) for block in encrypted} == {plain}
    assert ours.DecryptString(encrypted[0], True) == ours.DecryptStringENC(encrypted[0].hex(), True) == text
    assert ours.DecryptBd(data, True) and data.GetBinary() == ours.DecryptBytesENC(encrypted[0].hex(), True) == plain

    signature = key.sign(plain, V15, hashes.SHA256())
    assert ours.SignBd(data, "sha256", result)
    assert {result.GetBinary().hex(), ours.SignString(text, "sha256").hex(), ours.SignStringENC(text, "sha256"),
            ours.SignBytesENC(plain, "sha256"), ours.SignHashENC(digest, "sha256")} == {signature.hex()}
    assert ours.VerifyBd(data, "sha256", result) and ours.VerifyString(text, "sha256", signature)
    assert ours.VerifyStringENC(text, "sha256", signature.hex()) and ours.VerifyHashENC(digest, "sha256", signature.hex())

    raw = ours.OpenSslSignBytesENC(plain)
    assert ours.OpenSslSignBd(data) and data.GetBinary().hex() == ours.OpenSslSignString(text).hex() == ours.OpenSslSignStringENC(text) == raw
    ours.ImportPublicKeyObj(our_public_key(key))
    assert ours.OpenSslVerifyString(bytes.fromhex(raw)) == ours.OpenSslVerifyStringENC(raw) == text
    assert ours.OpenSslVerifyBd(data) and data.GetBinary() == ours.OpenSslVerifyBytesENC(raw) == plain


def test_a_damaged_key_makes_no_signature_that_reveals_a_prime():
    ours = new_rsa()
    assert ours.ImportPrivateKey(with_key().ExportPrivateKey().replace("<DP>", "<DP>AAAB"))
    fails(ours, ours.SignBytes(DATA, "sha256"), "do not belong together")


def test_a_huge_key_is_refused_at_once():
    ours, number = new_rsa(), base64.b64encode(b"\x7f" * 20_000).decode()
    assert ours.ImportPublicKey(f"<RSAPublicKey><Modulus>{number}</Modulus><Exponent>{number}</Exponent></RSAPublicKey>")
    assert not ours.VerifyBytes(DATA, "sha256", b"signature") and "too large" in ours.LastErrorText


@pytest.mark.parametrize("exponent", [0, 1, 2, 65536])
def test_a_public_exponent_that_cannot_encrypt_is_refused(exponent):
    ours, modulus = new_rsa(), sample_key("rsa").public_key().public_numbers().n
    numbers = (base64.b64encode(value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big")).decode() for value in (modulus, exponent))
    assert ours.ImportPublicKey("<RSAPublicKey><Modulus>{}</Modulus><Exponent>{}</Exponent></RSAPublicKey>".format(*numbers))
    fails(ours, ours.EncryptBytes(b"text", False), "must be odd and at least 3")
    assert not ours.VerifyBytes(DATA, "sha256", bytes(256))
