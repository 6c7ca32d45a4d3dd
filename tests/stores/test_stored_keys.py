"""Keys that Pfx.ImportToWindows installs, and their use by other objects and processes."""
import json
import os
import ssl
from pathlib import Path

import pytest
import vantrel2
from peers import cms, pki, tls
from support import configured, fails, run_python, succeeds

SIGN = """
import sys, vantrel2
cert, crypt = vantrel2.Cert(), vantrel2.Ravar2()
crypt.HashAlgorithm = "sha256"
assert cert.LoadByCommonName(sys.argv[1]) and crypt.SetSigningCert(cert), cert.LastErrorText
print(bytes(crypt.OpaqueSignBytes(memoryview(b"content"))).hex())
"""


def pfx_of(identity):
    pfx = vantrel2.Pfx()
    succeeds(pfx, pfx.LoadPfxBytes(memoryview(identity.pfx()), "secret"))
    return pfx


def import_to_stores(pfx, exportable=False, protected=False, machine=False, overwrite=False, root_store="ROOT"):
    return pfx.ImportToWindows(exportable, protected, machine, overwrite, exportable, "MY", "CA", root_store, "")


def install(identity, **options):
    pfx = pfx_of(identity)
    succeeds(pfx, import_to_stores(pfx, **options))
    return pfx


def bare(identity):
    return identity.load(key=False, chain=False)


def key_files():
    return list(Path(os.environ["XDG_DATA_HOME"]).glob("vantrel/keys/*/*"))


@pytest.mark.parametrize("kind", ["rsa", "p384"])
def test_the_next_process_signs_with_a_key_that_it_cannot_export(kind, tmp_path):
    install(cms.person(kind))
    message = bytes.fromhex(run_python("-c", SIGN, f"Alice {kind}"))
    assert cms.OpenSslCms(tmp_path).verify(message) == b"content"

    cert = bare(cms.person(kind))
    assert cert.HasPrivateKey() and not cert.PrivateKeyExportable
    fails(cert, cert.ExportPrivateKey(), "not exportable")
    fails(cert, cert.GetPrivateKeyPem())
    vault = vantrel2.XmlCertVault()
    assert vault.AddCert(cert) and "encryptedPrivKey" not in vault.GetXml()
    (path,) = key_files()
    assert (path.stat().st_mode & 0o777, path.parent.stat().st_mode & 0o777) == (0o600, 0o700)


@pytest.mark.parametrize("named", [True, False])
def test_decryption_finds_the_key_in_the_machines_store(named, tmp_path):
    install(cms.person(), machine=True, root_store="none")
    crypt = configured(vantrel2.Ravar2(), CryptAlgorithm="pki")
    assert not named or crypt.SetDecryptCert(bare(cms.person()))
    message = cms.OpenSslCms(tmp_path).encrypt(b"content", [cms.person()], "-aes128")
    assert bytes(succeeds(crypt, crypt.DecryptBytes(memoryview(message)))) == b"content"
    assert bare(cms.person()).MachineKeyset


@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_2])
def test_a_stored_key_authenticates_a_tls_client(version):
    client = cms.person()
    install(client)
    context = tls.server_context(version=version, client_ca=client.chain[-1])
    with tls.Server(lambda connection: connection.getpeercert(True), context) as server:
        with tls.trusting(tls.localhost().chain[-1]):
            sock = vantrel2.Socket()
            assert sock.SetSslClientCert(bare(client))
            succeeds(sock, sock.Connect("localhost", server.port, True, 5000))
            sock.ReceiveBytes()
    assert server.outcomes == [client.der]


def test_what_an_import_reports_and_installs():
    leaf = pki.root().issue_ca().issue("Ann", key=pki.shared_key())
    report = json.loads(install(leaf, exportable=True, root_store="Nothing").LastJsonData().Emit())
    assert report["key"][0]["name"] == "test"
    assert sorted((one["type"], one["imported"]) for one in report["cert"]) == [
        ("intermediate", True), ("leaf", True), ("root", False)]

    store = vantrel2.CertStore()
    assert store.OpenCurrentUserStore(False) and store.AddCertificate(bare(leaf)) and store.NumCertificates == 1
    cert = store.FindCertByKeyContainer("test")
    assert (cert.KeyContainerName, cert.CspName) == ("test", report["key"][0]["storageProvider"])
    assert cert.GetCertChain().NumCerts == 2 and cert.ExportPrivateKey().GetPkcs8Pem().split() == leaf.key_pem.split()

    cautious = configured(vantrel2.Cert(), AvoidWindowsPkAccess=True)
    assert cautious.LoadByCommonName("Ann") and cautious.HasPrivateKey()
    fails(cautious, cautious.ExportPrivateKey(), "Avoiding Windows private key access")
    fails(cautious, cautious.GetPrivateKeyPem())


def test_a_key_is_replaced_only_on_request_and_then_serves_only_its_own_certificate():
    first, second = pki.root(), pki.root()
    pfx = pfx_of(second)
    fails(pfx, import_to_stores(pfx, protected=True), "user-protected")
    assert not key_files()
    assert not import_to_stores(vantrel2.Pfx())
    install(first)
    fails(pfx, import_to_stores(pfx), "exists already")
    assert bare(first).HasPrivateKey()
    succeeds(pfx, import_to_stores(pfx, overwrite=True))
    assert bare(second).HasPrivateKey() and not bare(first).HasPrivateKey()


def test_any_text_can_name_a_key():
    root, name = pki.root(), "../../é\r\n-----BEGIN Key Attributes%41" + "x" * 300
    pfx = pfx_of(root)
    assert pfx.SetSafeBagAttr(True, 0, "friendlyName", name, "") and import_to_stores(pfx)
    assert bare(root).KeyContainerName == name and bare(root).HasPrivateKey() and len(key_files()) == 1
