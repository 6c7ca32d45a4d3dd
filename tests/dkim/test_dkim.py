"""DKIM signing and verification, each checked by python3-dkim in the other direction."""
import json
import re

import pytest
from dkim_tools import DOMAIN, MESSAGE, SELECTOR, peer_sign, peer_verifies, rsa_key, signer, verifier

from support import fails, succeeds
from vantrel2 import BinData, Dkim, PrivateKey

FOLDED_FROM = MESSAGE.replace(b"From: Ann", b"From:\r\n  Ann")
EMPTY_BODY = MESSAGE.split(b"\r\n\r\n")[0] + b"\r\n\r\n"
HEADERS_ONLY = MESSAGE.split(b"\r\n\r\n")[0] + b"\r\n"
NO_FINAL_CRLF = MESSAGE.rstrip(b"\r\n")
WITH_NUL = MESSAGE.replace(b"Hello  world", b"H\x00llo  world")


def signed(message, **settings):
    signing = signer(**settings)
    return bytes(succeeds(signing, signing.AddDkimSignature(memoryview(message))))


def verify(message, index=0, checking=None):
    checking = checking or verifier()
    return checking.VerifyDkimSignature(index, memoryview(message)), checking


@pytest.mark.parametrize("message", [MESSAGE, FOLDED_FROM, EMPTY_BODY, HEADERS_ONLY, NO_FINAL_CRLF])
@pytest.mark.parametrize("settings", [
    {},
    {"DkimCanon": "simple"},
    {"DkimAlg": "rsa-sha1"},
    {"DkimBodyLengthCount": 10},
    {"DkimHeaders": "from:to:subject:x-absent:date"},
])
def test_the_peer_verifies_what_we_sign(message, settings):
    signature = signed(message, **settings)
    assert signature.endswith(message + b"\r\n"), "the signed text is the message, with one CRLF more"
    assert peer_verifies(signature)
    assert verify(signature)[0]


def test_the_field_is_written_as_documented():
    signature = signed(MESSAGE, DkimBodyLengthCount=10, DkimAlg="rsa-sha1").decode()
    field = signature.split("\r\nReceived:")[0]
    lines = field.split("\r\n")
    assert lines[0] == "DKIM-Signature: v=1; a=rsa-sha1; c=relaxed/relaxed; q=dns/txt;"
    assert lines[1:5] == [f" d={DOMAIN}; s={SELECTOR};", " h=mime-version:date:message-id:subject:from:to:content-type;",
                          lines[3], " l=10;"]
    assert [len(line) for line in lines[5:]] == [71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71,
                                                 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71,
                                                 71, 71][: len(lines) - 6] + [len(lines[-1])]
    default = signed(MESSAGE).decode().split("\r\n")
    assert default[0] == "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; q=dns/txt;"
    assert [len(line) for line in default[4:9]] == [71, 71, 71, 71, 67], "b= 68 characters, then 70 a line"


@pytest.mark.parametrize("canonicalize", [(b"relaxed", b"relaxed"), (b"simple", b"simple"), (b"relaxed", b"simple"),
                                          (b"simple", b"relaxed")])
@pytest.mark.parametrize("message", [MESSAGE, EMPTY_BODY, WITH_NUL])
def test_we_verify_what_the_peer_signs(canonicalize, message):
    signature = peer_sign(message, canonicalize)
    ok, checking = verify(signature + message)
    assert ok, checking.LastErrorText
    info = json.loads(checking.VerifyInfo)
    assert list(info) == ["domain", "selector", "canonicalization", "algorithm", "signedHeaders", "verified"]
    assert info["canonicalization"] == b"/".join(canonicalize).decode() and info["verified"] == "yes"


def test_over_signed_and_repeated_fields_take_instances_from_the_bottom_up():
    # From signed twice with only one From present: the second names an empty field. X-Tag twice over two fields.
    twice = b"X-Tag: upper\r\n" + MESSAGE.replace(b"Subject:", b"X-Tag: lower\r\nSubject:")
    headers = [b"from", b"from", b"x-tag", b"x-tag", b"subject"]
    for message in (MESSAGE, twice):
        signature = peer_sign(message, headers=headers) + message
        assert verify(signature)[0]
        ours = signed(message, DkimHeaders="from:from:x-tag:x-tag:subject")
        assert peer_verifies(ours)
    # A From added on top afterwards is caught, because the over-signing covers its absence.
    assert not verify(b"From: Mallory <m@example.net>\r\n" + peer_sign(MESSAGE, headers=headers) + MESSAGE)[0]


@pytest.mark.parametrize("message, change", [
    (MESSAGE, lambda m: m.replace(b"Hello  world", b"Hello  World")),
    (MESSAGE, lambda m: m.replace(b"Subject: Hello", b"Subject: Jello")),
    (MESSAGE, lambda m: m + b"more text\r\n"),
    (WITH_NUL, lambda m: m.replace(b"H\x00llo", b"H\x00xyz")),
], ids=["body", "signed field", "appended body", "text after a NUL"])
def test_a_change_after_signing_fails(message, change):
    for whole in (peer_sign(message) + message, signed(message)):
        assert verify(whole)[0]
        ok, checking = verify(change(whole))
        assert not ok and not checking.LastMethodSuccess
        assert json.loads(checking.VerifyInfo)["verified"] == "no"


def test_a_body_length_count_covers_only_that_much():
    signature = peer_sign(MESSAGE, length=True) + MESSAGE
    assert verify(signature + b"appended later\r\n")[0]
    ours = signed(MESSAGE, DkimBodyLengthCount=10)
    assert b" l=10;" in ours and verify(ours + b"appended later\r\n")[0]
    assert not verify(ours.replace(b"Hello", b"Jello"))[0]
    # More than the body holds: l= gives the canonical length, and the whole body is covered.
    whole = signed(MESSAGE, DkimBodyLengthCount=1_000_000)
    assert re.search(rb" l=(\d+);", whole).group(1) == b"27" and peer_verifies(whole)


@pytest.mark.parametrize("value", [b"-5", b"99999999999999999999999", b"ten"])
def test_an_absurd_body_length_count_fails_with_a_reason(value):
    signature = signed(MESSAGE, DkimBodyLengthCount=10).replace(b" l=10;", b" l=" + value + b";")
    ok, checking = verify(signature)
    assert not ok and "Invalid body length count." in checking.LastErrorText


def test_blanks_around_tag_values_and_after_b_are_ignored():
    # python3-dkim writes what it is given: a selector with a blank after it, and a folded b=.
    signature = dkim_sign_with_selector(SELECTOR.encode() + b" ")
    assert b"s=s1 ;" in signature
    assert verify(signature + MESSAGE)[0]
    signed = peer_sign(MESSAGE)
    folded = re.sub(rb"(?<=[ ;\t\n])b=", b"b= \r\n\t", signed, count=1)
    assert folded != signed and verify(folded + MESSAGE)[0]


def dkim_sign_with_selector(selector):
    import dkim
    return dkim.sign(MESSAGE, selector, DOMAIN.encode(), rsa_key()[0])


def test_signatures_are_counted_and_chosen_by_index():
    other = Dkim()
    other.DkimDomain, other.DkimSelector = "example.net", "s2"
    assert other.LoadDkimPk(rsa_key(1024)[0].decode(), "")
    twice = bytes(other.AddDkimSignature(memoryview(signed(MESSAGE))))
    checking = verifier()
    assert checking.LoadPublicKey("s2", "example.net", rsa_key(1024)[1])
    assert checking.NumDkimSignatures(memoryview(twice)) == 2
    assert checking.NumDkimSignatures(memoryview(twice + b"DKIM-Signature: in the body\r\n")) == 2
    for index, domain in ((0, "example.net"), (1, DOMAIN)):
        assert verify(twice, index, checking)[0]
        assert json.loads(checking.VerifyInfo)["domain"] == domain
    ok, checking = verify(twice, 5, checking)
    assert not ok and "Index out of range." in checking.LastErrorText and checking.VerifyInfo == ""
    ok, checking = verify(twice, -1, checking)
    assert not ok and checking.VerifyInfo == "{}"
    ok, checking = verify(MESSAGE, 0, checking)
    assert not ok and "No DKIM-Signature header fields are present." in checking.LastErrorText
    assert checking.NumDkimSignatures(memoryview(b"DKIM-Signature: a\r\nDKIM-Signature: b")) == 2


def test_binary_data_forms():
    signing, checking = signer(), verifier()
    data = BinData()
    data.AppendBinary(memoryview(MESSAGE))
    succeeds(signing, signing.DkimSign(data))
    signature = bytes(data.GetBinary())
    assert signature.startswith(b"DKIM-Signature:") and peer_verifies(signature)
    assert checking.NumDkimSigs(data) == 1
    succeeds(checking, checking.DkimVerify(0, data))
    assert bytes(data.GetBinary()) == signature, "verification leaves the bytes alone"

    unsigned = BinData()
    unsigned.AppendBinary(memoryview(MESSAGE))
    no_key = Dkim()
    fails(no_key, no_key.DkimSign(unsigned), "Not an RSA key.")
    assert bytes(unsigned.GetBinary()) == MESSAGE


def test_signing_needs_an_rsa_private_key():
    no_key = Dkim()
    result = bytes(no_key.AddDkimSignature(memoryview(MESSAGE)))
    assert not no_key.LastMethodSuccess and "Not an RSA key." in no_key.LastErrorText
    assert re.search(rb" b=\r\n", result) and result.endswith(MESSAGE + b"\r\n")

    key = PrivateKey()
    assert key.LoadPem(rsa_key()[0].decode())
    with_object = Dkim()
    succeeds(with_object, with_object.SetDkimPrivateKey(key))
    with_object.DkimDomain, with_object.DkimSelector = DOMAIN, SELECTOR
    assert peer_verifies(bytes(with_object.AddDkimSignature(memoryview(MESSAGE))))

    ed = PrivateKey()
    assert ed.LoadEd25519("11" * 32, "")
    ed_signer = Dkim()
    ed_signer.SetDkimPrivateKey(ed)
    ed_signer.AddDkimSignature(memoryview(MESSAGE))
    assert not ed_signer.LastMethodSuccess and "Not an RSA key." in ed_signer.LastErrorText


def test_keys_load_from_bytes_files_and_with_passwords(tmp_path):
    from cryptography.hazmat.primitives import serialization
    private = serialization.load_pem_private_key(rsa_key()[0], None)
    encrypted = private.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.BestAvailableEncryption(b"secret"))
    der = private.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
    (tmp_path / "key.pem").write_bytes(encrypted)
    loads = [
        lambda d: d.LoadDkimPk(encrypted.decode(), "secret"),
        lambda d: d.LoadDkimPkBytes(memoryview(der), ""),
        lambda d: d.LoadDkimPkFile(str(tmp_path / "key.pem"), "secret"),
    ]
    for load in loads:
        signing = Dkim()
        signing.DkimDomain, signing.DkimSelector = DOMAIN, SELECTOR
        succeeds(signing, load(signing))
        assert peer_verifies(bytes(signing.AddDkimSignature(memoryview(MESSAGE))))
    wrong = Dkim()
    fails(wrong, wrong.LoadDkimPk(encrypted.decode(), "wrong"))
    fails(wrong, wrong.LoadDkimPkFile(str(tmp_path / "missing.pem"), ""))
    assert "secret" not in wrong.LastErrorText


def test_pre_loaded_keys_match_selector_and_domain_exactly(tmp_path):
    signature = signed(MESSAGE)
    checking = Dkim()
    (tmp_path / "pub.pem").write_text(rsa_key()[1])
    succeeds(checking, checking.LoadPublicKeyFile(SELECTOR, DOMAIN, str(tmp_path / "pub.pem")))
    assert verify(signature, checking=checking)[0]
    # A second key for the same name replaces the first.
    succeeds(checking, checking.LoadPublicKey(f" {SELECTOR} ", DOMAIN, rsa_key(1024)[1]))
    assert not verify(signature, checking=checking)[0]
    fails(checking, checking.LoadPublicKey(SELECTOR, DOMAIN, "not a key"), "Invalid public key")

    # A domain that differs in case is not found in the table: the native tests show the DNS look-up that follows.

def test_settings_start_with_their_defaults_and_are_normalised():
    fresh = Dkim()
    headers = "mime-version:date:message-id:subject:from:to:content-type"
    assert (fresh.DkimCanon, fresh.DkimAlg, fresh.DomainKeyCanon, fresh.DomainKeyAlg) == (
        "relaxed", "rsa-sha256", "nofws", "rsa-sha1")
    assert fresh.DkimHeaders == fresh.DomainKeyHeaders == headers and fresh.DkimBodyLengthCount == 0
    assert fresh.VerifyInfo == "" and fresh.DkimDomain == fresh.DkimSelector == ""
    for given, kept in ((" Simple ", "simple"), ("nofws", "relaxed"), ("SIMPLE", "simple"), ("", "relaxed")):
        fresh.DkimCanon = given
        assert fresh.DkimCanon == kept
    fresh.DomainKeyAlg = "rsa-sha256"
    assert fresh.DomainKeyAlg == "rsa-sha1"
    fresh.DkimBodyLengthCount = -1
    assert fresh.DkimBodyLengthCount == -1


def test_verification_names_what_is_missing():
    base = peer_sign(MESSAGE).decode()
    cases = {
        "No domain found in DKIM-Signature header.": re.sub(r" d=[^;]*;", "", base),
        "No signature found in DKIM-Signature header.": re.sub(r" b=[^;]*$", "", base.rstrip("\r\n")) + "\r\n",
        "Missing DKIM-Signature 'h' sub-header.": re.sub(r" h=[^;]*;", "", base),
        "Unrecognized hash algorithm": base.replace("a=rsa-sha256", "a=rsa-md5"),
    }
    for message, field in cases.items():
        ok, checking = verify(field.encode() + MESSAGE)
        assert not ok and message in checking.LastErrorText, (message, field)
    no_separator = (base.encode() + MESSAGE).replace(b"\r\n\r\n", b"\r\n")
    ok, checking = verify(no_separator)
    assert not ok


def test_a_key_of_100000_bits_is_refused_with_a_reason():
    import base64
    import os

    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    modulus = int.from_bytes(os.urandom(12500), "big") | (1 << 99999) | 1
    huge = rsa.RSAPublicNumbers(65537, modulus).public_key().public_bytes(
        serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode()
    checking = Dkim()
    succeeds(checking, checking.LoadPublicKey(SELECTOR, DOMAIN, huge))
    forged = re.sub(rb" b=[^;]*\r\nReceived", b" b=" + base64.b64encode(os.urandom(12500)) + b"\r\nReceived",
                    signed(MESSAGE))
    ok, checking = verify(forged, checking=checking)
    assert not ok and "The RSA key is too large." in checking.LastErrorText



@pytest.mark.parametrize("scheme", ["DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;",
                                    "DomainKey-Signature: q=dns; a=rsa-sha1; c=nofws;"])
def test_a_signed_field_list_of_100000_names_costs_no_more_than_the_message(scheme):
    import time
    fields = b"".join(b"X-Field-%d: %s\r\n" % (i, b"v" * 50) for i in range(4000))
    names = b":".join([b"x-field-1"] * 100000)
    message = (scheme.encode() + b" d=example.com; s=s1; h=" + names + b"; bh=AAAA; b=AAAA\r\n" + fields +
               b"From: a@example.com\r\n\r\nbody\r\n")
    checking = verifier()
    started = time.monotonic()
    verified = (checking.VerifyDkimSignature if scheme.startswith("DKIM") else checking.VerifyDomainKeySignature)(
        0, memoryview(message))
    assert not verified
    # Each name is looked up, not searched for through the whole header block: well under a second even when built
    # for the sanitizers; a search per name takes many seconds here.
    assert time.monotonic() - started < 5
