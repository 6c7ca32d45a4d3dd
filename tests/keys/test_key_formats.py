"""PublicKey and PrivateKey: the unencrypted forms."""
import base64
import json
import random
from xml.etree import ElementTree

import pytest
from asn1crypto import keys as asn_keys
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, PublicFormat
from jwcrypto.jwk import JWK

import vantrel2
from peers.keys import GENERATORS, holds, our_private_key, our_public_key, private_bytes, public_bytes, sample_key
from support import bin_data, run, succeeds

KINDS = list(GENERATORS)
JWK_KINDS = ["rsa", "p256", "p384", "p521", "secp256k1", "ed25519"]


def b64(data):
    return base64.b64encode(data).decode()


def loaded(data):
    key = vantrel2.PrivateKey()
    succeeds(key, key.LoadPkcs8(memoryview(data if isinstance(data, bytes) else data.encode())))
    return key


def secret_of(key):
    return key.private_numbers() if hasattr(key, "private_numbers") else private_bytes(key)


def same_public_key(ours, key):
    return bytes(ours.GetDer(True)) == bytes(our_public_key(key).GetDer(True))


@pytest.mark.parametrize("kind, name, bits", [
    ("rsa", "rsa", 2048), ("dsa", "dsa", 1024), ("p256", "ecc", 256), ("p384", "ecc", 384), ("p521", "ecc", 528),
    ("secp256k1", "ecc", 256), ("brainpool", "ecc", 256), ("ed25519", "ed25519", 256)])
def test_der_and_pem_go_both_ways(kind, name, bits):
    key = sample_key(kind)
    forms = [PrivateFormat.PKCS8] + [PrivateFormat.TraditionalOpenSSL] * (kind != "ed25519")
    inputs = [private_bytes(key, encoding, form) for form in forms for encoding in (Encoding.DER, Encoding.PEM)]
    for data in inputs + [b64(inputs[0])]:
        ours = loaded(data)
        assert (ours.KeyType, ours.BitLength) == (name, bits)
        theirs = serialization.load_pem_private_key(ours.GetPkcs8Pem().encode(), None)
        assert secret_of(theirs) == secret_of(key)
    if kind != "ed25519":
        theirs = serialization.load_der_private_key(bytes(ours.GetPkcs1()), None)
        assert secret_of(theirs) == secret_of(key)

    public = ours.GetPublicKey()
    assert (public.KeyType, public.KeySize, public.Empty) == (name, bits, False)
    form = PublicFormat.PKCS1 if kind == "rsa" else PublicFormat.SubjectPublicKeyInfo
    assert bytes(public.GetDer(True)) == public_bytes(key, Encoding.DER, form)
    assert public.GetPem(True) == public_bytes(key, Encoding.PEM, form).decode().replace("\n", "\r\n")


@pytest.mark.parametrize("kind", KINDS)
def test_every_export_loads_again(kind):
    key = sample_key(kind)
    ours = our_private_key(key)
    for text in (ours.GetXml(), ours.GetJwk(), ours.GetPkcs1Pem(), ours.GetPkcs1ENC("base64")):
        assert holds(loaded(text), key)
    public, again = ours.GetPublicKey(), vantrel2.PublicKey()
    for text in (public.GetXml(), public.GetJwk(), public.GetPem(False), public.GetPkcs1ENC("base64"), ours.GetJwk()):
        succeeds(again, again.LoadFromString(text))
        assert same_public_key(again, key)


@pytest.mark.parametrize("kind", ["p256", "p384", "p521", "secp256k1"])
def test_the_long_public_form_spells_out_the_curve(kind):
    key = sample_key(kind)
    explicit = run("openssl", "ec", "-pubout", "-param_enc", "explicit", "-outform", "DER", stdin=private_bytes(key))
    ours = vantrel2.PublicKey()
    succeeds(ours, ours.LoadFromBinary(memoryview(explicit)))
    named = run("openssl", "ec", "-pubin", "-param_enc", "named_curve", stdin=ours.GetPem(False).encode())
    assert named == public_bytes(key)
    assert bytes(ours.GetDer(False)) == explicit


@pytest.mark.parametrize("field, value", [("order", 0), ("order", -1), ("order", 1), ("cofactor", "order"),
                                          ("cofactor", 2), ("cofactor", None), ("prime", "order"), ("b", 7)])
def test_spelled_out_parameters_must_be_those_of_a_known_curve(field, value):
    explicit = run("openssl", "ec", "-pubout", "-param_enc", "explicit", "-outform", "DER", stdin=private_bytes(sample_key("p256")))
    info = asn_keys.PublicKeyInfo.load(explicit)
    curve = info["algorithm"]["parameters"].chosen
    order = curve["order"].native
    if field == "prime":
        curve["field_id"]["parameters"] = order
    elif field == "b":
        curve["curve"]["b"] = value.to_bytes(32, "big")
    else:
        curve[field] = order if value == "order" else value
    altered = asn_keys.PublicKeyInfo.load(info.dump(force=True)).dump()
    assert not vantrel2.PublicKey().LoadFromBinary(memoryview(altered))


@pytest.mark.parametrize("kind", JWK_KINDS)
def test_jwk_and_thumbprint_agree_with_jwcrypto(kind):
    key = sample_key(kind)
    theirs = JWK.from_pyca(key)
    ours = loaded(theirs.export_private())
    assert holds(ours, key)
    assert JWK.from_json(ours.GetJwk()).export_to_pem(True, None) == private_bytes(key)
    assert ours.GetJwkThumbprint("SHA-256") == ours.GetPublicKey().GetJwkThumbprint("sha256") == theirs.thumbprint()


def test_rsa_xml_has_fixed_widths_and_falls_back_to_the_public_key():
    numbers = sample_key("rsa").private_numbers()
    xml = our_private_key(sample_key("rsa")).GetXml()
    expected = [("Modulus", numbers.public_numbers.n, 256), ("Exponent", 65537, 3), ("D", numbers.d, 256),
                ("P", numbers.p, 128), ("Q", numbers.q, 128), ("DP", numbers.dmp1, 128), ("DQ", numbers.dmq1, 128),
                ("InverseQ", numbers.iqmp, 128)]
    assert [(child.tag, child.text) for child in ElementTree.fromstring(xml)] == [
        (tag, b64(value.to_bytes(width, "big"))) for tag, value, width in expected]

    partial = loaded(xml.replace("DQ>", "Other>").replace("<Modulus>", "<ds:Modulus>&#13;").replace("/Mod", "/ds:Mod"))
    assert same_public_key(partial.GetPublicKey(), sample_key("rsa"))
    assert (partial.GetXml(), partial.GetPkcs8Pem(), partial.LastMethodSuccess) == ("", "", False)


def test_key_size_is_rounded_up_to_bytes():
    key = rsa.generate_private_key(3, 1025)
    assert (our_private_key(key).BitLength, our_public_key(key).KeySize) == (1025, 1032)


def test_pkcs8_attributes_survive():
    preamble = "Bag Attributes\n    friendlyName: a\nKey Attributes\n    X509v3 Key Usage: 80 \n"
    der = bytes(loaded(preamble + private_bytes(sample_key("rsa")).decode()).GetPkcs8())
    assert der.endswith(bytes.fromhex("a00d300b0603551d0f310403020080"))
    assert bytes(loaded(der).GetPkcs8()) == der


def test_dsa_pkcs8_with_bare_x_still_loads():
    key = sample_key("dsa")
    info = asn_keys.PrivateKeyInfo.load(private_bytes(key, Encoding.DER))
    x = key.private_numbers().x.to_bytes(20, "big")
    body = b"\2\1\0" + info["private_key_algorithm"].dump() + b"\4\x14" + x
    assert holds(loaded(b"\x30\x82" + len(body).to_bytes(2, "big") + body), key)


@pytest.mark.parametrize("kind, password", [("p256", ""), ("secp256k1", "BITCOIN"), ("p384", ""), ("p521", "")])
def test_raw_ec_keys(kind, password):
    key = sample_key(kind)
    scalar = key.private_numbers().private_value.to_bytes((key.key_size + 7) // 8, "big")
    point = public_bytes(key, Encoding.X962, PublicFormat.UncompressedPoint)
    ours, public_hex = vantrel2.PrivateKey(), vantrel2.StringBuilder()
    succeeds(ours, ours.LoadPkcs8Encrypted(memoryview(scalar), password))
    assert (ours.GetRawHex(public_hex), public_hex.GetAsString()) == (scalar.hex(), point.hex())

    public, middle = vantrel2.PublicKey(), 1 + len(scalar)
    succeeds(public, public.LoadEcdsa(key.curve.name, point[1:middle].hex(), point[middle:].hex()))
    assert same_public_key(public, key)
    oid = {oid_curve.name: oid for oid, oid_curve in ec._OID_TO_CURVE.items()}[key.curve.name].dotted_string
    texts = [f'<x:ECKeyValue><x:NamedCurve URI="urn:oid:{oid}"/><x:PublicKey>{b64(point)}</x:PublicKey></x:ECKeyValue>']
    for text in texts + [b64(point)] * (kind != "secp256k1"):
        succeeds(public, public.LoadFromString(text))
        assert same_public_key(public, key)
    assert not public.LoadEcdsa(key.curve.name, point[1:middle].hex(), "01") and public.Empty


def test_ed25519_always_derives_its_public_half():
    key = sample_key("ed25519")
    seed = private_bytes(key, Encoding.Raw, PrivateFormat.Raw)
    wrong = bytes(32)
    jwk = {"kty": "OKP", "crv": "ed25519", "d": b64(seed), "x": b64(wrong)}
    for text in (json.dumps(jwk), f"<Ed25519KeyValue>{b64(seed + wrong)}</Ed25519KeyValue>"):
        assert same_public_key(loaded(text).GetPublicKey(), key)

    ours = vantrel2.PrivateKey()
    assert not ours.LoadJwk(json.dumps({**jwk, "d": b64(seed[:31])}))
    assert ours.LoadEd25519(" 0420" + seed.hex(), wrong.hex()) and "Warning" in ours.LastErrorText
    assert not ours.LoadEd25519(seed.hex()[2:], "") and "privKeyLen: 31" in ours.LastErrorText
    assert holds(ours, key)
    assert bytes(ours.GetPkcs1()) == bytes.fromhex("302e020100300506032b656e04220420") + seed

    public = vantrel2.PublicKey()
    assert public.LoadEd25519(f" {public_bytes(key, Encoding.Raw, PublicFormat.Raw).hex()}\n")
    assert not public.LoadEd25519("00" * 31) and same_public_key(public, key)


def test_ed25519_comment_and_stored_public_key():
    """The example of RFC 8410 10.3."""
    der = base64.b64decode("MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhCoB8wHQYKKoZIhvcN"
                           "AQkJFDEPDA1DdXJkbGUgQ2hhaXJzgSEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=")
    assert bytes(loaded(der).GetPkcs8()) == der
    assert not vantrel2.PrivateKey().LoadPkcs8(memoryview(der[:-1] + b"\0"))


def test_pem_text_with_several_blocks():
    first, second = sample_key("p256"), sample_key("rsa")
    other = "junk\n-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n"
    text = other + (private_bytes(first) + public_bytes(second) + private_bytes(second)[:-40]).decode()
    assert holds(loaded(text), first)
    public = vantrel2.PublicKey()
    assert public.LoadFromString(text) and same_public_key(public, second)
    assert not public.LoadFromString(other) and "Failed to find a valid public key." in public.LastErrorText
    assert same_public_key(public, second)


@pytest.mark.parametrize("method, label", [
    ("SavePemFile", "PRIVATE KEY"), ("SaveRsaPemFile", "PRIVATE KEY"), ("SavePkcs8PemFile", "RSA PRIVATE KEY"),
    ("SavePkcs1File", None), ("SavePkcs8File", None), ("SaveXmlFile", None)])
def test_private_key_files_are_for_their_owner(tmp_path, method, label):
    path, ours = tmp_path / "key", our_private_key(sample_key("rsa"))
    succeeds(ours, getattr(ours, method)(str(path)))
    assert path.stat().st_mode & 0o777 == 0o600
    assert label is None or path.read_text().startswith(f"-----BEGIN {label}-----")
    for load in (ours.LoadPemFile, ours.LoadPkcs8File):
        assert not load(str(tmp_path / "missing")) and ours.KeyType == "empty"
        assert load(str(path)) and holds(ours, sample_key("rsa"))


def test_public_key_files(tmp_path):
    path, ours = str(tmp_path / "key"), our_public_key(sample_key("dsa"))
    for save, load in [(ours.SaveOpenSslDerFile, ours.LoadFromFile), (ours.SaveOpenSslPemFile, ours.LoadOpenSslPemFile),
                       (ours.SaveXmlFile, ours.LoadXmlFile)]:
        assert save(path) and load(path) and same_public_key(ours, sample_key("dsa"))
    assert not ours.LoadXmlFile(path + "x") and not ours.Empty
    assert not ours.LoadFromFile(path + "x") and (ours.Empty, ours.KeyType, ours.KeySize) == (True, "empty", 0)
    assert not ours.SavePemFile(True, path) and "No public key." in ours.LastErrorText
    assert vantrel2.PrivateKey().GetPublicKey() is None


def test_a_key_that_fails_to_load_stays_out_of_the_log():
    key = sample_key("ed25519")
    seed = private_bytes(key, Encoding.Raw, PrivateFormat.Raw)
    ours = vantrel2.PrivateKey()
    ours.VerboseLogging = True
    unknown_oid = private_bytes(key, Encoding.DER).replace(b"\x2b\x65\x70", b"\x2b\x65\x7f", 1)
    for data in (unknown_oid, f"<a><RSAKeyValue>{b64(seed)}</RSAKeyValue></a>".encode()):
        assert not ours.LoadPkcs8(memoryview(data)) and "Unrecognized" in ours.LastErrorText
        assert b64(seed)[:20] not in ours.LastErrorText and seed.hex()[:20] not in ours.LastErrorText.lower()


@pytest.mark.parametrize("kind", ["rsa", "dsa", "p256", "ed25519"])
def test_cut_and_garbled_keys_do_no_harm(kind):
    key, ours, dice = sample_key(kind), our_private_key(sample_key(kind)), random.Random(1)
    ssh = private_bytes(key, Encoding.PEM, PrivateFormat.OpenSSH).splitlines()
    armour = lambda blob: b"\n".join([ssh[0], base64.b64encode(blob), ssh[-1]])
    samples = [(bytes(data), bytes) for data in (ours.GetPkcs1(), ours.GetPkcs8(), ours.GetPublicKey().GetDer(False))]
    samples += [(text.encode(), bytes) for text in (ours.GetXml(), ours.GetJwk(), ours.GetPkcs8Pem())]
    for data, wrap in samples + [(base64.b64decode(b"".join(ssh[1:-1])), armour)]:
        for _ in range(100):
            bad = bytearray(data[:dice.choice([len(data), len(data), 1 + dice.randrange(len(data))])])
            bad[dice.randrange(min(len(bad), dice.choice([40, 9999])))] = dice.choice([0, 1, 0x80, dice.randrange(256)])
            if ours.LoadPkcs8(memoryview(wrap(bad))):
                ours.GetXml(), ours.GetPkcs8(), ours.GetPublicKey().GetJwk()
            else:
                assert ours.KeyType == "empty"


@pytest.mark.parametrize("word", ["beginner", "myPublicKey", "RSAKeyValue"])
def test_a_comment_or_key_id_does_not_decide_the_form(word):
    line = sample_key("ed25519").public_key().public_bytes(Encoding.OpenSSH, PublicFormat.OpenSSH) + b" " + word.encode()
    jwk = json.dumps({**json.loads(our_private_key(sample_key("p256")).GetJwk()), "kid": word}).encode()
    assert all(vantrel2.PublicKey().LoadBd(bin_data(text)) for text in (line, jwk)) and loaded(jwk)
