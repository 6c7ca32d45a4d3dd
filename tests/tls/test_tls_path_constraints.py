"""What a path of certificates must meet beyond its signatures: the constraints of its authorities and the uses of its
end certificate, judged beside `openssl verify`."""
import ipaddress
import os
import ssl
import subprocess

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
from peers import pki, tls
from scripted_peer import Peer
from tls_sockets import WAIT_MS, assert_refused, connected, new_socket

ROOT = pki.root()
USAGE_FLAGS = ("digital_signature", "content_commitment", "key_encipherment", "data_encipherment", "key_agreement",
               "key_cert_sign", "crl_sign", "encipher_only", "decipher_only")


def certificate(name, issuer, *, key=None, ca=False, path_length=None, hosts=("localhost",), usage=(), purposes=(),
                constraints=None, extra=(), subject=None):
    """A certificate with exactly the extensions given, besides its key identifiers."""
    key = key or pki.shared_key()
    subject = subject or x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    signer = issuer.key if issuer else key
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer.cert.subject if issuer else subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(pki.days_from_now(-1)).not_valid_after(pki.days_from_now(30))
               .add_extension(x509.BasicConstraints(ca, path_length), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(signer.public_key()), critical=False))
    if hosts and not ca:
        builder = builder.add_extension(x509.SubjectAlternativeName([pki._host(host) for host in hosts]), critical=False)
    if usage:
        builder = builder.add_extension(x509.KeyUsage(**{flag: flag in usage for flag in USAGE_FLAGS}), critical=True)
    if purposes:
        builder = builder.add_extension(x509.ExtendedKeyUsage(purposes), critical=False)
    if constraints:
        builder = builder.add_extension(constraints, critical=True)
    for extension, critical in extra:
        builder = builder.add_extension(extension, critical=critical)
    return pki.Identity(builder.sign(signer, hashes.SHA256()), key, issuer)


def authority(issuer=ROOT, name="Authority", **options):
    """Each with a key of its own, so that no other authority's signature fits what it signs."""
    options.setdefault("key", pki.new_key())
    return certificate(name, issuer, ca=True, hosts=(), usage=options.pop("usage", ("key_cert_sign", "crl_sign")),
                       **options)


def dns(*permitted, excluded=()):
    return x509.NameConstraints([x509.DNSName(name) for name in permitted] or None,
                                [x509.DNSName(name) for name in excluded] or None)


def organization(value, kind=x509.name._ASN1Type.UTF8String):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, value, kind),
                      x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])


def directories(permitted=None, excluded=None):
    """Subtrees of the organisation names given, spelt as UTF8String."""
    return x509.NameConstraints(permitted and [x509.DirectoryName(organization(permitted))],
                                excluded and [x509.DirectoryName(organization(excluded))])


def network(text):
    return x509.NameConstraints([x509.IPAddress(ipaddress.ip_network(text))], None)


def openssl_verdict(tmp_path, chain):
    """Whether `openssl verify` takes the chain for a TLS server, from ROOT."""
    (tmp_path / "root.pem").write_text(ROOT.pem)
    (tmp_path / "untrusted.pem").write_text("".join(link.pem for link in chain[1:]) or ROOT.pem)
    (tmp_path / "leaf.pem").write_text(chain[0].pem)
    command = ["openssl", "verify", "-purpose", "sslserver", "-CAfile", tmp_path / "root.pem", "-untrusted",
               tmp_path / "untrusted.pem", tmp_path / "leaf.pem"]
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    return subprocess.run(command, capture_output=True, env=environment).returncode == 0


def rolled_over(**options):
    """An authority of ROOT's name that ROOT's key signed: the new key of a root that rolls its key over."""
    return authority(subject=ROOT.cert.subject, **options)


def twin_authorities():
    """Two authorities of one name and one key: one from a root nobody trusts, one from ROOT."""
    key = pki.shared_key("p256")
    stray = authority(authority(None, "Stray Root"), "Twin", key=key)
    return certificate("localhost", stray), stray, authority(ROOT, "Twin", key=key)


# The third value, where there is one, is the verdict of openssl, which differs in three places: it refuses
# anyExtendedKeyUsage for a server and for its issuers, it tries other issuers only among the trusted ones, and it
# takes a common name without a dot for no host name, where the host name check here matches it.
CASES = {
    "permitted name": (lambda: [certificate("localhost", authority(constraints=dns("localhost")))], True),
    "name outside the permitted": (lambda: [certificate("localhost", authority(constraints=dns("example.com")))],
                                   False),
    "excluded name": (lambda: [certificate("localhost", authority(constraints=dns("example.com", excluded=["localhost"])))],
                      False),
    "constrained by the root's child above": (
        lambda: [certificate("localhost", (inner := authority(authority(constraints=dns("example.com")), "Inner"))),
                 inner, inner.issuer], False),
    "excluded host as the common name": (
        lambda: [certificate("localhost", authority(constraints=dns("example.com", excluded=["localhost"])), hosts=())],
        False, True),
    "excluded host as the common name beside a mail address": (
        lambda: [certificate("localhost", authority(constraints=dns("localhost.example", excluded=["localhost"])), hosts=(),
                             extra=[(x509.SubjectAlternativeName([x509.RFC822Name("a@localhost")]), False)])],
        False, True),
    "address outside the network": (
        lambda: [certificate("localhost", authority(constraints=network("10.0.0.0/8")), hosts=("127.0.0.1",))], False),
    # Names are compared as text, whatever their string type, letter case and runs of spaces.
    "directory name spelt otherwise in the permitted": (
        lambda: [certificate("localhost", authority(constraints=directories("Good")),
                             subject=organization("Good", x509.name._ASN1Type.PrintableString))], True),
    "directory name of another organisation": (
        lambda: [certificate("localhost", authority(constraints=directories("Good")), subject=organization("Bad"))],
        False),
    "excluded directory name in capitals": (
        lambda: [certificate("localhost", authority(constraints=directories(excluded="evil")),
                             subject=organization("EVIL"))], False),
    "excluded directory name as a printable string": (
        lambda: [certificate("localhost", authority(constraints=directories(excluded="Evil Corp")),
                             subject=organization("Evil  Corp ", x509.name._ASN1Type.PrintableString))], False),
    "mail address in the permitted domain": (
        lambda: [certificate("localhost", authority(constraints=x509.NameConstraints([x509.RFC822Name(".example.com")], None)),
                             extra=[(x509.SubjectAlternativeName([x509.RFC822Name("a@mail.example.com")]), False)],
                             hosts=())], True),
    "mail address of the subject's name in an excluded host": (
        lambda: [certificate("localhost", authority(constraints=x509.NameConstraints(None, [x509.RFC822Name("example.com")])),
                             subject=x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost"),
                                                x509.NameAttribute(NameOID.EMAIL_ADDRESS, "a@example.com")]))], False),
    "issuer that is no authority": (lambda: [certificate("localhost", certificate("Not An Authority", ROOT,
                                                                                    key=pki.new_key(), hosts=()))],
                                    False),
    "path length": (lambda: [certificate("localhost", (inner := authority(authority(path_length=0), "Inner"))), inner,
                             inner.issuer], False),
    "issuer that may not sign certificates": (lambda: [certificate("localhost", authority(usage=("digital_signature",)))],
                                              False),
    "server purpose": (lambda: [certificate("localhost", authority(), purposes=[ExtendedKeyUsageOID.SERVER_AUTH])], True),
    "any purpose": (lambda: [certificate("localhost", authority(), purposes=[x509.ExtendedKeyUsageOID.ANY_EXTENDED_KEY_USAGE])],
                    True, False),
    "client purpose only": (lambda: [certificate("localhost", authority(), purposes=[ExtendedKeyUsageOID.CLIENT_AUTH])],
                            False),
    # An authority's extended key usage bounds what it may vouch for.
    "issuer for servers and clients": (
        lambda: [certificate("localhost", authority(purposes=[ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CLIENT_AUTH]))],
        True),
    "issuer for mail only": (
        lambda: [certificate("localhost", authority(purposes=[ExtendedKeyUsageOID.EMAIL_PROTECTION]),
                             purposes=[ExtendedKeyUsageOID.SERVER_AUTH])], False),
    "issuer for any purpose": (
        lambda: [certificate("localhost", authority(purposes=[x509.ExtendedKeyUsageOID.ANY_EXTENDED_KEY_USAGE]))],
        True, False),
    "issuer for mail only above another": (
        lambda: [certificate("localhost", (inner := authority(authority(purposes=[ExtendedKeyUsageOID.EMAIL_PROTECTION]),
                                                              "Inner"))), inner, inner.issuer], False),
    "unknown critical extension": (
        lambda: [certificate("localhost", authority(),
                             extra=[(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.4.1.55555.1"), b"\5\0"), True)])],
        False),
    "second issuer of the same name": (twin_authorities, True, False),
    # A self-issued authority that its own key did not sign is no root, but a link like any other.
    "authority that rolled its key over": (lambda: [certificate("localhost", rolled_over())], True),
    "rolled-over authority sent with its root": (
        lambda: [(leaf := certificate("localhost", rolled_over())), leaf.issuer, ROOT], True),
    "rolled-over authority that is no authority": (
        lambda: [certificate("localhost", certificate("Rolled", ROOT, key=pki.new_key(), hosts=(), subject=ROOT.cert.subject))],
        False),
    "rolled-over authority out of date": (
        lambda: [certificate("localhost", pki.certify(ROOT.cert.subject, ROOT, ca=True, valid=(-10, -1)))], False),
    # Only a key of ROOT's can make a link of ROOT's name: one that another key of that name signed leads nowhere.
    "rolled-over authority of a stranger": (
        lambda: [(leaf := certificate("localhost", rolled_over(issuer=pki.root(ROOT.cert.subject)))), leaf.issuer],
        False),
    "rolled-over authority sent with a stranger's root": (
        lambda: [(leaf := certificate("localhost", rolled_over(issuer=pki.root(ROOT.cert.subject)))), leaf.issuer,
                 leaf.issuer.issuer], False),
    "rolled-over authority constrained": (
        lambda: [(leaf := certificate("localhost", rolled_over(constraints=dns("example.com")))), leaf.issuer], False),
}


@pytest.fixture(autouse=True)
def trusted_root():
    with tls.trusting(ROOT):
        yield


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_paths_beside_openssl(tmp_path, case):
    make, valid, *peer = CASES[case]
    chain = make()
    chain = chain if len(chain) > 1 else chain[0].chain[:-1]
    assert openssl_verdict(tmp_path, chain) == (peer[0] if peer else valid)
    with tls.Server(lambda connection: Peer(connection).serve(chain[0], chain=chain)) as server:
        if valid:
            connected(server.port, RequireSslCertVerify=True)
        else:
            assert_refused(server.port, 106, "Server certificate verification failed", RequireSslCertVerify=True)
            connected(server.port)


@pytest.mark.parametrize("constraints, valid", [
    (network("127.0.0.0/8"), True),
    (network("10.0.0.0/8"), False),
    (x509.NameConstraints(None, [x509.IPAddress(ipaddress.ip_network("127.0.0.0/8"))]), False),
])
def test_an_address_as_the_common_name_is_constrained_as_an_address(constraints, valid):
    """Without alternative names the host name check takes the common name for the server's address."""
    chain = certificate("127.0.0.1", authority(constraints=constraints), hosts=()).chain[:-1]
    with tls.Server(lambda connection: Peer(connection).serve(chain[0], chain=chain)) as server:
        if valid:
            connected(server.port, host="127.0.0.1", RequireSslCertVerify=True)
        else:
            assert_refused(server.port, 106, "subtrees of an issuer", host="127.0.0.1", RequireSslCertVerify=True)


@pytest.mark.parametrize("usage, signs, valid", [
    (("key_encipherment",), False, True),
    (("digital_signature",), False, False),
    (("key_encipherment",), True, False),
    (("digital_signature",), True, True),
])
def test_the_key_usage_must_allow_what_the_handshake_does(usage, signs, valid):
    """The scripted server transports the key with RSA; the TLS 1.3 one signs its handshake."""
    chain = certificate("localhost", authority(), usage=usage).chain[:-1]
    server = (tls.Server(lambda connection: connection.recv(1), tls.server_context(chain[0], version=ssl.TLSVersion.TLSv1_3))
              if signs else tls.Server(lambda connection: Peer(connection).serve(chain[0], chain=chain)))
    with server:
        if valid:
            connected(server.port, RequireSslCertVerify=True).Close(100)
        else:
            assert_refused(server.port, 106, "key usage does not allow what the handshake does", RequireSslCertVerify=True)


@pytest.mark.parametrize("make, alert", [
    (lambda: certificate("localhost", authority(pki.root())).chain, "unknown ca"),
    (lambda: certificate("localhost", authority(constraints=dns("example.com"))).chain, "bad certificate"),
])
def test_a_tls13_client_refuses_the_server_with_an_alert(make, alert):
    identity = make()[0]
    with tls.Server(lambda connection: connection.recv(1), tls.server_context(identity, version=ssl.TLSVersion.TLSv1_3)) as server:
        sock = new_socket(RequireSslCertVerify=True)
        assert not sock.Connect("localhost", server.port, True, WAIT_MS) and sock.ConnectFailReason == 106
    assert any(isinstance(outcome, ssl.SSLError) and alert in str(outcome).lower().replace("_", " ")
               for outcome in server.outcomes), server.outcomes


@pytest.mark.parametrize("case", ["permitted name", "name outside the permitted", "path length", "unknown critical extension",
                                  "excluded directory name as a printable string", "issuer that is no authority",
                                  "authority that rolled its key over", "rolled-over authority constrained",
                                  "rolled-over authority of a stranger"])
def test_a_certificate_verifies_its_chain_with_the_same_constraints(case):
    make, valid, *_ = CASES[case]
    assert make()[0].load().VerifySignature() == valid
