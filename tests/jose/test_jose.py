"""Jwt, Jws and Jwe against PyJWT and jwcrypto."""
import hmac
import json
import time

import jwt as pyjwt
import pytest
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding as asymmetric_padding
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from jwcrypto import jwe, jwk, jws
from jwcrypto.common import base64url_decode, base64url_encode
from support import configured, fails, noise, succeeds
from vantrel2 import JsonObject, Jwe, Jws, Jwt, PrivateKey, PublicKey, StringBuilder

TEXT = "Grüße " * 20
CLAIMS = {"sub": "zoë", "n": [1, 2]}
RSA = jwk.JWK.generate(kty="RSA", size=2048)
EC = {bits: jwk.JWK.generate(kty="EC", crv=f"P-{bits}") for bits in (256, 384, 521)}
PASSWORD = "pässword"


def secret(size):
    return jwk.JWK(kty="oct", k=base64url_encode(noise(size, seed=size)))


def header(**members):
    result = JsonObject()
    result.Load(json.dumps(members))
    return result


def halves(key):
    private, public = PrivateKey(), PublicKey()
    succeeds(private, private.LoadJwk(key.export_private()))
    succeeds(public, public.LoadFromString(key.export_public()))
    return private, public


def with_key(obj, key, index=0):
    if key is PASSWORD:
        assert obj.SetPassword(index, key)
    elif key.is_symmetric:
        assert (obj.SetMacKey if isinstance(obj, Jws) else obj.SetWrappingKey)(index, key["k"], "base64url")
    else:
        private, public = halves(key)
        assert obj.SetPrivateKey(index, private) and obj.SetPublicKey(index, public)
    return obj


def with_part(token, index, change):
    parts = token.split(".")
    parts[index] = base64url_encode(change(base64url_decode(parts[index])))
    return ".".join(parts)


def flipped(data):
    return data[:-1] + bytes([data[-1] ^ 1])


@pytest.mark.parametrize("alg", ["HS256", "HS384", "HS512"])
def test_tokens_with_a_mac(alg):
    tokens = Jwt()
    assert pyjwt.decode(tokens.CreateJwt(alg, json.dumps(CLAIMS, indent=2), "key"), "key", [alg]) == CLAIMS
    theirs = pyjwt.encode(CLAIMS, b"\xfe\x01", alg)
    assert tokens.VerifyJwt(theirs, "0xFE01") and json.loads(tokens.GetPayload(theirs)) == CLAIMS
    assert not tokens.VerifyJwt(theirs, "other") and theirs.split(".")[2] not in tokens.LastErrorText


@pytest.mark.parametrize("alg, key", [("RS256", RSA), ("RS512", RSA), ("ES256", EC[256]), ("ES384", EC[384]), ("ES512", EC[521])])
def test_tokens_with_a_key(alg, key):
    tokens, (private, public) = Jwt(), halves(key)
    assert pyjwt.decode(tokens.CreateJwtPk(alg, json.dumps(CLAIMS), private), key.export_to_pem(), [alg]) == CLAIMS
    theirs = pyjwt.encode(CLAIMS, key.export_to_pem(True, None), alg)
    assert succeeds(tokens, tokens.VerifyJwtPk(theirs, public)) and not tokens.VerifyJwtPk(with_part(theirs, 1, flipped), public)


def test_an_ed25519_token():
    key = jwk.JWK.generate(kty="OKP", crv="Ed25519")
    token, public = pyjwt.encode(CLAIMS, key.export_to_pem(True, None), "EdDSA"), halves(key)[1]
    assert Jwt().VerifyJwtPk(token, public) and not Jwt().VerifyJwtPk(with_part(token, 2, flipped), public)


def test_forged_tokens_are_refused():
    tokens, public = Jwt(), halves(RSA)[1]
    unsigned, empty_key = pyjwt.encode(CLAIMS, None, "none"), pyjwt.encode(CLAIMS, "", "HS256")
    for token in unsigned, empty_key, empty_key + ".", "", "..":
        assert not tokens.VerifyJwtPk(token, public)
        assert not any(tokens.VerifyJwt(token, key) for key in ("key", "7", "0x"))


def test_a_public_key_is_never_taken_for_a_mac_key():
    pem = RSA.export_to_pem()
    token = pyjwt.api_jws.PyJWS().encode(json.dumps(CLAIMS).encode(), b"x", "HS256")
    head_and_claims = token.rsplit(".", 1)[0]
    forged = head_and_claims + "." + base64url_encode(hmac.new(pem, head_and_claims.encode(), "sha256").digest())
    tokens, signatures, public = Jwt(), Jws(), halves(RSA)[1]
    fails(tokens, tokens.VerifyJwtPk(forged, public))
    assert signatures.SetPublicKey(0, public) and signatures.LoadJws(forged) and signatures.Validate(0) == -1
    assert "No MAC key" in signatures.LastErrorText


@pytest.mark.parametrize(
    "claim, offset, valid",
    [("exp", -30, True), ("exp", -100, False), ("exp", 2**32, True), ("nbf", 30, True), ("nbf", 2**32, False), ("nbf", 1e22, False)],
)
def test_token_times(claim, offset, valid):
    assert Jwt().IsTimeValid(pyjwt.encode({claim: Jwt().GenNumericDate(0) + offset}, "key"), 60) == valid
    assert Jwt().GenNumericDate(2**31 - 1) == pytest.approx(time.time() + 2**31, abs=60)


SIGNING_KEYS = {"HS": secret(64), "RS": RSA, "PS": RSA, "ES256": EC[256], "ES384": EC[384], "ES512": EC[521]}


@pytest.mark.parametrize("alg", [family + bits for family in ("HS", "RS", "PS", "ES") for bits in ("256", "384", "512")])
@pytest.mark.parametrize("compact", [True, False])
def test_signatures_both_ways(alg, compact):
    key = SIGNING_KEYS[alg if alg.startswith("ES") else alg[:2]]
    ours, theirs = with_key(configured(Jws(), PreferCompact=compact), key), jws.JWS()
    assert ours.SetPayload(TEXT, "utf-8", False) and ours.SetProtectedHeader(0, header(alg=alg))
    theirs.deserialize(succeeds(ours, ours.CreateJws()), key)
    assert theirs.payload.decode() == TEXT

    theirs = jws.JWS(b"theirs")
    theirs.add_signature(key, protected={"alg": alg})
    assert ours.LoadJws(theirs.serialize(compact)) and ours.Validate(0) == 1 and ours.GetPayload("utf-8") == "theirs"
    assert ours.LoadJws(with_part(theirs.serialize(True), 1, flipped)) and ours.Validate(0) == 0
    if alg.startswith("ES"):
        # r and s side by side are the one form; the same numbers in DER are another signature, which the peer refuses.
        respelt = with_part(theirs.serialize(True), 2, lambda raw: encode_dss_signature(
            int.from_bytes(raw[:len(raw) // 2], "big"), int.from_bytes(raw[len(raw) // 2:], "big")))
        with pytest.raises(jws.InvalidJWSSignature):
            jws.JWS().deserialize(respelt, key)
        assert ours.LoadJws(respelt) and ours.Validate(0) != 1


@pytest.mark.parametrize("alg, salt, mask, valid", [
    ("PS256", 32, hashes.SHA256(), True),
    ("PS256", 20, hashes.SHA256(), False),
    ("PS256", 0, hashes.SHA256(), False),
    ("PS256", 32, hashes.SHA1(), False),
    ("PS384", 48, hashes.SHA384(), True),
    ("PS384", 32, hashes.SHA384(), False),
    ("PS512", 64, hashes.SHA512(), True),
    ("PS512", 64, hashes.SHA256(), False),
])
def test_pss_signatures_have_a_salt_as_long_as_the_hash_and_mask_with_it(alg, salt, mask, valid):
    digest = {"256": hashes.SHA256(), "384": hashes.SHA384(), "512": hashes.SHA512()}[alg[2:]]
    signed = base64url_encode(json.dumps({"alg": alg})) + "." + base64url_encode(TEXT.encode())
    signature = RSA.get_op_key("sign").sign(signed.encode(), asymmetric_padding.PSS(asymmetric_padding.MGF1(mask), salt),
                                            digest)
    token = signed + "." + base64url_encode(signature)
    try:
        jws.JWS().deserialize(token, RSA)
        peer_takes_it = True
    except jws.InvalidJWSSignature:
        peer_takes_it = False
    ours = with_key(Jws(), RSA)
    assert peer_takes_it == valid
    # A mask of another hash leaves no padding to read, which is an error rather than a mismatch.
    assert ours.LoadJws(token) and (ours.Validate(0) == 1) == valid, ours.LastErrorText


def test_several_signatures_and_those_that_cannot_be_checked():
    ours, text = with_key(with_key(Jws(), RSA), secret(32), 1), StringBuilder()
    assert ours.SetProtectedHeader(0, header(alg="RS256")) and ours.SetUnprotectedHeader(1, header(alg="HS256", kid="b"))
    assert ours.SetPayload(TEXT, "utf-8", False) and ours.CreateJwsSb(text)
    for key in RSA, secret(32):
        jws.JWS().deserialize(text.GetAsString(), key)
    assert ours.LoadJwsSb(text) and [ours.Validate(index) for index in (0, 1, 2, 1001)] == [1, 1, -1, -1]
    assert ours.GetUnprotectedHeader(1).StringOf("kid") == "b" and ours.GetProtectedHeader(1) is None

    assert ours.LoadJws(pyjwt.encode(CLAIMS, None, "none")) and ours.Validate(0) == -1
    assert ours.SetProtectedHeader(0, header(alg="ES256")) and with_key(ours, EC[384]).CreateJws() == ""
    assert "curve does not match" in ours.LastErrorText


def their_decryption(text, key):
    message = jwe.JWE(algs=jwe.default_allowed_algs + ["RSA1_5"])
    message.deserialize(text, key)
    return message.payload.decode()


def their_encryption(key, **protected):
    message = jwe.JWE(TEXT.encode(), protected, algs=jwe.default_allowed_algs + ["RSA1_5"])
    message.add_recipient(key)
    return message


ENCS = {"A128CBC-HS256": 32, "A192CBC-HS384": 48, "A256CBC-HS512": 64, "A128GCM": 16, "A192GCM": 24, "A256GCM": 32}
ALGS = {
    "RSA1_5": (RSA, {}),
    "RSA-OAEP": (RSA, {"zip": "DEF"}),
    "RSA-OAEP-256": (RSA, {}),
    "A128KW": (secret(16), {}),
    "A192KW": (secret(24), {}),
    "A256KW": (secret(32), {}),
    "A128GCMKW": (secret(16), {"iv": base64url_encode(noise(12))}),
    "A192GCMKW": (secret(24), {"iv": base64url_encode(noise(12, seed=1))}),
    "A256GCMKW": (secret(32), {"iv": base64url_encode(noise(12, seed=2))}),
    "dir": (None, {}),
    "PBES2-HS256+A128KW": (PASSWORD, {"p2s": "c2FsdHNhbHQ", "p2c": 1000}),
    "PBES2-HS384+A192KW": (PASSWORD, {"p2s": "c2FsdHNhbHQ", "p2c": 1000}),
    "PBES2-HS512+A256KW": (PASSWORD, {"p2s": "c2FsdHNhbHQ", "p2c": 1000}),
    "ECDH-ES": (EC[521], {"apu": "QWxpY2U", "apv": "Qm9i"}),
    "ECDH-ES+A128KW": (EC[256], {}),
    "ECDH-ES+A192KW": (EC[384], {"zip": "DEF"}),
    "ECDH-ES+A256KW": (EC[521], {}),
}


@pytest.mark.parametrize("enc", ENCS)
@pytest.mark.parametrize("alg", ALGS)
def test_encryption_both_ways(alg, enc):
    key, more = ALGS[alg]
    key = key or secret(ENCS[enc])
    ours = with_key(Jwe(), key)
    assert ours.SetProtectedHeader(header(alg=alg, enc=enc, **more))
    compact = succeeds(ours, ours.Encrypt(TEXT, "utf-8"))
    assert compact.count(".") == 4 and their_decryption(compact, key) == TEXT

    chosen_by_us = {name: value for name, value in more.items() if name in ("zip", "apu", "apv")}
    theirs = their_encryption(key, alg=alg, enc=enc, **chosen_by_us).serialize(compact=True)
    assert ours.LoadJwe(theirs) and succeeds(ours, ours.Decrypt(0, "utf-8")) == TEXT
    for part, change in (3, flipped), (4, lambda tag: tag[:12]), (4, lambda tag: b"\xff" * len(tag)), (2, lambda iv: b""):
        assert ours.LoadJwe(with_part(theirs, part, change)) and ours.Decrypt(0, "utf-8") == ""


@pytest.mark.parametrize("alg, hash", [("RSA-OAEP-384", hashes.SHA384()), ("RSA-OAEP-512", hashes.SHA512())])
def test_oaep_with_larger_hashes_opens_with_the_peer(alg, hash):
    ours = with_key(Jwe(), RSA)
    assert ours.SetProtectedHeader(header(alg=alg, enc="A256GCM"))
    compact = succeeds(ours, ours.Encrypt(TEXT, "utf-8"))
    padding = asymmetric_padding.OAEP(asymmetric_padding.MGF1(hash), hash, None)
    cek = RSA.get_op_key("decrypt").decrypt(base64url_decode(compact.split(".")[1]), padding)
    protected, _, iv, ciphertext, tag = compact.split(".")
    opened = AESGCM(cek).decrypt(base64url_decode(iv), base64url_decode(ciphertext) + base64url_decode(tag), protected.encode())
    assert opened.decode() == TEXT and ours.LoadJwe(compact) and ours.Decrypt(0, "utf-8") == TEXT


def test_every_recipient_can_open_the_json_form():
    keys, ours = {"RSA-OAEP": RSA, "A128GCMKW": secret(16), "ECDH-ES+A256KW": EC[384]}, Jwe()
    assert ours.SetProtectedHeader(header(enc="A128GCM")) and ours.SetAad("context", "utf-8")
    for index, (alg, key) in enumerate(keys.items()):
        assert with_key(ours, key, index).SetRecipientHeader(index, header(alg=alg, kid=alg, iv=base64url_encode(noise(12))))
    text = succeeds(ours, ours.Encrypt(TEXT, "utf-8"))
    assert all(their_decryption(text, key) == TEXT for key in keys.values())
    assert ours.LoadJwe(text) and ours.NumRecipients == 3 and ours.FindRecipient("kid", "a128gcmkw", False) == 1
    assert [ours.Decrypt(index, "utf-8") for index in range(4)] == [TEXT, TEXT, TEXT, ""]
    assert ours.LoadJwe(json.dumps({**json.loads(text), "aad": "b3RoZXI"})) and ours.Decrypt(0, "utf-8") == ""


def test_the_compact_form_is_not_used_where_it_would_lose_something():
    two = with_key(with_key(Jwe(), secret(16)), jwk.JWK.generate(kty="oct", size=128), 1)
    assert two.SetProtectedHeader(header(alg="A128KW", enc="A128GCM"))
    assert len(json.loads(two.Encrypt(TEXT, "utf-8"))["recipients"]) == 2
    for alg, key in ("dir", secret(16)), ("ECDH-ES", EC[256]):
        one = with_key(Jwe(), key)
        assert one.SetProtectedHeader(header(enc="A128GCM")) and one.SetRecipientHeader(0, header(alg=alg))
        assert their_decryption(one.Encrypt(TEXT, "utf-8"), key) == TEXT


def test_a_recipient_past_the_list_has_no_key():
    key = secret(16)
    ours = with_key(configured(Jwe(), PreferCompact=False, PreferFlattened=False), key)
    assert ours.SetProtectedHeader(header(alg="dir", enc="A128GCM"))
    text = succeeds(ours, ours.Encrypt(TEXT, "utf-8"))
    assert their_decryption(text, key) == TEXT and ours.LoadJwe(text) and ours.Decrypt(0, "utf-8") == TEXT
    fails(ours, ours.Decrypt(1, "utf-8"), "A JWE parameter is missing.")


def test_unsound_key_agreement_is_refused():
    def off_the_curve(protected):
        members = json.loads(protected)
        members["epk"]["y"] = base64url_encode(flipped(base64url_decode(members["epk"]["y"])))
        return json.dumps(members).encode()

    ours = with_key(Jwe(), EC[256])
    theirs = their_encryption(EC[256], alg="ECDH-ES", enc="A128GCM").serialize(compact=True)
    assert ours.LoadJwe(with_part(theirs, 0, off_the_curve)) and ours.Decrypt(0, "utf-8") == ""
    assert "Failed to load epk" in ours.LastErrorText
    on_another_curve = their_encryption(EC[384], alg="ECDH-ES", enc="A128GCM").serialize(compact=True)
    assert ours.LoadJwe(on_another_curve) and ours.Decrypt(0, "utf-8") == ""
    assert "curves are different" in ours.LastErrorText
    assert with_key(ours, EC[256], 1).Encrypt(TEXT, "utf-8") == "" and "only one recipient" in ours.LastErrorText


@pytest.mark.parametrize("text, encoding", [("no hex", "hex"), ("7", "hex"), ("!!!", "base64")])
def test_a_key_that_does_not_decode_is_refused(text, encoding):
    assert not Jws().SetMacKey(0, text, encoding) and not Jwe().SetWrappingKey(0, text, encoding)


def test_content_is_never_encrypted_under_a_key_filled_up_with_zeros():
    ours = Jwe()
    assert ours.SetProtectedHeader(header(alg="dir", enc="A128GCM"))
    for key in "", "11" * 5:
        assert ours.SetWrappingKey(0, key, "hex")
        fails(ours, ours.Encrypt(TEXT, "utf-8"), "16, 24 or 32 bytes")

    under_zeros = their_encryption(jwk.JWK(kty="oct", k=base64url_encode(bytes(16))), alg="dir", enc="A128GCM")
    without_a_key = {**json.loads(under_zeros.serialize()), "header": {"alg": "RSA-OAEP"}}
    assert with_key(ours, RSA).LoadJwe(json.dumps(without_a_key))
    fails(ours, ours.Decrypt(0, "utf-8"))


def test_compressed_content_may_not_inflate_without_bound():
    key = secret(16)
    ours = with_key(Jwe(), key)
    for text, opens in ("a" * 900_000, True), (noise(600_000).hex(), True), ("a" * 3_000_000, False):
        message = jwe.JWE(text.encode(), {"alg": "dir", "enc": "A128GCM", "zip": "DEF"})
        message.add_recipient(key)
        assert ours.LoadJwe(message.serialize(compact=True))
        if opens:
            assert succeeds(ours, ours.Decrypt(0, "utf-8")) == text
        else:
            fails(ours, ours.Decrypt(0, "utf-8"), "larger than allowed")


def test_bad_rsa_padding_looks_like_a_bad_tag():
    ours, theirs = with_key(Jwe(), RSA), their_encryption(RSA, alg="RSA1_5", enc="A128CBC-HS256").serialize(compact=True)
    assert ours.LoadJwe(with_part(theirs, 1, flipped))
    fails(ours, ours.Decrypt(0, "utf-8"), "The HMAC auth tag does not match.")
    assert "PKCS" not in ours.LastErrorText


def test_one_object_writes_both_forms_and_minds_the_charset():
    ours = with_key(Jwe(), secret(16))
    assert ours.SetProtectedHeader(header(alg="A128GCMKW", enc="A128GCM", iv=base64url_encode(noise(12))))
    for ours.PreferCompact in True, False:
        assert their_decryption(ours.Encrypt(TEXT, "utf-8"), secret(16)) == TEXT
    assert ours.LoadJwe(ours.Encrypt(TEXT, "iso-8859-1")) and ours.Decrypt(0, "iso-8859-1") == TEXT
    fails(ours, ours.Decrypt(0, "utf-8"), "did not concur with the charset")


def test_malformed_claims_and_signatures():
    tokens, public = Jwt(), halves(EC[256])[1]
    fails(tokens, tokens.CreateJwt("HS256", '[{"exp": 1}]', "key"))
    theirs = pyjwt.encode(CLAIMS, EC[256].export_to_pem(True, None), "ES256")
    assert not tokens.VerifyJwtPk(with_part(theirs, 2, lambda numbers: numbers[:32] + b"\0" + numbers[32:]), public)


def test_token_parts_must_be_base64url():
    tokens, theirs = Jwt(), pyjwt.encode(CLAIMS, "key", "HS256")
    assert tokens.VerifyJwt(theirs, "key") and tokens.VerifyJwt(theirs + "=", "key")
    bad_claims = theirs.replace(".", ".*", 1)
    for token in theirs + "!", "*" + theirs:
        fails(tokens, tokens.VerifyJwt(token, "key"), "Failed to base64url decode.")
    fails(tokens, tokens.GetPayload(bad_claims), "Failed to base64url decode.")
    assert not tokens.IsTimeValid(bad_claims, 0)
    assert json.loads(succeeds(tokens, tokens.GetPayload(theirs))) == CLAIMS


URL_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def misspelled(part, how):
    """The part with a byte that base64url has not, or with the same bytes spelled with bits set past the last one."""
    if how == "respelled":  # a part of whole groups of three bytes has but one spelling: damage it otherwise
        return part[:-1] + URL_ALPHABET[URL_ALPHABET.index(part[-1]) + 1] if len(part) % 4 else part + "="
    return part[:4] + {"space": " ", "question mark": "?", "hash": "#", "plus": "+"}[how] + part[4:]


def with_misspelled_part(token, index, how):
    parts = token.split(".")
    parts[index] = misspelled(parts[index], how)
    return ".".join(parts)


@pytest.mark.parametrize("how", ["space", "question mark", "hash", "plus", "respelled"])
def test_every_part_is_base64url_in_its_one_spelling(how):
    token = pyjwt.encode(CLAIMS, "key", "HS256")
    assert Jwt().VerifyJwt(token, "key") and not Jwt().VerifyJwt(with_misspelled_part(token, 2, how), "key")
    assert Jwt().GetPayload(with_misspelled_part(token, 1, how if how != "respelled" else "space")) == ""

    key, theirs = secret(64), jws.JWS(b"payload")
    theirs.add_signature(key, protected={"alg": "HS256"})
    ours = with_key(Jws(), key)
    compact = theirs.serialize(True)
    assert ours.LoadJws(compact) and ours.Validate(0) == 1
    for index in 0, 2:
        assert not (ours.LoadJws(with_misspelled_part(compact, index, how)) and ours.Validate(0) == 1)
    as_json = json.loads(theirs.serialize(False))
    as_json["signature"] = misspelled(as_json["signature"], how)
    assert not (ours.LoadJws(json.dumps(as_json)) and ours.Validate(0) == 1)

    compact = their_encryption(secret(16), alg="A128KW", enc="A128GCM").serialize(compact=True)
    decrypting = with_key(Jwe(), secret(16))
    assert decrypting.LoadJwe(compact) and decrypting.Decrypt(0, "utf-8") == TEXT
    for index in 1, 3, 4:
        damaged = with_misspelled_part(compact, index, how)
        assert not (decrypting.LoadJwe(damaged) and decrypting.Decrypt(0, "utf-8") == TEXT), index
