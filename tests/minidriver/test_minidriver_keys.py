"""ScMinidriver: keys in the card's containers, and signatures made on the card that another library checks."""
import hashlib

import pytest
import vantrel2
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, padding, rsa, utils

from minidriver_tools import calls, set_options

RSA_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
P256_KEY = ec.generate_private_key(ec.SECP256R1())
P384_KEY = ec.generate_private_key(ec.SECP384R1())


def private_key(key):
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                            serialization.NoEncryption()).decode()
    loaded = vantrel2.PrivateKey()
    assert loaded.LoadPem(pem), loaded.LastErrorText
    return loaded


def public_der(public_key):
    return public_key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)


def container_keys(card, index):
    signature, exchange = vantrel2.PublicKey(), vantrel2.PublicKey()
    assert card.GetContainerKeys(index, signature, exchange), card.LastErrorText
    return [None if key.Empty else serialization.load_der_public_key(bytes(key.GetDer(True)))
            for key in (signature, exchange)]


def sign(card, index, key_spec, hash_alg, data):
    to_sign, signature = vantrel2.BinData(), vantrel2.BinData()
    to_sign.AppendBinary(memoryview(data))
    ok = card.SignData(index, key_spec, hash_alg, to_sign, signature)
    return bytes(signature.GetBinary()) if ok else None


@pytest.fixture
def card_with_keys(minidriver):
    assert minidriver.ImportKey(0, "sig", private_key(RSA_KEY), "user"), minidriver.LastErrorText
    assert minidriver.ImportKey(1, "kex", private_key(P256_KEY), "user"), minidriver.LastErrorText
    assert minidriver.ImportKey(2, "signature", private_key(P384_KEY), "user"), minidriver.LastErrorText
    return minidriver


def test_imported_keys_come_back_as_their_public_halves(card_with_keys, registered):
    creations = [line for line in calls(registered) if line.startswith("create ")]
    assert creations == ["create 0 flags=2 spec=2 size=2048 pin=1", "create 1 flags=2 spec=6 size=0 pin=1",
                         "create 2 flags=2 spec=4 size=0 pin=1"]
    signature, exchange = container_keys(card_with_keys, 0)
    assert public_der(signature) == public_der(RSA_KEY.public_key()) and exchange is None
    signature, exchange = container_keys(card_with_keys, 1)
    assert signature is None and public_der(exchange) == public_der(P256_KEY.public_key())
    assert public_der(container_keys(card_with_keys, 2)[0]) == public_der(P384_KEY.public_key())


def test_keys_that_cannot_go_on_a_card(minidriver):
    assert minidriver.ImportKey(0, "sig", private_key(ed25519.Ed25519PrivateKey.generate()), "user") is False
    assert "Only ECC and RSA keys are supported for import to a smart card." in minidriver.LastErrorText
    assert minidriver.ImportKey(0, "sig", vantrel2.PrivateKey(), "user") is False
    assert "The passed in private key object is empty." in minidriver.LastErrorText
    assert minidriver.ImportKey(256, "sig", private_key(P256_KEY), "user") is False
    assert minidriver.GetContainerKeys(-1, vantrel2.PublicKey(), vantrel2.PublicKey()) is False


@pytest.mark.parametrize("key_spec, key_type, size, created", [
    ("sig", "ecc", 521, "spec=5 size=0"),
    ("sig", "ecc", 0, "spec=3 size=0"),
    ("kex", "ecc", 384, "spec=7 size=0"),
    ("kex", "rsa", 1024, "spec=1 size=1024"),
])
def test_generated_keys(minidriver, registered, key_spec, key_type, size, created):
    assert minidriver.GenerateKey(3, key_spec, key_type, size, "admin"), minidriver.LastErrorText
    assert calls(registered)[-1] == f"create 3 flags=1 {created} pin=2"
    assert any(key is not None for key in container_keys(minidriver, 3))


@pytest.mark.parametrize("scheme, hash_name, peer_padding", [
    ("PSS", "SHA256", lambda: padding.PSS(padding.MGF1(hashes.SHA256()), padding.PSS.AUTO)),
    ("RSASSA-PSS", "sha384", lambda: padding.PSS(padding.MGF1(hashes.SHA384()), padding.PSS.AUTO)),
    ("PKCS1-V1_5", "SHA256", padding.PKCS1v15),
    ("pkcs", "SHA512", padding.PKCS1v15),
])
def test_rsa_signatures(card_with_keys, scheme, hash_name, peer_padding):
    card_with_keys.RsaPaddingScheme = scheme
    card_with_keys.RsaPaddingHash = hash_name
    data = b"signed on the card" * 50
    signature = sign(card_with_keys, 0, "sig", hash_name, data)
    assert signature, card_with_keys.LastErrorText
    algorithm = {"sha256": hashes.SHA256(), "sha384": hashes.SHA384(), "sha512": hashes.SHA512()}[hash_name.lower()]
    RSA_KEY.public_key().verify(signature, data, peer_padding(), algorithm)


def test_a_finished_hash_is_signed_as_it_is(card_with_keys, registered):
    card_with_keys.RsaPaddingScheme = "PKCS1-V1_5"
    digest = hashlib.sha256(b"already hashed").digest()
    signature = sign(card_with_keys, 0, "sig", "none", digest)
    assert signature, card_with_keys.LastErrorText
    RSA_KEY.public_key().verify(signature, b"already hashed", padding.PKCS1v15(), hashes.SHA256())
    assert calls(registered)[-1] == "sign 0 spec=2 hash=32780 padding=2 size=32"


def test_ec_signatures_and_the_key_that_is_there(card_with_keys):
    data = b"an EC signature"
    # The container has only a key-exchange key, which signs in place of the signature key that was asked for.
    signature = sign(card_with_keys, 1, "sig", "sha256", data)
    assert signature and len(signature) == 64, card_with_keys.LastErrorText
    assert "has only a key-exchange key" in card_with_keys.LastErrorText
    der = utils.encode_dss_signature(int.from_bytes(signature[:32], "big"), int.from_bytes(signature[32:], "big"))
    P256_KEY.public_key().verify(der, data, ec.ECDSA(hashes.SHA256()))
    with pytest.raises(InvalidSignature):
        P256_KEY.public_key().verify(der, data + b"!", ec.ECDSA(hashes.SHA256()))


def test_signing_failures(card_with_keys, registered):
    card_with_keys.RsaPaddingScheme = "PKCS1"
    card_with_keys.RsaPaddingHash = "none"
    # PKCS#1 v1.5 needs a hash to name, unless the data is a DigestInfo already.
    assert sign(card_with_keys, 0, "sig", "none", bytes(32)) is None
    assert "An error occurred in the CspPadData callback function..." in card_with_keys.LastErrorText
    assert sign(card_with_keys, 7, "sig", "sha256", b"x") is None
    assert "Unable to get information about the key container." in card_with_keys.LastErrorText


@pytest.mark.parametrize("option, message", [
    ("require_pin", "Did you forget to set the smartcard PIN?"),
    ("throw_in_sign", "scardError"),
    ("absurd_lengths", "longer than its buffer"),
])
def test_a_card_that_refuses_to_sign(reader, registered, option, message, new_card):
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    assert card.ImportKey(0, "sig", private_key(RSA_KEY), "user"), card.LastErrorText
    set_options(registered, option)
    assert sign(card, 0, "sig", "sha256", b"data") is None
    assert message in card.LastErrorText
    if option == "require_pin":
        assert card.PinAuthenticate("user", "1234") == 0
        assert sign(card, 0, "sig", "sha256", b"data"), card.LastErrorText


def test_deleting_a_container(card_with_keys, registered):
    assert card_with_keys.DeleteKeyContainer(1), card_with_keys.LastErrorText
    assert card_with_keys.GetContainerKeys(1, vantrel2.PublicKey(), vantrel2.PublicKey()) is False
    assert calls(registered)[-1] == "delete container 1"
