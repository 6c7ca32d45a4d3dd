"""Signatures made by `openssl cms`, and forgeries made of them, as Ravar2 judges them."""
import base64
import email.utils
import hashlib
import json
import random

import pytest
import vantrel2
from asn1crypto import cms, core, parser
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, utils
from peers.cms import authority, person
from support import configured, noise, succeeds

CONTENT = noise(5000)
FORGED = b"Pay the forger."
TOKEN = "1.2.840.113549.1.9.16.2.14"


def verifies(content, signature, crypt=None):
    return (crypt or vantrel2.Ravar2()).VerifyBytes(memoryview(content), memoryview(signature))


def report(crypt):
    return json.loads(crypt.LastJsonData().Emit())["pkcs7"]["verify"]


def children(der):
    contents, parts = parser.parse(der)[4], []
    while contents:
        size = parser.peek(contents)
        parts.append(contents[:size])
        contents = contents[size:]
    return parts


def sequence(*parts):
    return parser.emit(0, 1, 16, b"".join(parts))


def set_of(*parts):
    return parser.emit(0, 1, 17, b"".join(parts))


def tagged(number, *parts):
    return parser.emit(2, 1, number, b"".join(parts))


def attribute(oid, value):
    return sequence(core.ObjectIdentifier(oid).dump(), set_of(value))


class Message:
    """A SignedData as lists of encoded elements, for editing."""

    def __init__(self, der):
        self.type, wrapper = children(der)
        *self.fields, signers = children(children(wrapper)[0])
        self.signers = [children(signer) for signer in children(signers)]

    def dump(self):
        signers = set_of(*(sequence(*signer) for signer in self.signers))
        return sequence(self.type, tagged(0, sequence(*self.fields, signers)))


def stamped(signature, token):
    message = Message(signature)
    message.signers[0].append(tagged(1, attribute(TOKEN, token), attribute("1.2.3.9", core.IA5String("note").dump())))
    return message.dump()


def signature_value(message):
    return cms.ContentInfo.load(message)["content"]["signer_infos"][0]["signature"].native


@pytest.mark.parametrize("shape", [(), ("-noattr",), ("-keyid",), ("-cades",)])
@pytest.mark.parametrize("kind, options", [
    ("rsa", ("-md", "sha512")),
    ("rsa", ("-md", "md5")),
    ("rsa", ("-keyopt", "rsa_padding_mode:pss", "-keyopt", "rsa_mgf1_md:sha384")),
    ("rsa", ("-md", "sha1", "-keyopt", "rsa_padding_mode:pss")),
    ("p384", ("-md", "sha384")),
    ("dsa", ()),
])
def test_signatures_of_openssl(openssl, kind, options, shape):
    crypt = vantrel2.Ravar2()
    message = openssl.sign(CONTENT, person(kind), "-nodetach", *options, *shape)
    assert bytes(succeeds(crypt, crypt.OpaqueVerifyBytes(memoryview(message)))) == CONTENT
    assert crypt.GetLastCert().SubjectCN == f"Alice {kind}"
    signature = openssl.sign(CONTENT, person(kind), *options, *shape)
    assert verifies(CONTENT, signature) and not verifies(FORGED, signature)
    assert not verifies(CONTENT, signature.replace(signature_value(signature)[-8:], bytes(8)))


def test_streamed_content_is_joined(openssl):
    crypt = vantrel2.Ravar2()
    message = openssl.sign(CONTENT, person(), "-nodetach", "-stream")
    assert bytes(succeeds(crypt, crypt.OpaqueVerifyBytes(memoryview(message)))) == CONTENT
    assert report(crypt)["useConstructedOctets"] is True


def test_a_signer_is_found_among_the_known_certificates(openssl):
    nameless = x509.Name([x509.NameAttribute(x509.NameOID.ORGANIZATION_NAME, "No Common Name")])
    signer = authority().issue_ca(nameless).issue("Bob", serial=0x80)
    signature = openssl.sign(CONTENT, signer, "-nocerts")
    crypt = vantrel2.Ravar2()
    assert not verifies(CONTENT, signature, crypt) and crypt.NumSignerCerts == 0
    assert crypt.SetVerifyCert(signer.load(key=False))
    assert verifies(CONTENT, signature, crypt)
    assert report(crypt)["signerInfo"][0]["cert"]["issuerDN"] == "O=No Common Name"
    assert crypt.GetSignerCertChain(0).NumCerts == 4


def test_what_is_told_about_the_signers(openssl):
    signature = openssl.sign(CONTENT, person())
    signer = cms.ContentInfo.load(signature)["content"]["signer_infos"][0]
    time = signer["signed_attrs"][1]["values"][0].native
    crypt = vantrel2.Ravar2()
    assert verifies(CONTENT, signature, crypt)

    found = report(crypt)
    assert found["digestAlgorithms"] == ["sha256"] and found["omitAlgorithmIdNull"] is True
    assert [(cert["issuerCN"], int(cert["serial"], 16)) for cert in found["certs"]] == [
        ("CMS Issuer", person().cert.serial_number)]
    info = found["signerInfo"][0]
    assert info["signingAlgName"] == "RSA-PKCSV-1_5" and info["cert"]["digestAlgName"] == "SHA256"
    assert base64.b64decode(info["messageDigest"]) == hashlib.sha256(CONTENT).digest()
    assert info["authAttr"]["1.2.840.113549.1.9.5"] == {"name": "signingTime", "utctime": f"{time:%y%m%d%H%M%S}Z"}

    assert crypt.HasSignatureSigningTime(0) and not crypt.HasSignatureSigningTime(1)
    assert email.utils.parsedate_to_datetime(crypt.GetSignatureSigningTimeStr(0)) == time
    assert crypt.GetSignerCert(1) is None and crypt.GetSignerCert(-1) is None and crypt.GetSignerCertChain(1) is None
    encoded = base64.b64encode(signature).decode()
    assert base64.b64decode(crypt.Pkcs7ExtractDigest(0, encoded)) == signer["signature"].native
    assert crypt.Pkcs7ExtractDigest(1, encoded) == "" and not crypt.LastMethodSuccess
    assert not verifies(CONTENT, b"", crypt) and crypt.NumSignerCerts == 0


def test_signed_attributes_as_json(openssl):
    def listing(index, *options):
        message, text = vantrel2.BinData(), vantrel2.StringBuilder()
        message.AppendBinary(memoryview(openssl.sign(CONTENT, person(), "-nosmimecap", *options)))
        return json.loads(text.GetAsString()) if vantrel2.Ravar2().GetSignedAttributes(index, message, text) else None

    names = [entry["name"] for entry in listing(0, "-cades")["signedAttributes"]]
    assert names == ["Content Type", "Signing Time", "Message Digest", "Signing Certificate V2"]
    assert (listing(0, "-noattr"), listing(1), listing(-1)) == ({}, None, None)


def test_every_detached_door(openssl):
    crypt = configured(vantrel2.Ravar2(), Charset="utf-8")
    signature = openssl.sign("Gr\u00fc\u00dfe".encode(), person())
    encoded = base64.b64encode(signature).decode()
    for text, expected in ("Gr\u00fc\u00dfe", True), ("Grusse", False):
        builder, holder, path = vantrel2.StringBuilder(), vantrel2.BinData(), str(openssl.file(text))
        assert builder.Append(text) and holder.AppendString(text, "utf-8")
        assert [crypt.VerifyBytesENC(memoryview(text.encode()), encoded), crypt.VerifyStringENC(text, encoded),
                crypt.VerifyString(text, memoryview(signature)), crypt.VerifySbENC(builder, encoded),
                crypt.VerifyBdENC(holder, encoded), crypt.VerifyDetachedSignature(path, str(openssl.file(signature))),
                crypt.VerifyP7S(path, str(openssl.file(encoded)))] == [expected] * 7


@pytest.mark.parametrize("text, options, holds, delivers", [
    ("genuine", "", True, True), ("altered", "", False, False), ("altered", "CMS_ALWAYS_EXTRACT", False, True)])
def test_what_the_attached_doors_deliver(openssl, tmp_path, text, options, holds, delivers):
    message = openssl.sign(b"genuine", person(), "-nodetach").replace(b"genuine", text.encode())
    pem = f"-----BEGIN PKCS7-----\n{base64.encodebytes(message).decode()}-----END PKCS7-----\n"
    crypt = configured(vantrel2.Ravar2(), UncommonOptions=options)
    for method, argument in (crypt.OpaqueVerifyBytes, memoryview(pem.encode())), (crypt.OpaqueVerifyBytesENC, pem):
        assert (bytes(method(argument)), crypt.LastMethodSuccess, crypt.NumSignerCerts) == (text.encode(), holds, 1)
    for method, argument in (crypt.OpaqueVerifyString, memoryview(message)), (crypt.OpaqueVerifyStringENC, pem):
        assert (method(argument), crypt.LastMethodSuccess) == (text if delivers else "", holds)

    holder, target = vantrel2.BinData(), tmp_path / "content"
    holder.AppendBinary(memoryview(message))
    assert crypt.OpaqueVerifyBd(holder) == crypt.VerifyP7M(str(openssl.file(message)), str(target)) == holds
    assert bytes(holder.GetBinary()) == (text.encode() if delivers else message)
    assert target.read_text() == text if delivers else not target.exists()


def test_a_digest_that_the_message_does_not_list_is_still_computed(openssl):
    message = Message(openssl.sign(CONTENT, person("p256"), "-noattr"))
    message.fields[1] = set_of()
    assert verifies(CONTENT, message.dump())
    # Anyone can make an ECDSA signature of the digest zero from the public key alone.
    over_zeros = person("p256").key.sign(bytes(32), ec.ECDSA(utils.Prehashed(hashes.SHA256())))
    message.signers[0][-1] = core.OctetString(over_zeros).dump()
    assert not verifies(FORGED, message.dump())


def test_a_token_verifies_only_against_what_its_authority_stamped(openssl):
    token = openssl.timestamp_token(CONTENT)
    assert verifies(CONTENT, token) and not verifies(FORGED, token)
    for genuine in token, openssl.sign(CONTENT, person()):
        message = Message(genuine)
        message.fields[2] = Message(openssl.timestamp_token(FORGED)).fields[2]
        assert not verifies(FORGED, message.dump())


def test_a_second_set_of_attributes_cannot_name_other_content(openssl):
    genuine = openssl.sign(CONTENT, person())
    assert verifies(CONTENT, Message(genuine).dump())
    decoy = Message(openssl.sign(FORGED, person())).signers[0][3]
    for position in range(8):
        message = Message(genuine)
        message.signers[0].insert(position, decoy)
        assert not verifies(FORGED, message.dump())
    message = Message(genuine)
    message.signers[0][0] = decoy
    assert not verifies(FORGED, message.dump())


def test_every_known_signer_must_have_signed(openssl):
    message = Message(openssl.sign(CONTENT, person()))
    second = Message(openssl.sign(CONTENT, person("p256"))).signers[0]
    message.signers.append(second)
    crypt = vantrel2.Ravar2()
    assert verifies(CONTENT, message.dump(), crypt) and crypt.NumSignerCerts == 1
    assert crypt.SetVerifyCert(person("p256").load(key=False))
    assert verifies(CONTENT, message.dump(), crypt) and crypt.NumSignerCerts == 2
    second[-1] = Message(openssl.sign(FORGED, person("p256"))).signers[0][-1]
    # A signer whose signature fails is not reported as one.
    assert not verifies(CONTENT, message.dump(), crypt) and crypt.NumSignerCerts == 1
    assert crypt.GetSignerCert(0).SubjectCN == person().load(key=False).SubjectCN


def test_time_stamp_tokens_count_only_when_asked_for(openssl):
    signature = openssl.sign(CONTENT, person())
    token = openssl.timestamp_token(signature_value(signature))
    strict = configured(vantrel2.Ravar2(), CmsOptions='{"ValidateTimestampTokens": true}')
    assert verifies(CONTENT, stamped(signature, token), strict)
    found = report(strict)["signerInfo"][0]["unauthAttr"]
    assert found["1.2.3.9"] == {"value": "note"}
    assert found[TOKEN]["timestampSignatureVerified"] and found[TOKEN]["verify"]["digestAlgorithms"] == ["sha256"]
    info = found[TOKEN]["tstInfo"]
    assert (info["tsaPolicyId"], info["serialNumber"], info["messageImprint"]["digestMatches"]) == (
        "1.2.3.4", "1235", True)

    for bad in openssl.timestamp_token(FORGED), token[:-4] + bytes(4), sequence(), core.Null().dump():
        assert verifies(CONTENT, stamped(signature, bad))
        assert not verifies(CONTENT, stamped(signature, bad), strict)


def test_tokens_within_tokens_end(openssl):
    signature = token = openssl.sign(b"", person("p256"), "-nodetach")
    for _ in range(40):
        token = stamped(signature, token)
    crypt = vantrel2.Ravar2()
    assert verifies(b"", token, crypt) and "nested too deeply" in crypt.LastErrorText


def test_garbled_messages_never_verify_with_other_content(openssl):
    signature = openssl.sign(b"content", person(), "-nodetach", "-cades", "-keyopt", "rsa_padding_mode:pss")
    message = stamped(signature, openssl.timestamp_token(signature_value(signature)))
    cosigner = person("p256").load()
    chance = random.Random(1)
    for _ in range(600):
        garbled = bytearray(message)
        for _ in range(chance.randint(1, 3)):
            garbled[chance.randrange(len(garbled))] = chance.choice([0, 0x30, 0x80, 0xA0, chance.randrange(256)])
        crypt, holder = vantrel2.Ravar2(), vantrel2.BinData()
        content = bytes(crypt.OpaqueVerifyBytes(memoryview(garbled)))
        assert content == b"content" or not crypt.LastMethodSuccess
        holder.AppendBinary(memoryview(garbled))
        crypt.GetSignedAttributes(0, holder, vantrel2.StringBuilder())
        crypt.CoSign(holder, cosigner, holder)
