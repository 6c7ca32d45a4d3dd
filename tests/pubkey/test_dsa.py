"""The Dsa type, against `cryptography`, OpenSSL and the published vectors."""
import hashlib

import pytest
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat

import vantrel2
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
from peers.keys import der_spellings, private_bytes, public_bytes, sample_key
from peers.vectors import ROOT, records
from support import TakingBytes, configured, fails, noise, run, succeeds

DATA = noise(100)


def new_dsa(**properties):
    return configured(TakingBytes(vantrel2.Dsa()), **properties)


def loaded(method, *arguments, **properties):
    dsa = new_dsa(**properties)
    succeeds(dsa, getattr(dsa, method)(*arguments))
    return dsa


def assert_agrees_with_peer(dsa):
    """Signatures pass both ways. Returns the peer's view of the key."""
    key = serialization.load_pem_private_key(dsa.ToPem().encode(), None)
    dsa.Hash = hashlib.sha1(DATA).digest()
    succeeds(dsa, dsa.SignHash())
    key.public_key().verify(bytes(dsa.Signature), DATA, hashes.SHA1())
    dsa.Signature = key.sign(DATA, hashes.SHA1())
    succeeds(dsa, dsa.Verify())
    dsa.Hash = bytes(20)
    fails(dsa, dsa.Verify(), "DSA signature is invalid.")
    return key


@pytest.mark.parametrize("method, arguments, options, sizes", [("GenKey", [1024], "", (1024, 160)), ("GenKey", [2048], "", (2048, 256)),
                                                               ("GenKey", [2048], "legacyDsa", (2048, 160)),
                                                               ("GenKey2", [1024, 224], "", (1024, 224))])
def test_generated_keys(method, arguments, options, sizes):
    dsa = loaded(method, *arguments, UncommonOptions=options)
    assert (int(dsa.HexP, 16).bit_length(), int(dsa.HexQ, 16).bit_length()) == sizes and len(dsa.HexX) <= 40
    assert_agrees_with_peer(dsa)


def test_keys_over_given_parameters(tmp_path):
    pem_file, der_file = ROOT / "asymmetric/PEM_Serialization/dsaparam.pem", tmp_path / "der"
    run("openssl", "dsaparam", "-in", pem_file, "-outform", "DER", "-out", der_file)
    first = loaded("GenKeyFromParamsPemFile", str(pem_file))
    keys = [first, loaded("GenKeyFromParamsPem", pem_file.read_text()), loaded("GenKeyFromParamsDerFile", str(der_file)),
            loaded("GenKeyFromParamsDer", der_file.read_bytes()), loaded("GenKeyFromPQG", first.HexP, first.HexQ, first.HexG)]
    assert len({(key.HexP, key.HexQ, key.HexG) for key in keys}) == 1 and len({key.HexX for key in keys}) == len(keys)
    assert_agrees_with_peer(keys[-1])
    fails(first, first.GenKeyFromPQG(first.HexP, first.HexQ, first.HexP))
    fails(first, first.GenKeyFromParamsPem("no block"))


def test_key_forms(tmp_path):
    key, path = sample_key("dsa"), str(tmp_path / "key")
    der, public_der = private_bytes(key, Encoding.DER, PrivateFormat.TraditionalOpenSSL), public_bytes(key, Encoding.DER)
    dsa = loaded("FromPem", private_bytes(key).decode())
    encrypted = key.private_bytes(Encoding.PEM, PrivateFormat.TraditionalOpenSSL, serialization.BestAvailableEncryption(b"word"))
    group = (20, dsa.HexP, dsa.HexQ, dsa.HexG)
    assert dsa.ToDerFile(path) and (tmp_path / "key").stat().st_mode & 0o077 == 0
    for source in [("FromDer", der), ("FromDerFile", path), ("FromXml", dsa.ToXml(False)), ("SetKeyExplicit", *group, dsa.HexX),
                   ("FromEncryptedPem", "word", encrypted.decode())]:
        assert loaded(*source).ToDer() == der
    assert private_bytes(serialization.load_pem_private_key(dsa.ToEncryptedPem("word").encode(), b"word")) == private_bytes(key)

    assert dsa.ToPublicDerFile(path) and dsa.ToPublicDer() == public_der
    for source in [("FromPublicDer", public_der), ("FromPublicDerFile", path), ("FromPublicPem", dsa.ToPublicPem()),
                   ("FromXml", dsa.ToXml(True)), ("SetPubKeyExplicit", *group, dsa.HexY)]:
        public = loaded(*source)
        assert public.ToDer() == public_der and public.VerifyKey()
    fails(public, public.ToEncryptedPem("word"), "Not a private key.")
    fails(public, public.ToXml(False))


def test_a_signature_has_one_spelling():
    key = sample_key("dsa")
    dsa = loaded("FromPem", private_bytes(key).decode())
    dsa.Hash = hashlib.sha1(DATA).digest()
    # An r that fills its top byte needs a zero in front in DER. For some keys' q that is one signature in 256, so
    # the search is long enough that it never runs dry.
    dsa.Signature = next(signature for signature in (key.sign(DATA, hashes.SHA1()) for _ in range(6000))
                         if decode_dss_signature(signature)[0].bit_length() % 8 == 0)
    succeeds(dsa, dsa.Verify())
    for name, spelling in der_spellings(bytes(dsa.Signature)).items():
        with pytest.raises(InvalidSignature):
            key.public_key().verify(spelling, DATA, hashes.SHA1())
        dsa.Signature = spelling
        assert not dsa.Verify(), name


def test_nist_signatures():
    dsa = new_dsa()
    for case in records("asymmetric/DSA/FIPS_186-3/SigVer.rsp", last="result")[::11]:
        digest = hashlib.new(case["section"].split()[-1].replace("-", ""), bytes.fromhex(case["msg"])).hexdigest()
        dsa.SetEncodedHash("hex", digest[:len(case["q"])])  # the caller cuts the hash to q
        dsa.SetEncodedSignatureRS("hex", case["r"], case["s"])
        is_valid = dsa.SetPubKeyExplicit(20, case["p"], case["q"], case["g"], case["y"]) and dsa.Verify()
        assert is_valid == case["result"].startswith("P"), case


def test_missing_pieces():
    dsa = loaded("FromPem", private_bytes(sample_key("rsa")).decode())
    fails(dsa, dsa.SignHash(), "No DSA key has been loaded yet.")
    assert dsa.HexP == ""
    for dsa.GroupSize in (0, 256):
        fails(dsa, dsa.GenKey(1024))
    dsa.FromPem(private_bytes(sample_key("dsa")).decode())
    fails(dsa, dsa.SignHash(), "No hash has been set.")
    assert dsa.SetEncodedHash("unknown", "AQID") and dsa.GetEncodedHash("hex") == "010203"
    fails(dsa, dsa.Verify(), "No signature has been set.")
    assert dsa.SetEncodedSignature("hex", "3000") and dsa.GetEncodedSignature("base64") == "MAA="
    fails(dsa, dsa.Verify(), "Failed to verify DSA signature.")


def test_text_files_are_ansi(tmp_path):
    dsa, path = new_dsa(), tmp_path / "text"
    fails(dsa, dsa.LoadText(str(path)))
    assert dsa.SaveText("café", str(path)) and path.read_bytes() == b"caf\xe9" and dsa.LoadText(str(path)) == "café"


def test_a_huge_key_is_refused_at_once():
    numbers = "".join(f"<{name}>{'f39/' * 7000}</{name}>" for name in "PQGY")
    dsa = loaded("FromXml", f"<DSAKeyValue>{numbers}</DSAKeyValue>")
    assert dsa.SetEncodedHash("hex", "11" * 20) and dsa.SetEncodedSignatureRS("hex", "05", "02")
    fails(dsa, dsa.Verify(), "too large")
