"""Finding issuers, building chains and verifying their signatures."""
import base64
import dataclasses
import hashlib
import json

import pytest
from asn1crypto import core
from asn1crypto import x509 as asn1
from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa, ec, padding, rsa
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
from peers import pki
from peers.keys import der_spellings
from peers.vectors import ROOT as VECTORS
from support import run, succeeds
from vantrel2 import CertChain, JsonObject


def load_x5c(entries):
    jwk, chain = JsonObject(), CertChain()
    jwk.Load(json.dumps({"x5c": entries}))
    chain.LoadX5C(jwk)
    return chain


def chain_of(*ders):
    chain = load_x5c([base64.b64encode(der).decode() for der in ders])
    return succeeds(chain, chain)


def assert_only_the_issuer_verifies(der, issuer, impostor):
    chain = chain_of(der, issuer.der)
    assert chain.VerifyCertSignatures(), chain.LastErrorText
    assert not chain_of(der.replace(b"Subject", b"Subjekt"), issuer.der).VerifyCertSignatures()
    assert not chain_of(der[:-1] + bytes([der[-1] ^ 1]), issuer.der).VerifyCertSignatures()
    assert not chain_of(der, impostor.der).VerifyCertSignatures()
    assert not chain_of(der).VerifyCertSignatures()


@pytest.mark.filterwarnings("ignore:SHA1 signatures")
@pytest.mark.parametrize("kind, digest", [
    ("rsa", hashes.SHA1), ("rsa", hashes.SHA512), ("rsa", hashes.SHA3_256), ("dsa", hashes.SHA1),
    ("dsa", hashes.SHA256), ("p256", hashes.SHA1), ("p256", hashes.SHA512), ("p384", hashes.SHA384),
    ("p521", hashes.SHA256), ("ed25519", hashes.SHA256),
])
def test_signatures(kind, digest):
    root = pki.root("Root", key=pki.shared_key(kind))
    assert_only_the_issuer_verifies(root.issue(digest=digest()).der, root, pki.root("Root", key=kind))


@pytest.mark.parametrize("digest", ["-sha1", "-sha384"])
def test_pss_signatures(digest, tmp_path):
    root = pki.root("Root", key=pki.shared_key())
    der = run("openssl", "x509", "-CA", root.write(tmp_path / "ca.pem"), digest, "-sigopt", "rsa_padding_mode:pss",
              "-outform", "DER", stdin=pki.certify("Test Subject").pem.encode())
    assert_only_the_issuer_verifies(der, root, pki.root("Root", key="rsa"))


@pytest.mark.parametrize("algorithm, tail, accepted", [
    ("300d06096086480165030402010500", "", True),
    ("300b0609608648016503040201", "", True),
    ("300d06096086480165030402010500", "00", False),
    ("300e06096086480165030402010401ff", "", False),
])
def test_a_digest_info_may_hold_nothing_extra(algorithm, tail, accepted):
    root = pki.root(key=pki.shared_key())
    leaf, numbers = root.issue(), root.key.private_numbers()
    content = bytes.fromhex(algorithm) + b"\x04\x20" + hashlib.sha256(leaf.cert.tbs_certificate_bytes).digest()
    info = bytes([0x30, len(content)]) + content + bytes.fromhex(tail)
    block = int.from_bytes(b"\x01" + b"\xff" * (253 - len(info)) + b"\x00" + info, "big")
    signature = pow(block, numbers.d, numbers.public_numbers.n).to_bytes(256, "big")
    assert chain_of(leaf.der[:-256] + signature, root.der).VerifyCertSignatures() == accepted


def test_an_ecdsa_certificate_signature_has_one_spelling():
    root = pki.root(key=pki.shared_key("p256"))
    leaf = root.issue()
    r, s = decode_dss_signature(leaf.cert.signature)
    spellings = {**der_spellings(leaf.cert.signature), "raw numbers": r.to_bytes(32, "big") + s.to_bytes(32, "big")}
    for name, spelling in spellings.items():
        with pytest.raises(InvalidSignature):
            root.key.public_key().verify(spelling, leaf.cert.tbs_certificate_bytes, ec.ECDSA(hashes.SHA256()))
        respelt = asn1.Certificate.load(leaf.der)
        respelt["signature_value"] = core.OctetBitString(spelling)
        assert not chain_of(respelt.dump(), root.der).VerifyCertSignatures(), name
    assert chain_of(leaf.der, root.der).VerifyCertSignatures()


def signed_by(cert, issuer):
    """What cryptography says of one link; None where it cannot judge it (PSS, inherited DSA parameters)."""
    try:
        key, arguments = issuer.public_key(), [cert.signature, cert.tbs_certificate_bytes]
    except ValueError:
        return None
    if isinstance(key, rsa.RSAPublicKey) and cert.signature_algorithm_oid.dotted_string != "1.2.840.113549.1.1.10":
        arguments += [padding.PKCS1v15(), cert.signature_hash_algorithm]
    elif isinstance(key, ec.EllipticCurvePublicKey):
        arguments.append(ec.ECDSA(cert.signature_hash_algorithm))
    elif isinstance(key, dsa.DSAPublicKey):
        arguments.append(cert.signature_hash_algorithm)
    else:
        return None
    try:
        key.verify(*arguments)
        return True
    except InvalidSignature:
        return False


def key_id(cert, kind, field):
    try:
        return getattr(cert.extensions.get_extension_for_class(kind).value, field)
    except x509.ExtensionNotFound:
        return None


def path_to_anchor(name, certificates, by_subject):
    """The one chain of issuers, matched by name and key identifier, up to a self-issued certificate."""
    path = [name]
    while (cert := certificates[path[-1]]).issuer != cert.subject and len(path) < 8:
        wanted = key_id(cert, x509.AuthorityKeyIdentifier, "key_identifier")
        issuers = [other for other in by_subject.get(cert.issuer.public_bytes(), []) if not (
            wanted and key_id(certificates[other], x509.SubjectKeyIdentifier, "digest") not in (None, wanted))]
        if len(issuers) != 1:
            return None
        path.append(issuers[0])
    return path if len(path) < 8 else None


@pytest.mark.filterwarnings("ignore::cryptography.utils.CryptographyDeprecationWarning")
def test_the_chains_of_pkits_verify_as_cryptography_judges():
    ders = {path.name: path.read_bytes() for path in (VECTORS / "x509/PKITS_data/certs").glob("*.crt")}
    certificates = {name: x509.load_der_x509_certificate(der) for name, der in ders.items()}
    by_subject = {}
    for name, cert in certificates.items():
        by_subject.setdefault(cert.subject.public_bytes(), []).append(name)
    verdicts = []
    for name in ders:
        path = path_to_anchor(name, certificates, by_subject)
        links = path and [signed_by(certificates[a], certificates[b]) for a, b in zip(path, path[1:] + path[-1:])]
        if links and None not in links:
            chain = chain_of(*(ders[step] for step in path))
            verdicts.append((name, chain.VerifyCertSignatures(), all(links)))
    assert len(verdicts) > 300 and sum(not theirs for _, _, theirs in verdicts) > 30
    assert [verdict for verdict in verdicts if verdict[1] != verdict[2]] == []


@pytest.mark.parametrize("key_ids", [True, False])
def test_a_chain_is_built_from_what_was_loaded(key_ids):
    root = pki.root("Root", key_ids=key_ids)
    leaf = root.issue_ca("Middle", key_ids=key_ids, valid=(-9, -2)).issue("Leaf", key_ids=key_ids)
    cert = leaf.load()
    chain = cert.GetCertChain()
    assert [chain.GetCert(i).SubjectCN for i in range(chain.NumCerts)] == ["Leaf", "Middle", "Root"]
    assert chain.GetCert(3) is None and chain.GetCert(-1) is None and chain.GetCert(0).HasPrivateKey()
    assert (chain.ReachesRoot, chain.NumExpiredCerts, chain.VerifyCertSignatures()) == (True, 1, True)
    assert core.load(base64.b64decode(chain.X509PKIPathv1())).contents == b"".join(link.der for link in leaf.chain)
    assert cert.FindIssuer().FindIssuer().FindIssuer().SubjectCN == "Root"
    assert cert.HashOf("IssuerPublicKey", "sha256", "hex") == \
        hashlib.sha256(asn1.Certificate.load(leaf.issuer.der).public_key.dump()).hexdigest().upper()
    assert cert.SignatureVerified and not cert.TrustedRoot

    alone = leaf.load(chain=False)
    assert (alone.GetCertChain().NumCerts, alone.GetCertChain().ReachesRoot) == (1, False)
    assert not alone.VerifySignature() and alone.HashOf("IssuerPublicKey", "sha1", "hex") == ""


def test_the_cached_verdict_goes_with_the_certificate():
    root = pki.root("Root")
    cert = root.issue().load()
    assert cert.VerifySignature() and cert.VerifySignature() and "Using the cached result." in cert.LastErrorText
    cert.UncommonOptions = "NoCachedVerify"
    assert cert.VerifySignature() and "cached result" not in cert.LastErrorText
    cert.UncommonOptions = ""
    assert cert.SetFromEncoded(pki.root("Root").issue(key_ids=False).pem) and not cert.VerifySignature()


def test_a_key_identifier_outranks_the_name():
    root = pki.root("Old Name")
    leaf = dataclasses.replace(root.issue(), issuer=pki.root("New Name", key=root.key))
    assert leaf.load().FindIssuer().SubjectCN == "New Name"


def test_loops_and_endless_chains_are_refused():
    second = pki.root("A").issue_ca("B", key_ids=False)
    cert = second.issue_ca("A", key_ids=False)
    cert = dataclasses.replace(cert, issuer=dataclasses.replace(second, issuer=None)).load()
    assert cert.GetCertChain() is None and "Detected an infinite certificate issuer loop." in cert.LastErrorText

    link = pki.root()
    for _ in range(31):
        link = link.issue_ca()
    assert link.load().GetCertChain().NumCerts == 32
    cert = link.issue().load()
    assert cert.GetCertChain() is None and "Aborting because cert chain is too long." in cert.LastErrorText


@pytest.mark.parametrize("entry, message", [({}, "Failed to get cert at"), ("AAAA", "Failed to parse cert at")])
def test_a_bad_x5c_entry_fails_the_load(entry, message):
    chain = load_x5c([base64.b64encode(pki.root().der).decode(), entry])
    assert not chain.LastMethodSuccess and message in chain.LastErrorText and chain.NumCerts == 1


def test_an_empty_chain():
    chain = CertChain()
    assert not chain.ReachesRoot and not chain.VerifyCertSignatures() and chain.X509PKIPathv1() == ""
