"""Where a path ends, which trusted certificates may issue, and the name constraints and roles that RFC 5280 holds a
path to: each case beside `openssl verify -x509_strict` or GnuTLS's `certtool --verify`, where they judge it."""
import os
import ssl
import subprocess

import pytest
import vantrel2
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtensionOID, NameOID
from peers import pki, tls
from test_tls_path_constraints import authority, certificate, dns
from tls_sockets import WAIT_MS, new_socket

# Authorities with key usages, as the strict verifiers want them.
ROOT = authority(None, "Strict Root")
INTERMEDIATE = authority(ROOT, "Strict Intermediate")


def constraints_der(der):
    """Name constraints of exactly these bytes, which no builder would write."""
    return [(x509.UnrecognizedExtension(ExtensionOID.NAME_CONSTRAINTS, der), True)]


def der(tag, content):
    size = len(content)
    length = bytes([size]) if size < 0x80 else bytes([0x80 | (size.bit_length() + 7) // 8]) + size.to_bytes(
        (size.bit_length() + 7) // 8, "big")
    return bytes([tag]) + length + content


DNS_SUBTREE = der(0x30, der(0x82, b"localhost"))


def twin_roots():
    return authority(None, "Twin Root"), authority(None, "Twin Root")


def second_twin(**options):
    first, second = twin_roots()
    return [first, second], [pki.certify("localhost", second, key=pki.shared_key(), hosts=["localhost"], **options)]


def version_1_root():
    """Built as version 3 without extensions, then signed again without the version field."""
    key = pki.new_key()
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Version 1 Root")])
    v3 = x509.CertificateBuilder(name, name, key.public_key(), x509.random_serial_number(), pki.days_from_now(-1),
                                 pki.days_from_now(30)).sign(key, hashes.SHA256())
    tbs = v3.tbs_certificate_bytes
    body = tbs[2 + (tbs[1] & 0x7F if tbs[1] & 0x80 else 0):]
    assert body.startswith(b"\xa0\x03\x02\x01\x02")
    tbs = der(0x30, body[5:])
    ecdsa_with_sha256 = bytes.fromhex("300a06082a8648ce3d040302")
    signature = der(0x03, b"\0" + key.sign(tbs, ec.ECDSA(hashes.SHA256())))
    return pki.Identity(x509.load_der_x509_certificate(der(0x30, tbs + ecdsa_with_sha256 + signature)), key)


def not_an_authority_root():
    return certificate("Root Without cA", None, key=pki.new_key(), hosts=())


def under(anchor, name="localhost", **options):
    return [anchor], [certificate(name, anchor, **options)]


def without_key_ids(intermediate_key_id=False):
    """A root, an intermediate and a leaf without key identifiers, but for the intermediate's own where asked."""
    root = pki.root("Plain Root", key_ids=False)
    key = pki.new_key()
    own = [x509.SubjectKeyIdentifier.from_public_key(key.public_key())] if intermediate_key_id else []
    inner = pki.certify("Plain Intermediate", root, ca=True, key=key, key_ids=False, extensions=own)
    return [root], [pki.certify("localhost", inner, hosts=["localhost"], key_ids=False), inner]


def rolled_over_anchor():
    """The new key of ROOT's name, signed by ROOT's key, trusted alone."""
    rolled = authority(ROOT, subject=ROOT.cert.subject)
    return [rolled], [certificate("localhost", rolled)]


def cross_signed_new_root():
    """The server sends the new root as the old, trusted one signed it."""
    old, new = authority(None, "Old Root"), authority(None, "New Root")
    cross = authority(old, "New Root", key=new.key)
    issuing = authority(new, "Issuing")
    return [old], [certificate("localhost", issuing), issuing, cross]


def under_rolled_over_limit():
    """An authority that allows no authority below it, whose own rolled-over key issues the leaf."""
    limited = authority(ROOT, "Limited", path_length=0)
    rolled = authority(limited, subject=limited.cert.subject)
    return [ROOT], [certificate("localhost", rolled), rolled, limited]


def with_uri(uri, permitted=(), excluded=()):
    """A leaf for localhost that names `uri` too, below URI subtrees."""
    subtrees = x509.NameConstraints([x509.UniformResourceIdentifier(base) for base in permitted] or None,
                                    [x509.UniformResourceIdentifier(base) for base in excluded] or None)
    names = x509.SubjectAlternativeName([x509.DNSName("localhost"), x509.UniformResourceIdentifier(uri)])
    inner = authority(ROOT, "URI Constrained", constraints=subtrees)
    return [ROOT], [certificate("localhost", inner, hosts=(), extra=[(names, False)]), inner]


def constrained(host, hosts=None, **options):
    """A leaf for `host` below an intermediate of ROOT with the given constraints."""
    inner = authority(ROOT, "Constrained", **options)
    return [ROOT], [certificate(host, inner, hosts=hosts or (host,)), inner]


def many_names():
    """A thousand names below a thousand and fifty subtrees: past 2^20 comparisons."""
    subtrees = [x509.DNSName(f"n{i}.example") for i in range(1050)]
    inner = authority(ROOT, "Wide", constraints=x509.NameConstraints(subtrees, None))
    hosts = ["localhost.n1.example"] + [f"h{i}.n1.example" for i in range(999)]
    return [ROOT], [certificate("localhost.n1.example", inner, hosts=hosts), inner]


# case: (make, valid, judge). `make` gives the trusted certificates and the chain the server sends, leaf first.
# The verdict is the judge's where one is named: the other verifiers accept what RFC 5280 forbids there.
CASES = {
    # A path ends at any trusted certificate, self-signed or not (RFC 5280, 6.1).
    "trusted intermediate, its root sent untrusted": (
        lambda: ([INTERMEDIATE], [certificate("localhost", INTERMEDIATE), INTERMEDIATE, ROOT]), True, "openssl"),
    "trusted intermediate, leaf alone": (lambda: under(INTERMEDIATE), True, "openssl"),
    "trusted root cross-signed by a stranger": (
        lambda: ([ROOT], [certificate("localhost", INTERMEDIATE), INTERMEDIATE,
                          authority(authority(None, "Stranger"), ROOT.cert.subject.rfc4514_string(),
                                    key=ROOT.key, subject=ROOT.cert.subject)]), True, "openssl"),
    "new root cross-signed by the trusted old one": (cross_signed_new_root, True, "openssl"),
    # Every trusted certificate of the issuer's name is a candidate.
    "second trusted root of one name": (second_twin, True, "openssl"),
    "second trusted root of one name, without key identifiers": (lambda: second_twin(key_ids=False), True, "gnutls"),
    # Malformed name constraints fail the path (RFC 5280, 4.2.1.10).
    "constraints with neither list": (lambda: constrained("localhost", extra=constraints_der(der(0x30, b""))), False,
                                      None),
    "constraints with an empty list": (
        lambda: constrained("localhost", extra=constraints_der(der(0x30, der(0xA0, b"")))), False, None),
    "constraints with bytes after the lists": (
        lambda: constrained("localhost", extra=constraints_der(der(0x30, der(0xA0, DNS_SUBTREE) + b"\x05\x00"))),
        False, "openssl"),
    "DNS subtree with a leading period": (lambda: constrained("www.example.com", constraints=dns(".example.com")),
                                          False, None),
    "excluded DNS subtree with an empty label": (lambda: constrained("localhost", constraints=dns(excluded=["evil..com"])),
                                                 False, "gnutls"),
    "excluded DNS subtree that is empty": (
        lambda: constrained("localhost", extra=constraints_der(der(0x30, der(0xA1, der(0x30, der(0x82, b"")))))), False,
        "openssl"),
    "DNS subtree with a minimum": (
        lambda: constrained("localhost",
                            extra=constraints_der(der(0x30, der(0xA0, der(0x30, der(0x82, b"localhost") + der(0x80, b"\x01")))))),
        False, "openssl"),
    "permitted DNS subtree": (lambda: constrained("localhost", constraints=dns("localhost")), True, "openssl"),
    # A DNS name without the preferred syntax cannot be judged by a constraint.
    "wildcard inside a label beside an excluded name": (
        lambda: constrained("localhost", hosts=["localhost", "w*.example.com"], constraints=dns(excluded=["www.example.com"])),
        False, None),
    "empty label within a permitted name": (
        lambda: constrained("www.example.com", hosts=["www.example.com", "w..example.com"], constraints=dns("example.com")),
        False, None),
    "name constraints in an end certificate": (lambda: under(INTERMEDIATE, constraints=dns("localhost")), False, None),
    "more names and subtrees than a bounded check takes": (many_names, False, "openssl"),
    # Roles (RFC 5280, 4.2.1.3 and 4.2.1.9).
    "end certificate that may sign certificates": (
        lambda: under(INTERMEDIATE, usage=("digital_signature", "key_cert_sign")), False, "openssl"),
    "trust anchor without cA": (lambda: under(not_an_authority_root()), False, "openssl"),
    "trust anchor of version 1": (lambda: under(version_1_root()), True, "gnutls"),
    # Shapes of good chains.
    "leaf and intermediate below a trusted root": (
        lambda: ([ROOT], [certificate("localhost", INTERMEDIATE), INTERMEDIATE]), True, "openssl"),
    "chain without key identifiers": (without_key_ids, True, "gnutls"),
    "intermediate without an authority key identifier": (
        lambda: without_key_ids(intermediate_key_id=True), True, "gnutls"),
    "trusted authority that rolled its key over": (rolled_over_anchor, True, "openssl"),
    "path length above a rolled-over key": (under_rolled_over_limit, True, "openssl"),
    "excluded DNS subtree within the permitted": (
        lambda: constrained("localhost", constraints=dns("localhost", excluded=["localhost"])), False, "openssl"),
    # URI subtrees judge the host of the address.
    "URI of a permitted host": (lambda: with_uri("https://localhost:8443/a?b", permitted=["localhost"]), True, "openssl"),
    "URI below a permitted domain": (lambda: with_uri("https://user@www.example.test/", permitted=[".example.test"]),
                                     True, "openssl"),
    "URI of the permitted domain itself": (lambda: with_uri("https://example.test/", permitted=[".example.test"]),
                                           False, "openssl"),
    "URI of another host": (lambda: with_uri("https://localhost.evil/", permitted=["localhost"]), False, "openssl"),
    "URI of an excluded host": (lambda: with_uri("https://LocalHost/", excluded=["localhost"]), False, "openssl"),
    "URI without a host below URI subtrees": (lambda: with_uri("urn:example:a", permitted=["localhost"]), False,
                                              "openssl"),
    # Names of services have underscores, which the verifiers take.
    "underscore below a permitted DNS subtree": (lambda: constrained("_acme.localhost", constraints=dns("localhost")),
                                                 True, "openssl"),
}


# The host name of the end certificate, its one DNS name, and the verdict of TLS and `openssl verify`.
HOST_NAMES = [
    ("www.example.test", "*.example.test", True),
    ("a.www.example.test", "*.example.test", False),
    ("example.test", "*.example.test", False),
    ("www.example.test", "w*.example.test", False),
    ("xn--bcher-kva.example", "xn--bcher-kva.example", True),
    ("my_host.localhost", "my_host.localhost", True),
    ("localhost", "localhost.", False),
    ("localhost", "localhost..", False),
]


def host_of(leaf):
    return leaf.cert.subject.get_attributes_for_oid(NameOID.COMMON_NAME)[0].value


def write(path, identities):
    path.write_text("".join(identity.pem for identity in identities))
    return path


def serving(folder, chain):
    """A TLS server that sends exactly this chain."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    identity = folder / "server.pem"
    identity.write_text("".join(link.pem for link in chain) + pki.key_pem(chain[0].key))
    context.load_cert_chain(identity)
    return tls.Server(lambda connection: connection.recv(1), context)


def judged(judge, folder, trusted, chain):
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    trusted_file = write(folder / "trusted.pem", trusted)
    if judge == "openssl":
        untrusted = write(folder / "untrusted.pem", chain[1:] or trusted)
        command = ["openssl", "verify", "-x509_strict", "-partial_chain", "-purpose", "sslserver", "-verify_hostname",
                   host_of(chain[0]), "-trusted", trusted_file, "-untrusted", untrusted, write(folder / "leaf.pem", chain[:1])]
    else:
        command = ["certtool", "--verify", "--verify-hostname", host_of(chain[0]), "--verify-purpose",
                   "1.3.6.1.5.5.7.3.1", "--load-ca-certificate", trusted_file, "--infile",
                   write(folder / "chain.pem", chain)]
    return subprocess.run(command, capture_output=True, env=environment).returncode == 0


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_path_verdicts(tmp_path, case):
    make, valid, judge = CASES[case]
    trusted, chain = make()
    if judge:
        assert judged(judge, tmp_path, trusted, chain) == valid
    with tls.trusting(*trusted), serving(tmp_path, chain) as server:
        sock = new_socket(RequireSslCertVerify=True, SniHostname=host_of(chain[0]))
        assert sock.Connect("127.0.0.1", server.port, True, WAIT_MS) == valid, sock.LastErrorText
        assert valid or sock.ConnectFailReason == 106, sock.LastErrorText
        # A certificate that knows the same certificates verifies its chain alike.
        cert = vantrel2.Cert()
        assert cert.LoadFromBinary(memoryview("".join(link.pem for link in reversed(chain)).encode()))
        assert cert.VerifySignature() == valid, cert.LastErrorText


@pytest.mark.parametrize("host, name, valid", HOST_NAMES)
def test_host_names(tmp_path, host, name, valid):
    _, chain = under(INTERMEDIATE, name=host, hosts=[name])
    chain.append(INTERMEDIATE)
    # openssl takes a wildcard within the left-most label, which RFC 6125 leaves to the client; GnuTLS does not.
    assert judged("gnutls" if "w*" in name else "openssl", tmp_path, [ROOT], chain) == valid
    with tls.trusting(ROOT), serving(tmp_path, chain) as server:
        sock = new_socket(RequireSslCertVerify=True, SniHostname=host)
        assert sock.Connect("127.0.0.1", server.port, True, WAIT_MS) == valid, sock.LastErrorText
