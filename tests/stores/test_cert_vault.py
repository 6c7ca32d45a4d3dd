"""XmlCertVault, against a reader and a writer of its format built on `cryptography` and zlib."""
import base64
import hashlib
import zlib
from xml.etree import ElementTree

import pytest
import vantrel2
from cryptography.hazmat.primitives import padding, serialization
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from peers import pki
from support import configured, fails, succeeds


def vault_cipher(password):
    key = hashlib.md5(password.encode()).digest() + hashlib.md5(base64.b64encode(password.encode())).digest()
    return Cipher(algorithms.AES(key), modes.CBC(bytes(16)))


def decrypted(text, password):
    padded = vault_cipher(password).decryptor().update(base64.b64decode(text))
    return padded[:-padded[-1]]


def encrypted(secret, password):
    padder = padding.PKCS7(128).padder()
    return base64.b64encode(vault_cipher(password).encryptor().update(padder.update(secret) + padder.finalize())).decode()


def key_der(key):
    return key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())


def contents(vault, password="vantrel"):
    """The DER of each certificate in the document, and the numbers of its key or None."""
    found = []
    for element in ElementTree.fromstring(vault.GetXml()).iter("cert"):
        key = element.findtext("encryptedPrivKey")
        key = key and serialization.load_der_private_key(decrypted(key, password), None).private_numbers()
        found.append((zlib.decompress(base64.b64decode(element.findtext("compressedDer")), -15), key))
    return found


def foreign_document(identities, password):
    elements = "".join(
        f"<cert><subjectDN>x</subjectDN><issuerDN>y</issuerDN><subject><Serial>01</Serial></subject>"
        f"<compressedDer>{base64.b64encode(zlib.compress(one.der)[2:-4]).decode()}</compressedDer>"
        f"<encryptedPrivKey>{encrypted(key_der(one.key), password)}</encryptedPrivKey></cert>" for one in identities)
    return f"<vault><certFiles>{elements}</certFiles><pfxFiles/></vault>"


def test_every_way_of_adding_a_certificate(tmp_path):
    ones = [pki.root(f"R&D <{number}>") for number in range(4)]
    leaf = pki.root().issue_ca().issue(key=pki.shared_key())
    vault = configured(vantrel2.XmlCertVault(), MasterPassword="pässword")
    succeeds(vault, vault.AddCertBinary(memoryview(ones[0].der)))
    succeeds(vault, vault.AddCertString(ones[1].pem))
    succeeds(vault, vault.AddCertEncoded(ones[2].der.hex(), "hex"))
    succeeds(vault, vault.AddCertFile(ones[3].write(tmp_path / "one.pem", key=False)))
    succeeds(vault, vault.AddCertChain(leaf.load(key=False).GetCertChain()))
    succeeds(vault, vault.AddCert(pki.root("R&D <0>").load()))  # another certificate of a subject that is there
    assert contents(vault) == [(one.der, None) for one in ones + leaf.chain]

    succeeds(vault, vault.AddCert(leaf.load()))
    assert contents(vault, "pässword")[4] == (leaf.der, leaf.key.private_numbers())
    fails(vault, vault.AddCertEncoded("", "base64"), "0 bytes after decoding..")
    fails(vault, vault.AddCertString("no certificate"))
    fails(vault, vault.AddCert(vantrel2.Cert()))


@pytest.mark.parametrize("password, has_key", [("master", True), ("wrong", False)])
def test_a_foreign_document_supplies_issuers_and_keys(password, has_key):
    leaf = pki.root().issue_ca().issue()
    vault = configured(vantrel2.XmlCertVault(), MasterPassword=password)
    succeeds(vault, vault.LoadXml(foreign_document(leaf.chain, "master")))
    cert = leaf.load(key=False, chain=False)
    succeeds(cert, cert.UseCertVault(vault))
    assert cert.GetCertChain().NumCerts == 3
    assert cert.HasPrivateKey() == cert.FindIssuer().HasPrivateKey() == has_key


def test_a_vault_is_copied_once_and_must_have_been_used():
    leaf = pki.root().issue()
    vault, cert = vantrel2.XmlCertVault(), leaf.load(chain=False)
    fails(cert, cert.UseCertVault(vault))
    assert [child.tag for child in ElementTree.fromstring(vault.GetXml())] == ["certFiles", "pfxFiles"]
    assert cert.UseCertVault(vault) and vault.AddCertString(leaf.issuer.pem) and cert.FindIssuer() is None


def test_saving_and_loading(tmp_path):
    saved, later = pki.root(), pki.root()
    vault, path = vantrel2.XmlCertVault(), str(tmp_path / "vault.xml")
    assert vault.AddCert(saved.load()) and vault.SaveXml(path) and vault.AddCertString(later.pem)
    assert (tmp_path / "vault.xml").stat().st_mode & 0o777 == 0o600
    succeeds(vault, vault.LoadXmlFile(path))
    assert vault.AddCertString(later.pem) and vault.AddCertString(saved.pem)
    expected = [(saved.der, saved.key.private_numbers()), (later.der, None)]
    assert contents(vault) == expected

    fails(vault, vault.LoadXml("not a document"))
    fails(vault, vault.LoadXmlFile(str(tmp_path / "missing.xml")))
    assert contents(vault) == expected
    fails(vault, vault.LoadXml("<vault><pfxFiles><pfx><certs><cert/></certs></pfx></pfxFiles></vault>"), "serial number")
    fails(vault, vault.AddCertString(later.pem), "No certFiles child found.")


def test_pfx_and_pem_files(tmp_path):
    leaf = pki.root().issue()
    (tmp_path / "leaf.pfx").write_bytes(leaf.pfx())
    pfx = vantrel2.Pfx()
    assert pfx.LoadPfxBytes(memoryview(leaf.pfx()), "secret")
    for method, arguments, stored_password in [
        ("AddPfxBinary", [memoryview(leaf.pfx()), "secret"], b"secret"),
        ("AddPfxEncoded", [leaf.pfx().hex(), "hex", "secret"], b"secret"),
        ("AddPfxFile", [str(tmp_path / "leaf.pfx"), "secret"], b"secret"),
        ("AddPfx", [pfx], ""),
        ("AddPemFile", [leaf.write(tmp_path / "leaf.pem"), ""], ""),
        ("AddPemFile", [leaf.chain_pem + leaf.key_pem, ""], ""),
    ]:
        vault = vantrel2.XmlCertVault()
        succeeds(vault, getattr(vault, method)(*arguments))
        assert "PRIVATE KEY" not in vault.LastErrorText
        assert contents(vault) == [(leaf.der, leaf.key.private_numbers()), (leaf.issuer.der, None)]
        password = ElementTree.fromstring(vault.GetXml()).findtext("pfxFiles/pfx/encryptedPassword")
        assert (password and decrypted(password, "vantrel")) == stored_password
    before = vault.GetXml()
    fails(vault, vault.AddPfxFile(str(tmp_path / "leaf.pfx"), "wrong"))
    assert vault.GetXml() == before
