"""What the client checks of the server's certificate."""
import base64
import dataclasses
import hashlib
import ssl

import pytest
import vantrel2
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
from peers import pki, tls
from scripted_peer import Peer
from support import run_python
from tls_sockets import WAIT_MS, assert_refused, connected, new_socket

ROOT = pki.root()
AUTHORITY = ROOT.issue_ca()


def leaf(issuer=AUTHORITY, name="localhost", **options):
    return pki.certify(name, issuer, key=pki.shared_key(), **options)


def presenting(*chain):
    return tls.Server(lambda connection: Peer(connection).serve(chain[0], chain=chain))


def namesake(identity):
    """The attacker's own authority under the name of a real one."""
    return pki.certify(identity.cert.subject, ca=True)


def ring():
    first, second = pki.root("First"), pki.root("Second")
    return [leaf(first), second.issue_ca("First", key=first.key), first.issue_ca("Second", key=second.key), ROOT]


def cross_signed_root():
    return pki.root().issue_ca(ROOT.cert.subject, key=ROOT.key)


@pytest.fixture(autouse=True)
def trusted_root():
    with tls.trusting(ROOT):
        yield


@pytest.mark.parametrize("chain", [
    lambda: [leaf(ROOT)],
    lambda: [leaf(), AUTHORITY],
    lambda: [leaf(), ROOT, AUTHORITY],
    lambda: [leaf(), AUTHORITY, cross_signed_root()],
    lambda: [leaf(), ROOT.issue_ca(AUTHORITY.cert.subject, key=AUTHORITY.key, valid=(-9, -2)), AUTHORITY],
], ids=["leaf only", "no root", "out of order", "cross-signed root", "expired twin"])
def test_good_chain(chain):
    with presenting(*chain()) as server:
        connected(server.port, RequireSslCertVerify=True)


@pytest.mark.parametrize("chain, message", [
    (lambda: [leaf(None)], "not a trusted root"),
    (lambda: leaf(pki.root()).chain, "not a trusted root"),
    (lambda: leaf(namesake(ROOT)).chain, "signature verification failed"),
    (lambda: [leaf(namesake(AUTHORITY), key_ids=False), AUTHORITY, ROOT], "signature verification failed"),
    (lambda: [leaf(dataclasses.replace(AUTHORITY, key=pki.shared_key())), ROOT], "Unable to build certificate chain"),
    (ring, "Unable to build certificate chain"),
    (lambda: leaf(AUTHORITY.issue("Customer")).chain, "not a certificate authority"),
    (lambda: [leaf()], "Unable to build certificate chain"),
    (lambda: leaf(valid=(-9, -2)).chain, "expiredCert"),
], ids=["self-signed", "unknown root", "root's name", "issuer's name", "own key id", "ring", "no CA", "gap", "expired"])
def test_bad_chain(chain, message):
    with presenting(*chain()) as server:
        assert_refused(server.port, 106, message, RequireSslCertVerify=True)
        connected(server.port)


def test_no_root_is_trusted_without_a_list():
    with tls.trusting(ROOT):
        pass
    with presenting(*leaf().chain) as server:
        assert_refused(server.port, 106, "not a trusted root", RequireSslCertVerify=True)


def test_system_roots(tmp_path):
    client = """if True:
        import sys, vantrel2
        for port, trust_system in zip(sys.argv[1:], [True, True, False]):
            vantrel2.TrustedRoots().TrustSystemCaRoots = trust_system
            sock = vantrel2.Socket()
            sock.RequireSslCertVerify = True
            sock.Connect("localhost", int(port), True, 20000)
            print(sock.ConnectFailReason)"""
    bundle = ROOT.write(tmp_path / "roots.pem", key=False)
    with presenting(leaf(), AUTHORITY) as genuine, presenting(*leaf(namesake(ROOT)).chain) as forged:
        reasons = run_python("-c", client, genuine.port, forged.port, genuine.port, env={"SSL_CERT_FILE": bundle})
    assert reasons.split() == ["0", "106", "106"]


def test_rejecting_self_signed_certificates(monkeypatch):
    lone = leaf(None)
    with tls.trusting(ROOT, lone), presenting(lone) as self_signed, presenting(leaf(ROOT)) as issued:
        connected(self_signed.port, RequireSslCertVerify=True)
        monkeypatch.setattr(vantrel2.TrustedRoots(), "RejectSelfSignedCerts", True)
        assert_refused(self_signed.port, 106, "Rejecting self-signed", RequireSslCertVerify=True)
        connected(issued.port, RequireSslCertVerify=True)


@pytest.mark.parametrize("name, hosts, wanted, accepted", [
    ("x", ["a.test", "B.example.test"], "b.example.test", True),
    ("x", ["*.example.test"], "a.example.test", True),
    ("x", ["*.example.test"], "a.b.example.test", False),
    ("x", ["*.example.test"], "example.test", False),
    ("x", ["*.test"], "example.test", False),
    ("a.test", [], "a.test", True),
    ("a.test", ["b.test"], "a.test", False),
    ("x", ["127.0.0.1"], "", True),
    ("x", ["127.0.0.2", "*.0.0.1"], "", False),
])
def test_host_name(name, hosts, wanted, accepted):
    with presenting(*leaf(name=name, hosts=hosts).chain) as server:
        sock = new_socket(RequireSslCertVerify=True, SniHostname=wanted)
        assert sock.Connect("127.0.0.1", server.port, True, WAIT_MS) == accepted, sock.LastErrorText
        assert accepted or sock.ConnectFailReason == 106


@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3])
def test_pins_and_verification_also_hold_for_a_resumed_session(version):
    key = tls.localhost().key.public_key().public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo)
    pin = base64.b64encode(hashlib.sha256(key).digest()).decode()
    with tls.Server(lambda connection: connection.unwrap(), tls.server_context(version=version)) as server:
        for setting, value, reason in [("TlsPinSet", "sha256, base64, AAAA", 126), ("RequireSslCertVerify", True, 106)]:
            sock = connected(server.port, TlsPinSet=f"sha256, base64, AAAA, {pin}")
            sock.Close(WAIT_MS)
            setattr(sock, setting, value)
            assert_refused(server.port, reason, "erver certificate", sock)


@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3])
def test_least_rsa_key_size(version):
    small = ROOT.issue(key=pki.rsa.generate_private_key(65537, 1024))
    with tls.Server(tls.echo, tls.server_context(small, version=version)) as server:
        connected(server.port, SslAllowedCiphers="aes, RSA2048, rsa1024")
        sock = new_socket(SslAllowedCiphers="aes, rsa2048")
        assert not sock.Connect("localhost", server.port, True, WAIT_MS)
        assert "RSA key size is too small." in sock.LastErrorText
