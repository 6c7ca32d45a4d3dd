"""The Ecc and EdDSA types, against OpenSSL, `cryptography` and the published vectors."""
import hashlib

import pytest
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, ed25519
from cryptography.hazmat.primitives.asymmetric.utils import Prehashed, decode_dss_signature, encode_dss_signature
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat, load_der_private_key

import vantrel2
from peers.keys import der_spellings, our_private_key, our_public_key, sample_key
from peers.vectors import ROOT, records
from support import bin_data, fails, noise, run, succeeds

DATA = noise(3000)
DIGEST = hashlib.sha256(DATA).digest()
CURVES = ["prime192v1", "secp224r1", "prime256v1", "secp384r1", "secp521r1", "secp256k1",
          *(f"brainpoolP{bits}r1" for bits in (160, 192, 224, 256, 320, 384, 512))]


def public_point(curve, x, y):
    """None when the point is refused."""
    key = vantrel2.PublicKey()
    return key if key.LoadEcdsa(curve, x, y) else None


@pytest.mark.parametrize("curve", CURVES)
def test_every_curve_against_openssl(curve, tmp_path):
    ecc, prng = vantrel2.Ecc(), vantrel2.Prng()
    ours, theirs = succeeds(ecc, ecc.GenEccKey(curve, prng)), vantrel2.PublicKey()
    our_file, their_file, signature_file = (tmp_path / name for name in ("ours", "theirs", "signature"))
    our_file.write_text(ours.GetPublicKey().GetPem(True))
    run("openssl", "ecparam", "-genkey", "-noout", "-name", curve, "-out", their_file)
    assert theirs.LoadFromString(run("openssl", "pkey", "-pubout", "-in", their_file).decode())

    secret = run("openssl", "pkeyutl", "-derive", "-inkey", their_file, "-peerkey", our_file)
    assert bytes.fromhex(ecc.SharedSecretENC(ours, theirs, "hex")) == secret
    signature_file.write_bytes(bytes.fromhex(ecc.SignHashENC(DIGEST.hex(), "hex", ours, prng)))
    run("openssl", "pkeyutl", "-verify", "-pubin", "-inkey", our_file, "-sigfile", signature_file, stdin=DIGEST)
    signature = run("openssl", "pkeyutl", "-sign", "-inkey", their_file, stdin=DIGEST).hex()
    assert [ecc.VerifyBd(bin_data(data), "sha256", signature, "hex", theirs) for data in (DATA, b"other")] == [1, 0]


def test_nist_ecdsa():
    ecc = vantrel2.Ecc()
    for case in records("asymmetric/ECDSA/FIPS_186-3/SigVer.rsp", last="result"):
        curve, digest = case["section"].split(",")
        if curve.startswith("P-"):
            key = public_point(curve, case["qx"], case["qy"])
            hashed = hashlib.new(digest.replace("-", ""), bytes.fromhex(case["msg"])).hexdigest()
            signature = encode_dss_signature(int(case["r"], 16), int(case["s"], 16)).hex()
            assert (key is not None and ecc.VerifyHashENC(hashed, signature, "hex", key) == 1) == case["result"].startswith("P"), case


def test_nist_ecdh_with_bad_points():
    ecc, curves = vantrel2.Ecc(), {"EA": "P-192", "EB": "P-224", "EC": "P-256", "ED": "P-384", "EE": "P-521"}
    for case in records("asymmetric/ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax", last="result"):
        curve = curves[case["section"][:2]]
        peer = public_point(curve, case["qscavsx"], case["qscavsy"])
        if "CAVS's Static public key" in case["result"]:
            assert peer is None, case
        elif case["result"].startswith("P"):
            assert int(ecc.SharedSecretENC(ecc.GenEccKey2(curve, case["dsiut"], "hex"), peer, "hex"), 16) == int(case["z"], 16)


def test_signature_forms():
    ecc, key = vantrel2.Ecc(), sample_key("p256")
    signature = bytes.fromhex(ecc.SignBd(bin_data(DATA), "sha256", "hex", our_private_key(key), vantrel2.Prng()))
    key.public_key().verify(signature, DATA, ec.ECDSA(hashes.SHA256()))
    raw = "{:064x}{:064x}".format(*decode_dss_signature(signature))
    assert len(signature) <= 70
    assert [ecc.VerifyHashENC(DIGEST.hex(), given, "hex", our_public_key(key)) for given in (raw, raw[2:], "zz", "")] == [1, -1, -1, -1]


@pytest.mark.parametrize("name, named, signed_with, verdict", [
    ("sha256", hashes.SHA256(), hashes.SHA256(), 1),
    ("SHA-384", hashes.SHA384(), hashes.SHA384(), 1),
    ("sha3-256", hashes.SHA3_256(), hashes.SHA3_256(), 1),
    ("sha256", hashes.SHA256(), hashes.SHA1(), 0),
    ("sha224", hashes.SHA224(), hashes.SHA1(), -1),  # read as SHA-1 when signing
    ("sha512-256", hashes.SHA512_256(), hashes.SHA512(), -1),  # read as SHA-512 when signing
], ids=["sha256", "sha384", "sha3-256", "sha1 as sha256", "sha1 as sha224", "sha512 as sha512-256"])
def test_data_is_verified_only_under_the_hash_it_names(name, named, signed_with, verdict):
    key, ecc = sample_key("p256"), vantrel2.Ecc()
    signature = key.sign(DATA, ec.ECDSA(signed_with))
    try:
        key.public_key().verify(signature, DATA, ec.ECDSA(named))
        peer_takes_it = True
    except InvalidSignature:
        peer_takes_it = False
    assert peer_takes_it == (verdict == 1)
    assert ecc.VerifyBd(bin_data(DATA), name, signature.hex(), "hex", our_public_key(key)) == verdict, ecc.LastErrorText
    assert verdict != -1 or "not one that signatures are verified with" in ecc.LastErrorText


def test_a_hash_name_that_holds_another_is_read_whole():
    key, ecc = sample_key("p256"), vantrel2.Ecc()
    signature = ecc.SignBd(bin_data(DATA), "ripemd256", "hex", our_private_key(key), vantrel2.Prng())
    digest = bytes.fromhex(run("php", "-r", "echo hash('ripemd256', stream_get_contents(STDIN));", stdin=DATA).decode())
    key.public_key().verify(bytes.fromhex(signature), digest, ec.ECDSA(Prehashed(hashes.SHA256())))
    assert ecc.VerifyBd(bin_data(DATA), "ripemd256", signature, "hex", our_public_key(key)) == 1, ecc.LastErrorText


def test_an_ecdsa_signature_has_one_spelling():
    key, ecc = sample_key("p256"), vantrel2.Ecc()
    public = our_public_key(key)
    signature = next(signature for signature in (key.sign(DATA, ec.ECDSA(hashes.SHA256())) for _ in range(200))
                     if decode_dss_signature(signature)[0].bit_length() % 8 == 0)
    assert ecc.VerifyHashENC(DIGEST.hex(), signature.hex(), "hex", public) == 1
    for name, spelling in der_spellings(signature).items():
        with pytest.raises(InvalidSignature):
            key.public_key().verify(spelling, DATA, ec.ECDSA(hashes.SHA256()))
        assert ecc.VerifyHashENC(DIGEST.hex(), spelling.hex(), "hex", public) != 1, name


@pytest.mark.parametrize("curve, width", [("secp224r1", 28), ("brainpoolP224r1", 28), ("brainpoolP320r1", 40),
                                          ("prime256v1", 32), ("secp521r1", 66)])
def test_a_raw_signature_is_twice_as_long_as_the_order(curve, width):
    ecc, prng = vantrel2.Ecc(), vantrel2.Prng()
    ours = succeeds(ecc, ecc.GenEccKey(curve, prng))
    der = bytes.fromhex(ecc.SignHashENC(DIGEST.hex(), "hex", ours, prng))
    raw = b"".join(number.to_bytes(width, "big") for number in decode_dss_signature(der))
    assert ecc.VerifyHashENC(DIGEST.hex(), raw.hex(), "hex", ours.GetPublicKey()) == 1
    assert ecc.VerifyHashENC(DIGEST.hex(), raw[1:].hex(), "hex", ours.GetPublicKey()) != 1


def test_an_ed25519_signature_takes_s_below_the_order_only():
    order = 2**252 + 27742317777372353535851937790883648493
    key, eddsa, public = ed25519.Ed25519PrivateKey.generate(), vantrel2.EdDSA(), vantrel2.PublicKey()
    assert public.LoadEd25519(key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw).hex())
    message, signature = next((message, key.sign(message)) for message in (DATA + bytes([i]) for i in range(200))
                              if int.from_bytes(key.sign(message)[32:], "little") + order < 2**253)
    malleable = signature[:32] + (int.from_bytes(signature[32:], "little") + order).to_bytes(32, "little")
    with pytest.raises(InvalidSignature):
        key.public_key().verify(malleable, message)
    assert eddsa.VerifyBdENC(bin_data(message), signature.hex(), "hex", public)
    assert not eddsa.VerifyBdENC(bin_data(message), malleable.hex(), "hex", public)


def test_seeded_generator_repeats_its_key():
    def key_after(entropy):
        prng = vantrel2.Prng()
        prng.AddEntropyBytes(memoryview(entropy))
        return bytes(vantrel2.Ecc().GenEccKey("P-256", prng).GetPkcs8())

    assert key_after(DIGEST) == key_after(DIGEST) != key_after(DATA[:32])


def test_ecc_refusals():
    ecc, prng, p256 = vantrel2.Ecc(), vantrel2.Prng(), our_private_key(sample_key("p256"))
    fails(ecc, ecc.GenEccKey("unknown", prng), "Unsupported ECC curve..")
    fails(ecc, ecc.GenEccKey2("P-256", "not hex", "hex"), "Failed to decode K.")
    fails(ecc, ecc.GenEccKey2("P-256", "00", "hex"))
    fails(ecc, ecc.SignHashENC(DIGEST.hex(), "hex", vantrel2.PrivateKey(), prng), "Private key is invalid.")
    fails(ecc, ecc.SignHashENC(DIGEST.hex(), "hex", our_private_key(sample_key("rsa")), prng), "The key is not an ECC key.")
    fails(ecc, ecc.SharedSecretENC(p256, our_public_key(sample_key("rsa")), "hex"), "One or both keys are not ECC keys.")
    fails(ecc, ecc.SharedSecretENC(p256, our_public_key(sample_key("secp256k1")), "hex"))
    fails(ecc, ecc.SharedSecretENC(p256, p256.GetPublicKey(), "unknown"), "Failed to encode result.")
    assert ecc.VerifyHashENC(DIGEST.hex(), "00", "hex", vantrel2.PublicKey()) == -1


def test_ed25519_vectors():
    eddsa, private, public = vantrel2.EdDSA(), vantrel2.PrivateKey(), vantrel2.PublicKey()
    for line in (ROOT / "asymmetric/Ed25519/sign.input").read_text().splitlines()[::31]:
        secret, point, message, signed = line.split(":")[:4]
        data = bin_data(bytes.fromhex(message))
        assert private.LoadEd25519(secret[:64], point) and public.LoadEd25519(point)
        assert eddsa.SignBdENC(data, "hex", private).lower() == signed[:128]
        assert eddsa.VerifyBdENC(data, signed[:128], "hex", public)


def test_generated_ed25519_key():
    eddsa, ours, data = vantrel2.EdDSA(), our_private_key(sample_key("rsa")), bin_data(DATA)
    fails(eddsa, eddsa.SignBdENC(data, "hex", ours), "Private key is not ED25519")
    succeeds(eddsa, eddsa.GenEd25519Key(vantrel2.Prng(), ours))
    signature = eddsa.SignBdENC(data, "hex", ours)
    key = load_der_private_key(bytes.fromhex("302e020100300506032b657004220420" + ours.GetRawHex(vantrel2.StringBuilder())), None)
    assert bytes.fromhex(signature) == key.sign(DATA)
    public = ours.GetPublicKey()
    fails(eddsa, eddsa.VerifyBdENC(bin_data(DATA[1:]), signature, "hex", public), "Signature is not valid for the given data.")
    fails(eddsa, eddsa.VerifyBdENC(data, signature[2:], "hex", public), "Ed25519 signature should be 64 bytes.")
    fails(eddsa, eddsa.VerifyBdENC(data, signature, "hex", our_public_key(sample_key("p256"))), "Public key is not ED25519")


def test_x25519_over_the_stored_bytes():
    eddsa, private, public = vantrel2.EdDSA(), vantrel2.PrivateKey(), vantrel2.PublicKey()
    for case in records("asymmetric/X25519/rfc7748.txt", last="output_u"):
        assert private.LoadEd25519(case["input_scalar"], "") and public.LoadEd25519(case["input_u"])
        assert eddsa.SharedSecretENC(private, public, "hex").lower() == case["output_u"]
    public.LoadEd25519("00" * 32)
    fails(eddsa, eddsa.SharedSecretENC(private, public, "hex"), "low order")


def test_generators_seeded_alike_give_no_nonce_twice():
    ecc, key = vantrel2.Ecc(), our_private_key(sample_key("p256"))

    def r_of(digest):
        prng = vantrel2.Prng()
        assert prng.AddEntropy("0123", "hex")
        return decode_dss_signature(bytes.fromhex(ecc.SignHashENC(digest.hex(), "hex", key, prng)))[0]

    assert r_of(DIGEST) == r_of(DIGEST) != r_of(DIGEST[::-1])
    fails(ecc, ecc.SignHashENC("", "hex", key, vantrel2.Prng()))
