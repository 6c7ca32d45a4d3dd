"""Signatures made by Ravar2, judged by `openssl cms` and taken apart by asn1crypto."""
import base64
import hashlib
import json

import pytest
import vantrel2
from asn1crypto import cms, core, parser
from peers.cms import authority, person
from support import bin_data, configured, noise, succeeds

CONTENT = noise(2500)
BASICS = ["content_type", "signing_time", "message_digest"]
POLICY = "1.2.840.113549.1.9.16.2.15"
ESS_V1 = "1.2.840.113549.1.9.16.2.12"
ESS_V2 = "1.2.840.113549.1.9.16.2.47"


def signed_data(message):
    return cms.ContentInfo.load(bytes(message))["content"]


def detached(crypt, content=CONTENT):
    return bytes(succeeds(crypt, crypt.SignBytes(memoryview(content))))


def attached(crypt, content=CONTENT):
    return bytes(succeeds(crypt, crypt.OpaqueSignBytes(memoryview(content))))


def attributes(message):
    """The DER of each signed attribute's value by its type, in order."""
    signed = signed_data(message)["signer_infos"][0]["signed_attrs"]
    return {attribute["type"].dotted: attribute["values"].contents for attribute in signed or []}


def oids(names):
    return [name if "." in name else cms.CMSAttributeType.unmap(name) for name in names]


def subjects(message):
    return [entry.chosen.subject.native["common_name"] for entry in signed_data(message)["certificates"]]


@pytest.mark.parametrize("with_attributes", [True, False])
@pytest.mark.parametrize("kind, properties, algorithm", [
    ("rsa", {"HashAlgorithm": "sha1"}, "rsassa_pkcs1v15"),
    ("rsa", {}, "sha256_rsa"),
    ("rsa", {"HashAlgorithm": "sha512", "UncommonOptions": "CmsForceSha1Oid"}, "rsassa_pkcs1v15"),
    ("rsa", {"HashAlgorithm": "sha384", "SigningAlg": "pss"}, "rsassa_pss"),
    ("p256", {}, "sha256_ecdsa"),
    ("p521", {"HashAlgorithm": "sha512"}, "sha512_ecdsa"),
    ("dsa", {"HashAlgorithm": "sha1"}, "sha1_dsa"),
    ("dsa", {}, "sha256_dsa"),
])
def test_openssl_accepts_every_kind_of_signer(openssl, signing, kind, properties, algorithm, with_attributes):
    crypt = signing(kind, **properties, **({} if with_attributes else {"SigningAttributes": "{}"}))
    assert openssl.verify(attached(crypt)) == CONTENT
    signature = detached(crypt)
    openssl.verify(signature, content=CONTENT)
    assert signed_data(signature)["signer_infos"][0]["signature_algorithm"]["algorithm"].native == algorithm
    assert list(attributes(signature)) == oids(BASICS if with_attributes else [])


@pytest.mark.parametrize("properties, expected", [
    ({"SigningAttributes": '{"signingTime": 1}'}, BASICS),
    ({"SigningAttributes": '{"signingTime": true}'}, ["signing_time"]),
    ({"CadesEnabled": True, "CadesSigPolicyId": "1.2.3"}, BASICS + [ESS_V1]),
    ({"CadesEnabled": True, "SigningAttributes": '{"signingCertificateV2": true}'}, [ESS_V2]),
    ({"SigningAttributes": "{}", "CadesSigPolicyUri": "http://icpbrasil.example"}, [ESS_V2]),
    ({"SigningAttributes": json.dumps({
        "encrypKeyPref": 1, "microsoftRecipientInfo": 1, "sMIMECapabilities": 1, "signingCertificate": 1,
        "contentHint": {"text": "hint", "oid": "1.2.3"}, "cmsAlgorithmProtection": 1, "ltvOcsp": True})},
     ["content_type", "cms_algorithm_protection", "message_digest", "1.2.840.113549.1.9.16.2.4", ESS_V1,
      "1.2.840.113549.1.9.15", "1.3.6.1.4.1.311.16.4", "1.2.840.113549.1.9.16.2.11"]),
])
def test_settings_select_the_signed_attributes(signing, properties, expected):
    assert list(attributes(detached(signing(**properties)))) == oids(expected)


@pytest.mark.parametrize("properties", [
    {"CadesEnabled": True},
    {"SigningAttributes": '{"signingCertificateV2": 1, "signingTime": 1}'},
    {"SigningAttributes": '{"signingCertificateV2": 1}', "UncommonOptions": "NoSigningCertV2IssuerSerial"},
])
def test_openssl_accepts_the_signing_certificate_of_cades(openssl, signing, properties):
    assert openssl.verify(attached(signing(**properties)), "-cades") == CONTENT


@pytest.mark.parametrize("properties, expected", [
    ({"CadesEnabled": True, "CadesSigPolicyId": "1.2.3", "CadesSigPolicyUri": "http://p\u00e9.example",
      "CadesSigPolicyHash": base64.b64encode(bytes(48)).decode()},
     {"id": "1.2.3", "hashAlg": "SHA384", "hash": "A" * 64, "uri": "http://p.example"}),
    ({"SigningAttributes": '{"signingTime": 1, "policyId": {"id": "1.2.4", "hash": "AAAA", "hashAlg": "sha512"}}'},
     {"id": "1.2.4", "hashAlg": "SHA512", "hash": "AAAA"}),
    ({"SigningAttributes": '{"signingTime": 1, "policyId": {"id": "2.16.76.1.7.1.1.2.2", "uri": "http://x"}}'},
     {"id": "2.16.76.1.7.1.1.2.2", "hashAlg": "SHA256", "hash": "D2+ixigZgXFslceYmQOYRFI7HGHCyWIonNrHgR/u4p4="}),
])
def test_signature_policies(openssl, signing, properties, expected):
    crypt = signing(**properties)
    message = attached(crypt)
    assert openssl.verify(message) == CONTENT
    succeeds(crypt, crypt.OpaqueVerifyBytes(memoryview(message)))
    reported = json.loads(crypt.LastJsonData().Emit())["pkcs7"]["verify"]["signerInfo"][0]["authAttr"][POLICY]
    assert reported == {"name": "policyId", **expected, "der": base64.b64encode(attributes(message)[POLICY]).decode()}


def test_encoding_options(openssl, signing):
    chunked = attached(signing(CmsOptions='{"ConstructedOctets": true}'))
    assert openssl.verify(chunked) == CONTENT
    assert b"".join(parser.emit(0, 0, 4, CONTENT[at:at + 1000]) for at in (0, 1000, 2000)) in chunked
    assert openssl.verify(attached(signing(UncommonOptions="UseConstructedOctets"), b"")) == b""

    bare = detached(signing("p256", CmsOptions='{"OmitAlgorithmIdNull": true}'))
    openssl.verify(bare, content=CONTENT)
    assert core.ObjectIdentifier("2.16.840.1.101.3.4.2.1").dump() + b"\x05\x00" not in bare
    # Only the CMS algorithm fields lose the NULL: the RSA DigestInfo inside the signature keeps it.
    bare = detached(signing(CmsOptions='{"OmitAlgorithmIdNull": true}'))
    openssl.verify(bare, content=CONTENT)
    assert core.ObjectIdentifier("2.16.840.1.101.3.4.2.1").dump() + b"\x05\x00" not in bare

    digested = detached(signing(CmsOptions='{"DigestData": true}'))
    assert signed_data(digested)["version"].native == "v3"
    assert digested.count(core.ObjectIdentifier("1.2.840.113549.1.7.5").dump()) == 2


def test_signers_and_their_chains(openssl, signing):
    crypt = signing()
    assert crypt.AddSigningCert(person("p256").load()) and crypt.AddSigningCert(person().load())
    message = attached(crypt)
    assert openssl.verify(message) == CONTENT
    assert len(signed_data(message)["signer_infos"]) == 3
    assert subjects(message) == ["CMS Root", "CMS Issuer", "Alice rsa", "Alice p256"]

    assert subjects(detached(signing(IncludeCertChain=False))) == ["Alice rsa"]
    brazilian = signing(SigningAttributes='{"signingTime": 1, "for": "icpbrasil"}')
    assert (len(subjects(attached(brazilian))), len(subjects(detached(brazilian)))) == (1, 3)


def test_signers_of_one_name_each_get_their_certificate(openssl, signing):
    crypt, namesake = signing(), authority().issue("Alice rsa", key="p256").load()
    cosigned = bin_data(attached(crypt))
    assert crypt.CoSign(cosigned, namesake, cosigned) and crypt.AddSigningCert(namesake)
    for message in bytes(cosigned.GetBinary()), attached(crypt):
        assert subjects(message) == ["CMS Root", "CMS Issuer", "Alice rsa", "Alice rsa"]
        assert openssl.verify(message) == CONTENT


def test_every_door_signs_the_same_content(openssl, signing, tmp_path):
    crypt = signing(Charset="utf-16be", EncodingMode="hex")
    text = "Gr\u00fc\u00dfe"
    content = text.encode("utf-16-be")
    builder = vantrel2.StringBuilder()
    builder.Append(text)
    source, target = openssl.file(content), tmp_path / "signature"
    encoded = [crypt.SignBytesENC(memoryview(content)), crypt.SignStringENC(text), crypt.SignSbENC(builder),
               crypt.SignBdENC(bin_data(content)),
               crypt.SignHashENC(base64.b64encode(hashlib.sha384(content).digest()).decode(), "SHA-384", "base64")]
    for signature in [crypt.SignString(text), *map(bytes.fromhex, encoded)]:
        openssl.verify(signature, content=content)
    for method in crypt.CreateDetachedSignature, crypt.CreateP7S:
        succeeds(crypt, method(str(source), str(target)))
        openssl.verify(target.read_bytes(), content=content)
        assert not method(str(source), str(source))

    in_place = bin_data(content)
    assert crypt.OpaqueSignBd(in_place) and crypt.CreateP7M(str(source), str(target))
    for message in (crypt.OpaqueSignString(text), bytes.fromhex(crypt.OpaqueSignStringENC(text)), target.read_bytes(),
                    bytes.fromhex(crypt.OpaqueSignBytesENC(memoryview(content))), in_place.GetBinary()):
        assert openssl.verify(message) == content


@pytest.mark.parametrize("kind, properties, error", [
    ("rsa", {"HashAlgorithm": "ripemd160"}, "cannot be used in a CMS signature"),
    ("ed25519", {}, "Failed to get signerInfo AlgorithmIdentifier."),
    ("rsa", {"SigningAttributes": '{"contentHint": {"text": "a", "oid": "b"}}'}, "malformed object identifier"),
    ("rsa", {"SigningAttributes": '{"timestampToken": {"enabled": true}}'}, "timestampToken.tsaUrl is missing."),
])
def test_a_failure_leaves_the_content(signing, kind, properties, error):
    crypt = signing(kind, **properties)
    holder = bin_data(CONTENT)
    assert not crypt.OpaqueSignBd(holder)
    assert error in crypt.LastErrorText
    assert bytes(holder.GetBinary()) == CONTENT


def test_a_signer_needs_its_own_key(openssl):
    crypt = vantrel2.Ravar2()
    assert crypt.SetSigningCert(person().load(key=False))
    assert not crypt.SignBytes(memoryview(CONTENT)) and "not have the associated private key" in crypt.LastErrorText

    key = vantrel2.PrivateKey()
    assert key.LoadPem(person("p256").key_pem)
    assert not crypt.SetSigningCert2(person().load(key=False), key)
    assert not crypt.SignBytes(memoryview(CONTENT)) and "No signing certificate(s)" in crypt.LastErrorText
    assert crypt.SetSigningCert2(person("p256").load(key=False), key)
    assert openssl.verify(attached(crypt)) == CONTENT


def test_a_co_signer_follows_the_first_signer(openssl):
    crypt = vantrel2.Ravar2()
    cosigner = person("p256").load()
    assert crypt.SetVerifyCert(cosigner)
    message = bin_data(openssl.sign(CONTENT, person(), "-nodetach", "-stream", "-md", "sha384"))
    succeeds(crypt, crypt.CoSign(message, cosigner, message))
    assert openssl.verify(message.GetBinary()) == CONTENT
    signers = signed_data(message.GetBinary())["signer_infos"]
    assert [signer["digest_algorithm"]["algorithm"].native for signer in signers] == ["sha384"] * 2


def with_other_content(message):
    info = cms.ContentInfo.load(message)
    info["content"]["encap_content_info"]["content"] = noise(len(CONTENT), seed=7)
    return info.dump(force=True)


def test_messages_that_cannot_be_co_signed(openssl, signing):
    for message, error in [
        (with_other_content(openssl.sign(CONTENT, person(), "-nodetach")), "does not match the content"),
        (openssl.sign(CONTENT, person(), "-nocerts"), "No certificates found in SignedData."),
        (openssl.sign(CONTENT, person(), "-noattr"), "invalid authenticated attributes"),
        (detached(signing(SigningAttributes='{"signingTime": true}')), "contains no digest"),
        (openssl.encrypt(CONTENT, [person()]), "must equal 1.2.840.113549.1.7.2"),
    ]:
        crypt, out = vantrel2.Ravar2(), bin_data(b"old")
        assert not crypt.CoSign(bin_data(message), person("p256").load(), out)
        assert error in crypt.LastErrorText and out.NumBytes == 0


@pytest.mark.parametrize("document, options, canonical", [
    (r'{"a":"x","b":{"c":1},"d":[1,{"e":"y\"z"}],"f":[]}', "", r'"A""x""B""C""1""D""D""1""D""E""y\"z""F"'),
    (r' {"m":[[1,2.50]],"\u00e9":"a\\b\u0639}","n":null} ', "", '"M""M""1""2.50""\u00c9""a\\b\u0639}""N""null"'),
    ("{}", "", ""),
    ('{"documents":[{"a":""},{"b":2}]}', "", '"DOCUMENTS""DOCUMENTS""A""""DOCUMENTS""B""2"'),
    ('{"documents":[{"a":""},{"b":2}]}', "ItidaCanonFirstDoc", '"A"""'),
    ('{"documents":[]}', "ItidaCanonFirstDoc", None),
    ("[1]", "", None),
    ("text", "", None),
    ('{"total":[1,2', "", None),
])
def test_the_itida_form(document, options, canonical):
    crypt = configured(vantrel2.Ravar2(), UncommonOptions=options)
    result = crypt.Encode(memoryview(document.encode()), "CanonicalizeITIDA")
    assert (result if crypt.LastMethodSuccess else None) == canonical


def test_only_detached_signatures_cover_the_itida_form(openssl, signing):
    crypt = signing(CmsOptions='{"CanonicalizeITIDA": true}')
    document = '{"name": "\u0639"}'.encode("utf-16")
    openssl.verify(detached(crypt, document), content='"NAME""\u0639"'.encode())
    assert openssl.verify(attached(crypt, document)) == document
