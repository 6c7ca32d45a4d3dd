"""Certificates found on a SoftHSM2 token, and the signatures that their keys make there, judged by `cryptography`,
openssl, Python's ssl, xmlsec1 and pdfsig."""
import concurrent.futures
import gc
import re
import ssl
import subprocess

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

import vantrel2
from peers import pki, tls
from peers.cms import OpenSslCms
from peers.softhsm import PROXY
from pkcs11_tools import opened
from reportlab.pdfgen import canvas
from support import configured, fails, run, run_python, succeeds

DATA = b"signed on the token \x00\xff" * 50


def rsa_signer(cert, pss=False, hash_name="sha256"):
    signer = configured(vantrel2.Rsa(), OaepPadding=pss)
    succeeds(signer, signer.SetX509Cert(cert, True))
    signature = signer.SignBytes(memoryview(DATA), hash_name)
    assert signer.LastMethodSuccess, signer.LastErrorText
    return bytes(signature), signer


def test_certificates_before_and_after_a_login(signer):
    token, rsa_identity, ec_identity = signer
    pkcs11 = opened(token.hsm.module, token.slot)
    succeeds(pkcs11, pkcs11.FindAllCerts())
    assert pkcs11.NumCerts == 2
    assert "hasPrivateKey: False" in pkcs11.LastErrorText
    assert "The PKCS11 session must be logged-in to get private keys." in pkcs11.LastErrorText
    assert pkcs11.Login(1, token.user_pin)
    succeeds(pkcs11, pkcs11.FindAllCerts())
    assert "Found it by RSA modulus" in pkcs11.LastErrorText
    found = {}
    for index in range(pkcs11.NumCerts):
        cert = vantrel2.Cert()
        succeeds(pkcs11, pkcs11.GetCert(index, cert))
        found[cert.SubjectCN] = cert.HasPrivateKey()
    # Keys of EC certificates are not looked for on tokens.
    assert found == {"Token Signer": True, "Token EC Signer": False}
    fails(pkcs11, pkcs11.GetCert(pkcs11.NumCerts, vantrel2.Cert()), "Error loading certificate object from DER.")


def test_find_cert_by_each_criterion(signer, session):
    _, identity, _ = signer
    cert = identity.cert
    serial = f"{cert.serial_number:X}"
    serial = ("0" if len(serial) % 2 else "") + serial
    cases = [("privateKey", "", "Token Signer"), ("  PrivateKey ", "", "Token Signer"),
             ("subjectCN", "Token EC Signer", "Token EC Signer"), ("subjectDN", "Token Signer", "Token Signer"),
             ("subjectDN_withTags", "CN=Token Signer", "Token Signer"), ("serial", serial.lower(), "Token Signer"),
             ("issuerCN", f"{serial}:{identity.issuer.cert.subject.rfc4514_string()[3:]}", "Token Signer")]
    for criterion, value, expected in cases:
        found = vantrel2.Cert()
        succeeds(session, session.FindCert(criterion, value, found))
        assert found.SubjectCN == expected, criterion
    for criterion, value in [("subjectCN", "Nobody"), ("serial", "01"), ("policyOid", "1.2.3.4")]:
        fails(session, session.FindCert(criterion, value, vantrel2.Cert()), "Not found.")


def test_a_key_of_another_modulus_is_never_paired(hsm):
    token = hsm.new_token()
    identity = pki.root().issue("Lonely", key="rsa")
    token.put_cert(identity.cert, "01")
    token.put_key(rsa.generate_private_key(65537, 2048), "01")
    pkcs11 = opened(hsm.module, token.slot, token.user_pin)
    cert = vantrel2.Cert()
    succeeds(pkcs11, pkcs11.FindCert("subjectCN", "Lonely", cert))
    assert not cert.HasPrivateKey()
    assert "No matching RSA private key found." in pkcs11.LastErrorText
    fails(pkcs11, pkcs11.FindCert("privateKey", "", vantrel2.Cert()), "Not found.")


@pytest.mark.parametrize("pss, hash_name", [(False, "sha256"), (False, "sha1"), (False, "sha512"),
                                            (True, "sha256"), (True, "sha384")])
def test_rsa_signatures_verify(signer, card_cert, pss, hash_name):
    _, identity, _ = signer
    signature, _ = rsa_signer(card_cert, pss, hash_name)
    algorithm = {"sha1": hashes.SHA1(), "sha256": hashes.SHA256(), "sha384": hashes.SHA384(),
                 "sha512": hashes.SHA512()}[hash_name]
    scheme = padding.PSS(padding.MGF1(algorithm), padding.PSS.AUTO) if pss else padding.PKCS1v15()
    identity.cert.public_key().verify(signature, DATA, scheme, algorithm)


def test_cms_signature_verifies_with_openssl(signer, card_cert, tmp_path):
    _, identity, _ = signer
    crypt = vantrel2.Ravar2()
    succeeds(crypt, crypt.SetSigningCert(card_cert))
    message = bytes(succeeds(crypt, crypt.SignBytes(memoryview(DATA))))
    content = run("openssl", "cms", "-verify", "-binary", "-inform", "DER", "-noverify", "-content",
                  OpenSslCms(tmp_path).file(DATA), stdin=message)
    assert content == DATA
    certs = run("openssl", "cms", "-cmsout", "-print", "-inform", "DER", stdin=message).decode()
    assert "Token Signer" in certs


# A client certificate is proved up to TLS 1.2; TLS 1.0 signs the MD5 and SHA-1 digests as they are.
@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_2])
def test_a_tls_client_certificate_on_the_token(signer, card_cert, version):
    _, identity, _ = signer
    context = tls.server_context(version=version, client_ca=identity.chain[-1])
    context.maximum_version = version
    with tls.Server(lambda connection: connection.getpeercert(True), context) as server:
        with tls.trusting(tls.localhost().chain[-1]):
            sock = vantrel2.Socket()
            succeeds(sock, sock.SetSslClientCert(card_cert))
            succeeds(sock, sock.Connect("localhost", server.port, True, 5000))
            sock.ReceiveBytes()
    assert server.outcomes == [identity.der]
    assert sock.TlsVersion == ("TLS 1.0" if version == ssl.TLSVersion.TLSv1 else "TLS 1.2")


def test_xml_signature_verifies_with_xmlsec1(signer, card_cert, tmp_path):
    _, identity, _ = signer
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data", Behaviors="EnvelopedTransformFirst")
    succeeds(gen, gen.SetX509Cert(card_cert, True))
    assert "Will use the Pkcs11 session to do the signing." in gen.LastErrorText
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    signed = gen.CreateXmlDSig('<?xml version="1.0"?>\n<doc><item>on the token</item></doc>\n')
    assert gen.LastMethodSuccess, gen.LastErrorText
    (tmp_path / "signed.xml").write_text(signed)
    (tmp_path / "cert.pem").write_text(identity.pem)
    done = subprocess.run(["xmlsec1", "--verify", "--pubkey-cert-pem", str(tmp_path / "cert.pem"),
                           str(tmp_path / "signed.xml")], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_pdf_signature_verifies_with_pdfsig(signer, card_cert, tmp_path):
    drawing = canvas.Canvas(str(tmp_path / "plain.pdf"))
    drawing.drawString(72, 720, "Signed with a key on a token")
    drawing.showPage()
    drawing.save()
    pdf = vantrel2.Pdf()
    succeeds(pdf, pdf.LoadFile(str(tmp_path / "plain.pdf")))
    succeeds(pdf, pdf.SetSigningCert(card_cert))
    succeeds(pdf, pdf.SignPdf(vantrel2.JsonObject(), str(tmp_path / "signed.pdf")))
    # A key on a device makes no trial signature to measure the room for the real one.
    assert "Allocating 14.4K for signature..." in pdf.LastErrorText and "dummySigSize" not in pdf.LastErrorText
    report = subprocess.run(["pdfsig", str(tmp_path / "signed.pdf")], capture_output=True, text=True).stdout
    assert re.findall(r"Signature Validation: (.*)", report) == ["Signature is Valid."], report


def test_a_lost_login_is_redone_once(signer, session, card_cert):
    token, identity, _ = signer
    assert session.Logout()
    signature, signer_object = rsa_signer(card_cert)
    identity.cert.public_key().verify(signature, DATA, padding.PKCS1v15(), hashes.SHA256())
    assert "Login retry succeeded.  Trying to sign again." in signer_object.LastErrorText
    assert token.user_pin not in signer_object.LastErrorText


@pytest.mark.parametrize("where", ["here", "elsewhere"])
def test_a_lost_login_is_redone_with_the_pin_of_the_certificate(signer, session, card_cert, where):
    token, identity, _ = signer
    if where == "here":
        assert session.Logout()
    else:
        # A logout in any session of the token ends the login of every session of this process.
        other = opened(token.hsm.module, token.slot)
        assert other.Login(1, token.user_pin) and other.Logout()
    card_cert.SmartCardPin = token.user_pin
    signature, signer_object = rsa_signer(card_cert)
    identity.cert.public_key().verify(signature, DATA, padding.PKCS1v15(), hashes.SHA256())
    expected = {"here": "Smart card PIN authentication by PKCS11...",
                "elsewhere": "Login retry succeeded.  Trying to sign again."}[where]
    assert expected in signer_object.LastErrorText
    assert token.user_pin not in signer_object.LastErrorText


def test_closing_the_session_unlinks_its_certificates(signer, session, card_cert):
    signer_object = vantrel2.Rsa()
    succeeds(signer_object, signer_object.SetX509Cert(card_cert, True))
    assert session.CloseSession()
    assert not card_cert.HasPrivateKey()
    fails(signer_object, signer_object.SignBytes(memoryview(DATA), "sha256"), "No PKCS11 session is open.")


def test_certificates_outlive_their_object_and_then_close_the_session(hsm):
    token, identity = hsm.new_token(), pki.root().issue("Outliving", key="rsa")
    token.put(identity)
    pkcs11 = opened(token.hsm.module, token.slot, token.user_pin)
    cert = vantrel2.Cert()
    succeeds(pkcs11, pkcs11.FindCert("privateKey", "", cert))
    del pkcs11
    gc.collect()
    signature = rsa_signer(cert)[0]
    identity.cert.public_key().verify(signature, DATA, padding.PKCS1v15(), hashes.SHA256())
    del cert
    gc.collect()
    # The session was logged out when it closed, so a wrong PIN is refused again.
    late = opened(token.hsm.module, token.slot)
    assert not late.Login(1, "not-the-pin") and "CKR_PIN_INCORRECT" in late.LastErrorText


def test_another_module_ends_the_session(signer, session, card_cert):
    token, _, _ = signer
    session.SharedLibPath = "/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so"
    succeeds(session, session.Initialize())
    assert "Already initialized." not in session.LastErrorText
    assert not card_cert.HasPrivateKey() and session.NumCerts == 0
    fails(session, session.Login(1, token.user_pin), "No PKCS11 session is open.")


def test_threads_sign_with_one_token_key_in_turn(signer, card_cert):
    _, identity, _ = signer

    def sign_five():
        return [rsa_signer(card_cert)[0] for _ in range(5)]

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        signatures = [signature for batch in pool.map(lambda _: sign_five(), range(4)) for signature in batch]
    for signature in signatures:
        identity.cert.public_key().verify(signature, DATA, padding.PKCS1v15(), hashes.SHA256())


PROXY_SIGNING = """
import sys, vantrel2
module, label, pin, data = sys.argv[1], sys.argv[2], sys.argv[3], bytes.fromhex(sys.argv[4])
probe, report = vantrel2.Pkcs11(), vantrel2.JsonObject()
probe.SharedLibPath = module
assert probe.Discover(1, report), probe.LastErrorText
# The proxy numbers the slots of all its modules anew.
slot = next(report.IntOf(f"slot[{i}].id") for i in range(report.SizeOfArray("slot"))
            if report.StringOf(f"slot[{i}].token.label") == label)
pkcs11, cert = vantrel2.Pkcs11(), vantrel2.Cert()
pkcs11.SharedLibPath = module
assert pkcs11.Initialize() and pkcs11.OpenSession(slot, 1) and pkcs11.Login(1, pin), pkcs11.LastErrorText
assert pkcs11.FindCert("subjectCN", "Token Signer", cert), pkcs11.LastErrorText
for pss in (False, True):
    rsa = vantrel2.Rsa()
    rsa.OaepPadding = pss
    assert rsa.SetX509Cert(cert, True), rsa.LastErrorText
    signature = rsa.SignBytes(memoryview(data), "sha256")
    assert rsa.LastMethodSuccess, rsa.LastErrorText
    print(bytes(signature).hex())
"""


def test_signing_through_the_p11_kit_proxy(signer):
    """In a fresh process that reaches no card reader service: the proxy also loads the system's card modules, which
    would otherwise find the simulated readers of this test process, whose cards they do not know."""
    token, identity, _ = signer
    printed = run_python("-c", PROXY_SIGNING, PROXY, token.label, token.user_pin, DATA.hex(),
                         env={"PCSCLITE_CSOCK_NAME": "/nonexistent/pcscd.comm"}).split()
    assert len(printed) == 2
    for pss, signature in zip((False, True), printed):
        scheme = padding.PSS(padding.MGF1(hashes.SHA256()), padding.PSS.AUTO) if pss else padding.PKCS1v15()
        identity.cert.public_key().verify(bytes.fromhex(signature), DATA, scheme, hashes.SHA256())


def user_pin_count_low(token):
    """The token's flag that a wrong user PIN was given since the last right one."""
    report = vantrel2.JsonObject()
    probe = configured(vantrel2.Pkcs11(), SharedLibPath=token.hsm.module)
    succeeds(probe, probe.Discover(1, report))
    entry = next(f"slot[{i}].token" for i in range(report.SizeOfArray("slot"))
                 if report.IntOf(f"slot[{i}].id") == token.slot)
    return "CKF_USER_PIN_COUNT_LOW" in [report.StringOf(f"{entry}.flags[{j}]")
                                        for j in range(report.SizeOfArray(f"{entry}.flags"))]


def test_a_pin_set_by_role_on_a_token_certificate(hsm):
    token, identity = hsm.new_token(), pki.root().issue("Pin Set", key=pki.shared_key("rsa"))
    token.put(identity)
    pkcs11 = opened(hsm.module, token.slot, token.user_pin)
    cert = vantrel2.Cert()
    succeeds(pkcs11, pkcs11.FindCert("privateKey", "", cert))
    assert pkcs11.Logout()
    # A set without a PIN for the user is refused before the token is asked; a wrong one is the one try.
    for pins, count_low, line in [('{"so": "not-the-pin"}', False, "The JSON holds no PIN for this role."),
                                  ('{"user": "not-the-pin"}', True, "CKR_PIN_INCORRECT")]:
        cert.SmartCardPin = pins
        signer_object = vantrel2.Rsa()
        succeeds(signer_object, signer_object.SetX509Cert(cert, True))
        fails(signer_object, signer_object.SignBytes(memoryview(DATA), "sha256"), line)
        assert user_pin_count_low(token) == count_low, pins
        assert "not-the-pin" not in signer_object.LastErrorText
    cert.SmartCardPin = f'{{"user": "{token.user_pin}"}}'
    signature, signer_object = rsa_signer(cert)
    identity.cert.public_key().verify(signature, DATA, padding.PKCS1v15(), hashes.SHA256())
    assert "PIN authentication succeeded for the role." in signer_object.LastErrorText
    assert not user_pin_count_low(token) and token.user_pin not in signer_object.LastErrorText
    # Logged in, the check leaves the token alone: no login, no change of PIN.
    for pins in (token.user_pin, "not-the-pin"):
        cert.SmartCardPin = pins
        assert cert.CheckSmartCardPin() == -1, cert.LastErrorText
    assert pkcs11.Logout()
    for pins, answer in [("not-the-pin", 0), (f'{{"user": "{token.user_pin}"}}', 1)]:
        cert.SmartCardPin = pins
        assert cert.CheckSmartCardPin() == answer, cert.LastErrorText
    identity.cert.public_key().verify(rsa_signer(cert)[0], DATA, padding.PKCS1v15(), hashes.SHA256())
