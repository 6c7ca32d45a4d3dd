"""TrustedRoots, and the system's roots in the trust decision."""
import re
from pathlib import Path

import vantrel2
from peers import pki
from support import succeeds

BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")


def trusting(*identities):
    roots = vantrel2.TrustedRoots()
    for identity in identities:
        succeeds(roots, roots.AddCert(identity.load(key=False, chain=False)))
    return roots


def test_the_last_activated_list_decides():
    first, second = pki.root(), pki.root()

    def verdicts():
        return [root.issue().load().VerifySignature() for root in (first, second)]

    assert verdicts() == [True, True]
    assert trusting(first).Activate() and verdicts() == [True, False]
    roots = trusting(second)
    assert roots.Activate() and verdicts() == [False, True]
    assert second.issue().load(chain=False).GetCertChain().NumCerts == 2
    assert trusting().Activate() and verdicts() == [False, False]
    assert roots.Deactivate() and roots.NumCerts == 0 and verdicts() == [True, True]


def test_a_root_is_known_by_its_key_as_well_as_its_name():
    real, impostor = pki.root("Same Name"), pki.root("Same Name")
    roots = trusting(real, real)
    assert roots.NumCerts == 1 and roots.GetCert(1) is None
    assert bytes(roots.GetCert(0).ExportCertDer()) == real.der
    assert real.issue().load().GetCertChain().IsRootTrusted(roots)
    assert not impostor.issue().load().GetCertChain().IsRootTrusted(roots)
    assert roots.Activate() and not impostor.issue().load().VerifySignature()


def test_every_root_of_one_name_is_trusted():
    """Each issues, and each is found as the issuer whether or not the certificates name its key identifier."""
    first, second = pki.root("Same Name"), pki.root("Same Name")
    roots = trusting(first, second)
    assert roots.NumCerts == 2 and bytes(roots.GetCert(1).ExportCertDer()) == second.der
    assert roots.Activate()
    for key_ids in (True, False):
        assert all(root.issue(key_ids=key_ids).load(chain=False).VerifySignature() for root in (first, second))


def test_bundle_files(tmp_path):
    first, second = pki.root().pem, pki.root().pem
    damaged = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"
    for text, loads, count in [
        ("no certificates", True, 0),
        (f"# comment\n{first}{first}Bag Attributes\n{second}", True, 2),
        (first + second[:200], True, 1),
        (first + damaged + second, False, 1),
    ]:
        (tmp_path / "roots.pem").write_text(text)
        roots = vantrel2.TrustedRoots()
        assert (roots.LoadCaCertsPem(str(tmp_path / "roots.pem")), roots.NumCerts) == (loads, count)
    assert not roots.LoadCaCertsPem(str(tmp_path / "missing.pem"))


def test_every_system_root_is_trusted_unless_that_is_switched_off():
    nothing = trusting()
    nothing.Activate()
    for pem in re.findall("-----BEGIN.*?-----END CERTIFICATE-----", BUNDLE.read_text(), re.DOTALL):
        for trusted in (True, False):
            vantrel2.TrustedRoots().TrustSystemCaRoots = trusted
            root = vantrel2.Cert()
            succeeds(root, root.LoadPem(pem))
            assert root.VerifySignature() == trusted, root.LastErrorText
    assert not nothing.TrustSystemCaRoots


def test_roots_from_a_java_keystore():
    root, roots, keystore = pki.root(), vantrel2.TrustedRoots(), vantrel2.JavaKeyStore()
    assert keystore.AddPrivateKey(pki.root().load(), "key", "secret") and not roots.AddJavaKeyStore(keystore)
    assert keystore.AddTrustedCert(root.load(key=False), "root") and roots.AddJavaKeyStore(keystore)
    assert roots.NumCerts == 1 and bytes(roots.GetCert(0).ExportCertDer()) == root.der
