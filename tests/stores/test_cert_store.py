"""CertStore over each kind of store, and the system stores as a source of Cert."""
import hashlib
import os
import re
import ssl
from pathlib import Path

import pytest
import vantrel2
from cryptography import x509
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
from peers import pki
from support import fails, run, run_python, succeeds

EXPIRED = (-20, -10)


def name(**values):
    oids = {"CN": NameOID.COMMON_NAME, "O": NameOID.ORGANIZATION_NAME, "OU": NameOID.ORGANIZATIONAL_UNIT_NAME,
            "ST": NameOID.STATE_OR_PROVINCE_NAME, "DC": NameOID.DOMAIN_COMPONENT, "E": NameOID.EMAIL_ADDRESS,
            "SERIAL": NameOID.SERIAL_NUMBER}
    return x509.Name([x509.NameAttribute(oids[label.rstrip("2")], value) for label, value in values.items()])


def public(identity):
    return identity.load(key=False, chain=False)


def der(cert):
    return cert and bytes(cert.ExportCertDer())


def listed(store):
    return [der(store.GetCertificate(index)) for index in range(store.NumCertificates)]


def opened(method, *arguments, adding=()):
    store = vantrel2.CertStore()
    succeeds(store, getattr(store, method)(*arguments))
    for identity in adding:
        succeeds(store, store.AddCertificate(public(identity)))
    return store


def install(store_name, *identities, location="CurrentUser"):
    return opened("OpenWindowsStore", location, store_name, False, adding=identities)


def data_files():
    return [path for path in Path(os.environ["XDG_DATA_HOME"]).rglob("*") if path.is_file()]


@pytest.mark.parametrize("kind", ["store", "vault"])
def test_searches(kind):
    ca = pki.root()
    decoy = ca.issue(name(O="x, CN=Alice, y", DC="US"))
    alice = ca.issue(name(CN="Alice", O="Org, Inc.", OU="Sales", ST="Utah", E="Alice@Example.com"), serial=0xC5AB)
    bob = ca.issue(name(CN="Bob"), email="Bob@Example.com")
    store = opened("CreateMemoryStore") if kind == "store" else vantrel2.CertStore()
    assert [store.AddCertificate(public(one)) for one in (decoy, alice, bob)] == [kind == "store"] * 3
    assert listed(store) == [decoy.der, alice.der, bob.der] and store.GetCertificate(-1) is None

    for method, argument, expected in [
        ("FindCertBySubjectCN", " Alice ", alice), ("FindCertBySubjectCN", "alice", None),
        ("FindCertBySubjectO", "Org, Inc.", alice), ("FindCertBySubjectO", "Org", None),
        ("FindCertBySubjectE", "alice@example.COM", alice), ("FindCertBySubjectE", "bob@example.com", bob),
        ("FindCertByRfc822Name", "BOB@example.com", bob), ("FindCertByRfc822Name", "", None),
        ("FindCertForEmail", "ALICE@example.com", alice),
        ("FindCertBySubject", "Sales", alice), ("FindCertBySubject", "Utah", alice), ("FindCertBySubject", "US", None),
        ("FindCertBySerial", "00C5AB", alice), ("FindCertBySerial", "C5AB", None),
        ("FindCertBySha1Thumbprint", hashlib.sha1(bob.der).digest().hex(" "), bob),
    ]:
        assert der(getattr(store, method)(argument)) == (expected and expected.der), (method, argument)


def test_valid_certificates_and_those_for_email_come_first():
    ca, address = pki.root(), "ann@example.com"
    server = ca.issue(name(CN="Server", OU="One", OU2="Two"), email=address, purposes=[ExtendedKeyUsageOID.SERVER_AUTH])
    old = ca.issue("Ann", email=address, valid=EXPIRED)
    current = ca.issue("Ann", email=address, purposes=[ExtendedKeyUsageOID.EMAIL_PROTECTION])
    store = opened("CreateMemoryStore", adding=[ca, server, old, current])
    assert der(store.FindCertBySubjectCN("Ann")) == current.der and der(store.FindCertBySubject("Two")) == server.der
    assert store.NumEmailCerts == 2 and der(store.GetEmailCert(1)) == current.der
    for best in (current, old, server):
        assert der(store.FindCertForEmail(address)) == best.der
        succeeds(store, store.RemoveCertificate(public(best)))


def test_a_file_store_is_saved_at_every_change(tmp_path):
    first, second = pki.root(), pki.root()
    path = tmp_path / "new" / "store.pem"
    store = opened("CreateFileStore", str(path), adding=[first, second, first])
    assert path.read_text() == first.pem + second.pem
    succeeds(store, store.RemoveCertificate(public(first)))
    assert path.read_text() == second.pem
    fails(store, store.RemoveCertificate(public(first)), "not in this store")

    reader = opened("OpenFileStore", str(path), True)
    fails(reader, reader.AddCertificate(public(first)), "read-only")
    fails(reader, reader.OpenFileStore(str(tmp_path / "missing"), True))
    assert listed(reader) == [second.der]


def test_other_files_are_read_but_never_spoiled(tmp_path):
    leaf, path = pki.root().issue(), tmp_path / "file"
    p7b = run("openssl", "crl2pkcs7", "-nocrl", "-certfile", leaf.write(path, key=False), "-outform", "DER")
    for content, expected in [(leaf.der, [leaf.der]), (p7b, [leaf.der, leaf.issuer.der])]:
        path.write_bytes(content)
        assert listed(opened("OpenFileStore", str(path), True)) == expected
    store = vantrel2.CertStore()
    for content in (b"some notes", (leaf.pem + leaf.key_pem).encode()):
        path.write_bytes(content)
        fails(store, store.CreateFileStore(str(path)), "something other than certificates")
        assert path.read_bytes() == content


def test_system_and_registry_stores_outlast_the_object():
    assert opened("OpenCurrentUserStore", False).NumCertificates == 0
    store = vantrel2.CertStore()
    fails(store, store.OpenRegistryStore("CurrentUser", "Software/Mine", False))
    fails(store, store.OpenVantrelStore(True))
    fails(store, store.CreateRegistryStore("HKCU", "Software/Mine"), "must be 'CurrentUser' or 'LocalMachine'")
    assert not os.listdir(os.environ["XDG_DATA_HOME"])

    for writing, reading in [
        (("OpenCurrentUserStore", False), ("OpenWindowsStore", " currentUSER ", "my", True)),
        (("OpenLocalSystemStore", False), ("OpenWindowsStore", "", "My", True)),
        (("OpenOutlookStore", False), ("OpenWindowsStore", "CurrentUser", "AddressBook", True)),
        (("CreateRegistryStore", "CurrentUser", "Software/Mine"), ("OpenRegistryStore", "currentuser", "software\\MINE", 1)),
        (("OpenVantrelStore", False), ("OpenVantrelStore", True)),
        (("CreateRegistryStore", "LocalMachine", "../../../../.."), ("OpenRegistryStore", "LocalMachine", "../../../../..", 1)),
        (("OpenWindowsStore", "", "../../../../x", False), ("OpenWindowsStore", "", "../../../../X", True)),
    ]:
        roots = [pki.root(), pki.root(), pki.root()]
        writer = opened(*writing, adding=roots)
        succeeds(writer, writer.RemoveCertificate(public(roots.pop())))
        expected = sorted((root.der for root in roots), key=lambda one: hashlib.sha1(one).digest())
        assert listed(writer) == listed(opened(*reading)) == expected
    assert len(data_files()) == 14 and all("vantrel/stores" in str(path) for path in data_files())


def test_removal_touches_the_open_store_only():
    root = pki.root()
    install("MY", root)
    other = install("CA")
    fails(other, other.RemoveCertificate(opened("OpenCurrentUserStore", True).GetCertificate(0)))
    assert len(data_files()) == 1


def test_the_machines_root_store_is_the_bundle():
    text = Path("/etc/ssl/certs/ca-certificates.crt").read_text()
    bundle = [ssl.PEM_cert_to_DER_cert(pem) for pem in re.findall("-----BEGIN.*?END CERTIFICATE-----", text, re.DOTALL)]
    store = install("Root", location="LocalMachine")
    assert listed(store) == listed(install("AuthRoot", location="LocalMachine")) == bundle
    assert store.GetCertificate(0).TrustedRoot
    fails(store, store.AddCertificate(public(pki.root())), "read-only")
    fails(store, store.RemoveCertificate(store.GetCertificate(0)), "read-only")


@pytest.mark.parametrize("key_ids", [True, False])
def test_issuers_and_trust_come_from_the_stores(key_ids):
    root = pki.root("Private Root", key_ids=key_ids)
    leaf = root.issue_ca(key_ids=key_ids).issue(key_ids=key_ids)
    install("CA", leaf.issuer, root)
    assert public(leaf).GetCertChain().NumCerts == 3 and not public(leaf).TrustedRoot
    install("ROOT", root)
    vantrel2.TrustedRoots().Activate()
    assert public(leaf).TrustedRoot and public(leaf).VerifySignature()

    copied_id = x509.SubjectKeyIdentifier.from_public_key(root.key.public_key())
    impostor = public(pki.root("Private Root", key_ids=False, extensions=[copied_id]))
    assert not impostor.TrustedRoot and not impostor.VerifySignature()
    # A certificate that names the trusted root as its issuer, but was signed by another key.
    forged, genuine = pki.root("Private Root", key_ids=False).issue(key_ids=False), root.issue(key_ids=False)
    assert not public(forged).TrustedRoot and not public(forged).VerifySignature()
    assert public(genuine).TrustedRoot
    roots = vantrel2.TrustedRoots()
    roots.TrustSystemCaRoots = False
    assert roots.AddCert(public(root)) and roots.Activate()
    assert public(genuine).TrustedRoot and not public(forged).TrustedRoot


def test_loading_a_cert_from_the_stores():
    ca = pki.root("Issuer, Ltd.")
    mine = ca.issue(name(CN="Ann", SERIAL="1234", E="ann@example.com"), email="other@example.com", serial=0xC5AB)
    install("MY", ca.issue("Ann"), location="LocalMachine")
    install("MY", mine)
    cert = vantrel2.Cert()
    for method, good, bad in [
        (cert.LoadByCommonName, ["Ann"], ["An"]),
        (cert.LoadByEmailAddress, ["ANN@example.com"], ["nn@example.com"]),
        (cert.LoadByEmailAddress, ["other@example.com"], [""]),
        (cert.LoadByIssuerAndSerialNumber, ["Issuer, Ltd.", "c5ab"], ["Issuer", "c5ab"]),
        (cert.LoadBySubjectOid, ["2.5.4.5", "1234"], ["2.5.4.3", "1234"]),
        (cert.LoadByThumbprint, [hashlib.sha1(mine.der).hexdigest(), "hex"], ["00" * 20, "hex"]),
        (cert.LoadByThumbprint, [hashlib.md5(mine.der).hexdigest(), "hex"], ["00" * 16, "hex"]),
    ]:
        fails(cert, method(*bad))
        succeeds(cert, method(*good))
        assert der(cert) == mine.der and not cert.HasKeyContainer
    fails(cert, cert.LoadByThumbprint("00" * 32, "hex"), "Hash must be 16 bytes (md5) or 20 bytes (sha1)")
    assert der(cert) == mine.der


NO_CARD = """
import sys, vantrel2
store = vantrel2.CertStore()
assert store.CreateMemoryStore()
cert = vantrel2.Cert()
assert cert.LoadPem(sys.argv[1])
assert store.AddCertificate(cert)
print(store.OpenSmartcard(""), "Unable to load the certstore on the smartcard" in store.LastErrorText, store.NumCertificates)
"""


def test_no_smart_card_is_found():
    # In a process of its own, where neither a reader service nor a token is reachable.
    out = run_python("-c", NO_CARD, pki.root().pem,
                     env={"PCSCLITE_CSOCK_NAME": "/nonexistent/pcscd.comm", "SOFTHSM2_CONF": "/nonexistent/softhsm2.conf"})
    assert out.split() == ["False", "True", "1"]


def test_loading_closes_the_store_and_gathers_certificates(tmp_path):
    first, second = pki.root().issue("First"), pki.root().issue("Second")
    path = second.write(tmp_path / "second.pem")
    (tmp_path / "pointer").write_text(path)
    store = install("MY")
    fails(store, store.LoadPemStr(path))
    fails(store, store.LoadPemFile(str(tmp_path / "pointer")))
    fails(store, store.GetEmailCert(0), "No certificate store has been opened.")
    assert store.LoadPfxData(memoryview(first.pfx()), "secret") and store.LoadPemFile(path)
    assert listed(store) == [one.der for one in first.chain + second.chain]
    assert store.FindCertBySubject("First").HasPrivateKey() and store.FindCertBySubjectCN("Second").HasPrivateKey()
