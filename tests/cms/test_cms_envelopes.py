"""The algorithm "pki" of Ravar2 against `openssl cms`."""
import json
import random

import pytest
import vantrel2
from asn1crypto import cms, core, parser
from cryptography.hazmat.primitives.asymmetric.padding import PKCS1v15
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from peers.cms import person
from support import configured, noise, succeeds

CONTENT = noise(2500)


def pki_crypt(**properties):
    return configured(vantrel2.Ravar2(), CryptAlgorithm="pki", **properties)


def encrypt(content, recipients, **properties):
    crypt = pki_crypt(**properties)
    for recipient in recipients:
        crypt.AddEncryptCert(recipient.load(key=False))
    return bytes(succeeds(crypt, crypt.EncryptBytes(memoryview(content))))


def decrypting(recipient):
    crypt = pki_crypt()
    succeeds(crypt, crypt.SetDecryptCert(recipient.load()))
    return crypt


def decrypt(crypt, message):
    return bytes(succeeds(crypt, crypt.DecryptBytes(memoryview(message))))


@pytest.mark.parametrize("properties, algorithm", [
    ({}, "aes256_cbc"),
    ({"KeyLength": 128, "OaepPadding": True}, "aes128_cbc"),
    ({"KeyLength": 129, "OaepPadding": True, "OaepHash": "sha512", "OaepMgfHash": "sha384"}, "aes192_cbc"),
    ({"Pkcs7CryptAlg": "3des", "KeyLength": 56}, "tripledes_3key"),
    ({"Pkcs7CryptAlg": "rc2", "KeyLength": 128}, "rc2"),
    ({"Pkcs7CryptAlg": "rc2", "KeyLength": 40}, "rc2"),
    ({"Pkcs7CryptAlg": "des", "KeyLength": 40}, "des"),
])
def test_openssl_opens_our_envelopes(openssl, properties, algorithm):
    recipients = [person(), person(name="Bob")]
    message = encrypt(CONTENT, recipients, **properties)
    assert [openssl.decrypt(message, recipient) for recipient in recipients] == [CONTENT] * 2
    info = cms.ContentInfo.load(message)["content"]["encrypted_content_info"]
    assert info["content_encryption_algorithm"]["algorithm"].native == algorithm


@pytest.mark.parametrize("cipher, bits", [("rc2", 256), ("rc2", 96), ("rc4", 64)])
def test_key_lengths_that_openssl_lacks(cipher, bits):
    assert decrypt(decrypting(person()), encrypt(CONTENT, [person()], Pkcs7CryptAlg=cipher, KeyLength=bits)) == CONTENT


def test_empty_and_chunked_content(openssl):
    assert openssl.decrypt(encrypt(b"", [person()]), person()) == b""
    settings = configured(vantrel2.Global(), UsePkcsConstructedEncoding=True)
    try:
        message = encrypt(CONTENT, [person()])
    finally:
        settings.UsePkcsConstructedEncoding = False
    assert message.count(b"\x04\x82\x03\xe8") == 2
    assert openssl.decrypt(message, person()) == decrypt(decrypting(person()), message) == CONTENT


@pytest.mark.parametrize("options, algorithm", [
    (("-aes256", "-stream"), ("aes", 256)),
    (("-aes128", "-keyid", "-keyopt", "rsa_padding_mode:oaep"), ("aes", 128)),
    (("-aes192", "-keyopt", "rsa_padding_mode:oaep", "-keyopt", "rsa_oaep_md:sha256", "-keyopt", "rsa_oaep_label:0102"),
     ("aes", 192)),
    (("-des3",), ("3des", 168)),
    (("-des",), ("des", 40)),
    (("-rc2-64-cbc",), ("rc2", 64)),
])
def test_envelopes_of_openssl(openssl, options, algorithm):
    crypt = decrypting(person())
    assert decrypt(crypt, openssl.encrypt(CONTENT, [person()], *options)) == CONTENT
    reported = json.loads(crypt.LastJsonData().Emit())["pkcs7"]["decrypt"]
    assert [(entry["alg"]["name"], entry["alg"]["keySize"]) for entry in reported] == [algorithm]


def sequence(*elements):
    return parser.emit(0, 1, 16, b"".join(elements))


@pytest.mark.parametrize("stated, sent", [(16, 16), (None, 12), (16, 0)])
def test_gcm_content_with_and_without_its_tag(openssl, stated, sent):
    recipients = cms.ContentInfo.load(openssl.encrypt(b"", [person()], "-aes256"))["content"]["recipient_infos"]
    key, nonce = person().key.decrypt(recipients[0].chosen["encrypted_key"].native, PKCS1v15()), noise(12)
    encrypted = AESGCM(key).encrypt(nonce, CONTENT, None)[:len(CONTENT) + sent]
    parameters = sequence(core.OctetString(nonce).dump(), core.Integer(stated).dump() if stated else b"")
    algorithm = sequence(core.ObjectIdentifier("2.16.840.1.101.3.4.1.46").dump(), parameters)
    info = sequence(cms.ContentType("data").dump(), algorithm, parser.emit(2, 0, 0, encrypted))
    crypt = decrypting(person())
    assert decrypt(crypt, sequence(core.Integer(0).dump(), recipients.dump(), info)) == CONTENT
    assert ("not authenticated" in crypt.LastErrorText) == (sent == 0)


@pytest.mark.parametrize("naming", [(), ("-keyid",)])
def test_the_key_is_sought_among_the_known_certificates(openssl, naming):
    message = openssl.encrypt(CONTENT, [person(), person(name="Bob")], *naming)
    for recipient in person(), person(name="Bob"):
        crypt = pki_crypt()
        assert not crypt.DecryptBytes(memoryview(message)) and crypt.GetDecryptCert() is None
        assert crypt.SetVerifyCert(recipient.load())
        assert decrypt(crypt, message) == CONTENT
        assert crypt.GetDecryptCert().SubjectCN == recipient.load().SubjectCN


def test_a_given_key_opens_its_own_recipient_info(openssl):
    message = openssl.encrypt(CONTENT, [person(), person(name="Bob")])
    crypt, key = pki_crypt(), vantrel2.PrivateKey()
    for recipient in person(), person(name="Bob"):
        assert key.LoadPem(recipient.key_pem) and crypt.SetDecryptCert2(recipient.load(key=False), key)
        assert decrypt(crypt, message) == CONTENT
    assert crypt.SetDecryptCert2(person().load(key=False), key)
    assert not crypt.DecryptBytes(memoryview(message)) and crypt.GetDecryptCert() is None
    assert crypt.SetDecryptCert(person("p256").load(key=False))
    assert not crypt.DecryptBytes(memoryview(message)) and "not have a private key installed" in crypt.LastErrorText


def test_bare_and_signed_messages_give_their_content(openssl):
    bare = cms.ContentInfo.load(openssl.encrypt(CONTENT, [person()]))["content"].untag().dump()
    assert decrypt(decrypting(person()), bare) == CONTENT
    assert decrypt(pki_crypt(), openssl.sign(CONTENT, person(), "-nodetach")) == CONTENT


@pytest.mark.parametrize("kinds, properties, error", [
    ([], {}, "No encryption certificates were specified."),
    (["rsa", "p256"], {}, "certKeyType: ECDSA"),
    (["rsa"], {"Pkcs7CryptAlg": "twofish"}, "Unsupported encryption algorithm for PKCS7."),
    (["rsa"], {"Pkcs7CryptAlg": "rc4", "KeyLength": -8}, "no key of this length"),
    (["rsa"], {"OaepPadding": True, "OaepHash": "ripemd160"}, "cannot be used in CMS"),
])
def test_envelopes_that_cannot_be_made(kinds, properties, error):
    crypt = pki_crypt(**properties)
    for kind in kinds:
        crypt.AddEncryptCert(person(kind).load(key=False))
    assert not crypt.EncryptBytes(memoryview(CONTENT)) and error in crypt.LastErrorText


def test_garbled_envelopes_fail_cleanly(openssl):
    message = openssl.encrypt(b"content", [person()], "-rc2-40-cbc", "-stream", "-keyopt", "rsa_padding_mode:oaep")
    crypt = decrypting(person())
    chance = random.Random(2)
    for position in range(len(message)):
        garbled = bytearray(message)
        garbled[position] = chance.randrange(256)
        content = bytes(crypt.DecryptBytes(memoryview(garbled)))
        assert crypt.LastMethodSuccess or content == b""
        assert not crypt.DecryptBytes(memoryview(message[:position])) and not crypt.LastMethodSuccess
