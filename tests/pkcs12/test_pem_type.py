"""Pem against OpenSSL and cryptography."""
import base64
import datetime

import pytest
import vantrel2
from containers import assert_peer_reads, certs_of, damaged, family, is_key_of, key_and_cert
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, PublicFormat, pkcs7, pkcs12
from peers import keys
from support import configured, fails, run, succeeds


def loaded(text, password="", **settings):
    pem = configured(vantrel2.Pem(), **settings)
    succeeds(pem, pem.LoadPem(text, password))
    return pem


def counts(pem):
    return pem.NumPublicKeys, pem.NumPrivateKeys, pem.NumCsrs, pem.NumCrls, pem.NumCerts


@pytest.fixture(scope="module")
def items():
    """One item of each kind, as functions of an encoding, in the order in which they are written."""
    leaf, now = family("rsa"), datetime.datetime.utcnow()
    csr = x509.CertificateSigningRequestBuilder(leaf.cert.subject).sign(leaf.key, hashes.SHA256())
    crl = x509.CertificateRevocationListBuilder(leaf.cert.subject, now, now).sign(leaf.key, hashes.SHA256())
    return {"publicKey": lambda encoding: keys.public_bytes(leaf.key, encoding),
            "privateKey": lambda encoding: keys.private_bytes(leaf.key, encoding),
            "csr": csr.public_bytes, "crl": crl.public_bytes, "certificate": leaf.cert.public_bytes}


def test_every_kind_of_item(items, tmp_path):
    blocks = [item(Encoding.PEM).decode() for item in items.values()]
    unknown = "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n"
    (tmp_path / "all.pem").write_text("remark\n".join(reversed(blocks)) + unknown)
    pem, added = vantrel2.Pem(), vantrel2.Pem()
    succeeds(pem, pem.LoadPemFile(str(tmp_path / "all.pem"), ""))
    for name, item in items.items():
        assert pem.GetEncodedItem(name, "pkcs8", "HEX", 0) == item(Encoding.DER).hex().upper()
        fails(pem, pem.GetEncodedItem(name, "", "hex", 1))
        succeeds(added, added.AddItem(name, "hex", item(Encoding.DER).hex()))
    assert pem.ToPem() == added.ToPem() == "".join(blocks).replace("\n", "\r\n")
    assert pem.ToPemEx(False, True, True, False, "", "").replace("\r", "") == blocks[2] + blocks[3]
    assert pem.GetEncodedItem("csr", "", "base64", 0).splitlines() == blocks[2].splitlines()[1:-1]
    fails(pem, pem.GetEncodedItem("other", "", "hex", 0), "Unrecognized item type")

    key = family("rsa").key
    assert keys.holds(pem.GetCert(0).ExportPrivateKey(), key) and keys.holds(pem.GetPrivateKey(0), key)
    assert bytes(pem.GetPublicKey(0).GetDer(True)) == keys.public_bytes(key, Encoding.DER, PublicFormat.PKCS1)
    pem.AppendMode = True
    pem.LoadPem("".join(blocks), "")
    assert counts(pem) == (2,) * 5
    pem.AppendMode = False
    pem.LoadPem(blocks[-1], "")
    assert counts(pem) == (0, 0, 0, 0, 1)


@pytest.mark.parametrize("kind", ["rsa", "dsa", "p384", "ed25519"])
def test_adding_and_removing(kind):
    identity, pem = family(kind), vantrel2.Pem()
    key, cert = key_and_cert(identity)
    succeeds(pem, pem.AddPrivateKey2(key, cert.GetCertChain()))
    succeeds(pem, pem.AddPublicKey(key.GetPublicKey()))
    assert_peer_reads(pem.ToPfx().ToBinary("secret"), identity)
    assert pem.GetPublicKey(0).GetPem(True) == key.GetPublicKey().GetPem(True)

    assert pem.RemoveCert(0) and not pem.RemoveCert(2) and not pem.RemovePrivateKey(-1)
    fails(pem, pem.ToPfx(), "Failed to find/build certificate chain for a private key.")
    assert pem.Clear() and pem.AddCert(cert, False) and pem.AddCert(cert, True) and pem.AddPrivateKey(key)
    assert counts(pem) == (0, 1, 0, 0, 4)


@pytest.mark.parametrize("kind, form, algorithm, marker", [
    ("rsa", "pkcs8", "aes192", "BEGIN ENCRYPTED PRIVATE KEY"),
    ("rsa", " PKCS1 ", "aes256", "DEK-Info: DES-EDE3-CBC,"),
    ("p256", "pkcs1", "", "BEGIN ENCRYPTED PRIVATE KEY"),
])
def test_encrypted_output(kind, form, algorithm, marker):
    text = loaded(family(kind).key_pem, PrivateKeyFormat=form).ToPemEx(False, False, False, False, algorithm, "hidden")
    assert marker in text
    assert is_key_of(family(kind), serialization.load_pem_private_key(text.encode(), b"hidden"))


def test_a_bad_block_does_not_stop_the_others():
    identity, pem = family("rsa"), vantrel2.Pem()
    protection = serialization.BestAvailableEncryption(b"secret")
    text = identity.key.private_bytes(Encoding.PEM, PrivateFormat.TraditionalOpenSSL, protection).decode()
    text += "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" + identity.pem
    fails(pem, pem.LoadPem(text, "wrong"), "Failed to load private key...")
    assert "The CERTIFICATE block holds no certificate." in pem.LastErrorText
    assert counts(pem) == (0, 0, 0, 0, 1) and bytes(pem.GetCert(0).ExportCertDer()) == identity.cert.public_bytes(Encoding.DER)
    pem = vantrel2.Pem()
    fails(pem, pem.LoadPem(text, "secret"), "The CERTIFICATE block holds no certificate.")
    assert pem.ToPem().replace("\r", "") == identity.key_pem + identity.pem


def test_bare_base64_is_a_key():
    key, pem = family().key, vantrel2.Pem()
    assert counts(loaded(base64.encodebytes(keys.private_bytes(key, Encoding.DER)).decode())) == (0, 1, 0, 0, 0)
    assert counts(loaded(base64.b64encode(keys.public_bytes(key, Encoding.DER)).decode())) == (1, 0, 0, 0, 0)
    fails(pem, pem.LoadPem("", ""))


def test_attributes_from_openssl_reach_a_pfx():
    text = run("openssl", "pkcs12", "-nodes", "-passin", "pass:secret", stdin=family().pfx()).decode()
    pem = loaded(text)
    written = pem.ToPemEx(True, False, False, False, "", "")
    assert [written.count(line) for line in ("friendlyName: test", "subject=/", "issuer=/")] == [2, 3, 2]
    assert pkcs12.load_pkcs12(bytes(pem.ToPfx().ToBinary("secret")), b"secret").cert.friendly_name == b"test"


def test_p7b(tmp_path):
    certs = [link.cert for link in family().chain]
    der = pkcs7.serialize_certificates(certs, Encoding.DER)
    (tmp_path / "chain.p7b").write_bytes(der)
    pem = vantrel2.Pem()
    succeeds(pem, pem.LoadP7bFile(str(tmp_path / "chain.p7b")))
    assert set(certs_of(pem)) == {link.der for link in family().chain}
    assert counts(loaded(family().key_pem + pkcs7.serialize_certificates(certs, Encoding.PEM).decode())) == (0, 1, 0, 0, 3)
    fails(pem, pem.LoadP7b(memoryview(family().der)), "ASN.1 does not seem to be PKCS7 (p7b)")
    for data in damaged(der):
        pem.LoadP7b(memoryview(data))
        assert pem.ToPem().count("BEGIN CERTIFICATE") == pem.NumCerts
