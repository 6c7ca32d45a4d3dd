"""What a module may answer, from a fake one that misbehaves on request: absurd counts and lengths, unknown results,
operations left open, and the rules of particular modules."""
import os
from pathlib import Path

import pytest

import vantrel2
from peers import pki
from support import configured, fails, run, succeeds

FAKE = str(Path(os.environ["VANTREL_BUILD"], "tests", "libfake_pkcs11.so"))
PIN = "1234"


@pytest.fixture
def fake(monkeypatch, tmp_path):
    """Sets the fake's behaviours; the calls it saw are in `calls()`."""
    identity = pki.root().issue("Fake Signer", key=pki.shared_key("rsa"))
    (tmp_path / "cert.der").write_bytes(identity.der)
    modulus = identity.cert.public_key().public_numbers().n
    monkeypatch.setenv("FAKE_PKCS11_CERT", str(tmp_path / "cert.der"))
    monkeypatch.setenv("FAKE_PKCS11_MODULUS", "00" + f"{modulus:x}")
    monkeypatch.setenv("FAKE_PKCS11_TRACE", str(tmp_path / "trace"))
    monkeypatch.setenv("FAKE_PKCS11", "")

    class Fake:
        @staticmethod
        def behave(*behaviours):
            monkeypatch.setenv("FAKE_PKCS11", ",".join(behaviours))

        @staticmethod
        def calls():
            path = tmp_path / "trace"
            calls = path.read_text().split() if path.exists() else []
            path.unlink(missing_ok=True)
            return calls

    return Fake()


def module():
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=FAKE)
    succeeds(pkcs11, pkcs11.Initialize())
    return pkcs11


def session(pin=PIN):
    pkcs11 = module()
    succeeds(pkcs11, pkcs11.OpenSession(-1, 1))
    if pin:
        assert pkcs11.Login(1, pin), pkcs11.LastErrorText
    return pkcs11


def token_cert(pkcs11):
    cert = vantrel2.Cert()
    succeeds(pkcs11, pkcs11.FindCert("privateKey", "", cert))
    return cert


def sign(cert):
    signer = vantrel2.Rsa()
    succeeds(signer, signer.SetX509Cert(cert, True))
    signature = signer.SignBytes(memoryview(b"data"), "sha256")
    return signature, signer


def test_the_report_of_a_module(fake):
    fake.behave("three-slots")
    json, pkcs11 = vantrel2.JsonObject(), module()
    succeeds(pkcs11, pkcs11.Discover(1, json))
    assert json.StringOf("libraryDescription") == "Fake Module" and json.IntOf("libraryVersion.major") == 1
    # The slot that calls itself unavailable is left out, without a gap.
    assert json.SizeOfArray("slot") == 2 and [json.IntOf(f"slot[{i}].id") for i in range(2)] == [1, 3]
    flags = [json.StringOf(f"slot[0].token.flags[{j}]") for j in range(json.SizeOfArray("slot[0].token.flags"))]
    assert flags == ["CKF_RNG", "CKF_LOGIN_REQUIRED", "CKF_USER_PIN_INITIALIZED", "CKF_TOKEN_INITIALIZED"]
    assert json.IntOf("slot[0].token.maxSessionCount") == -1 and json.IntOf("slot[0].token.maxRwSessionCount") == 0
    mechanisms = [json.StringOf(f"slot[0].token.mechanism[{k}]") for k in range(4)]
    assert mechanisms == ["CKM_RSA_PKCS", "CKM_ECDSA", "80000001", "CKM_CPK_ECDSA"]
    assert json.IntOf("slot[0].token.rsa.maxKeySize") == 4096


@pytest.mark.parametrize("behaviour, message", [("many-slots", "Too many slots"),
                                                ("513-mechanisms", "Too many mechanisms")])
def test_a_report_refuses_absurd_counts(fake, behaviour, message):
    fake.behave(behaviour)
    pkcs11 = module()
    fails(pkcs11, pkcs11.Discover(1, vantrel2.JsonObject()), message)


@pytest.mark.parametrize("behaviour", ["many-slots", "growing-slots"])
def test_a_session_refuses_absurd_slot_counts(fake, behaviour):
    fake.behave(behaviour)
    pkcs11 = module()
    fails(pkcs11, pkcs11.OpenSession(-1, 1), "Unexpected slot count.")
    assert "Failed to get the first slot ID" in pkcs11.LastErrorText


def test_a_table_with_a_function_missing_is_refused(fake):
    fake.behave("incomplete-table")
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=FAKE)
    fails(pkcs11, pkcs11.Initialize(), "Function not found")
    assert "functionName: C_Sign" in pkcs11.LastErrorText


def test_already_initialised_elsewhere_and_already_logged_in(fake):
    fake.behave("already-initialized", "already-logged-in")
    first = session(pin=None)
    assert first.Login(1, "any") and "C_Login -- already logged in." in first.LastErrorText
    # The login counts: its keys are looked for.
    succeeds(first, first.FindAllCerts())
    assert "hasPrivateKey: True" in first.LastErrorText
    assert first.Logout()


def test_an_unknown_result_is_logged_in_hex(fake):
    fake.behave("vendor-login")
    pkcs11 = session(pin=None)
    assert not pkcs11.Login(1, PIN)
    assert "pkcs11_error_code: 0x80000123" in pkcs11.LastErrorText


@pytest.mark.parametrize("behaviour, message", [("huge-attribute", "allocFail"), ("find-fails", "C_FindObjects failed.")])
def test_reading_certificates_fails_cleanly(fake, behaviour, message):
    fake.behave(behaviour)
    pkcs11 = session()
    fails(pkcs11, pkcs11.FindAllCerts(), message)
    fake.calls()
    # The search was ended, so the next one can begin.
    fake.behave()
    succeeds(pkcs11, pkcs11.FindAllCerts())
    assert pkcs11.NumCerts == 1


def test_a_count_beyond_the_room_given_is_not_believed(fake):
    fake.behave("many-objects")
    pkcs11 = session()
    fails(pkcs11, pkcs11.FindAllCerts(), "more objects than it had room for")


def test_one_init_and_one_sign_per_signature(fake):
    cert = token_cert(session())
    fake.calls()
    for _ in range(3):
        signature, signer = sign(cert)
        assert signature and len(bytes(signature)) == 256, signer.LastErrorText
    assert fake.calls() == ["C_SignInit", "C_Sign"] * 3
    # The option turns the token off as a way to sign.
    crypt = configured(vantrel2.Ravar2(), UncommonOptions="NoPkcs11")
    succeeds(crypt, crypt.SetSigningCert(cert))
    assert not crypt.SignBytes(memoryview(b"data")) and "NoPkcs11 is set" in crypt.LastErrorText
    assert fake.calls() == []


@pytest.mark.parametrize("behaviour, message", [("sign-too-small", "CKR_BUFFER_TOO_SMALL"),
                                                ("sign-overlong", "longer than its buffer"),
                                                ("sign-fails", "Try using SHA1 instead of SHA-256")])
def test_a_failed_signature_leaves_no_operation_open(fake, behaviour, message):
    cert = token_cert(session())
    fake.behave(behaviour)
    signature, signer = sign(cert)
    assert not signature and message in signer.LastErrorText, signer.LastErrorText
    fake.behave()
    signature, signer = sign(cert)
    assert signature, signer.LastErrorText


def test_a_refused_context_pin_fails_before_signing(fake):
    pkcs11 = session(pin=None)
    assert pkcs11.Login(1, f'{{"user": "{PIN}", "sign": "5678"}}'), pkcs11.LastErrorText
    cert = token_cert(pkcs11)
    fake.behave("context-refused")
    fake.calls()
    signature, signer = sign(cert)
    assert not signature and "Context specific PIN authentication failed." in signer.LastErrorText
    # The signature begun is finished and dropped, and the PIN is given once.
    assert fake.calls() == ["C_SignInit", "C_Login", "C_Sign"]
    assert "5678" not in signer.LastErrorText
    fake.behave()
    assert sign(cert)[0]


# A set of PINs by role gives its "user" member; one without it sends nothing.
@pytest.mark.parametrize("card_pin, signs, calls", [(PIN, True, ["C_Login", "C_SignInit", "C_Sign"]),
                                                   ("wrong-pin-77", False, ["C_Login", "C_SignInit"]),
                                                   (f'{{"user": "{PIN}"}}', True, ["C_Login", "C_SignInit", "C_Sign"]),
                                                   ('{"user": "wrong-pin-77"}', False, ["C_Login", "C_SignInit"]),
                                                   ('{"so": "wrong-pin-77"}', False, ["C_SignInit"])])
def test_a_logged_out_key_logs_in_once_with_the_pin_of_its_certificate(fake, card_pin, signs, calls):
    fake.behave("sign-needs-login")
    pkcs11 = session()
    cert = token_cert(pkcs11)
    assert pkcs11.Logout()
    cert.SmartCardPin = card_pin
    fake.calls()
    signature, signer = sign(cert)
    assert bool(signature) == signs, signer.LastErrorText
    # A refused PIN is not sent again, with the retry after the module's "not logged in".
    assert fake.calls() == calls
    assert "Smart card PIN authentication by PKCS11..." in signer.LastErrorText
    assert ("Failed to sign using the PKCS11 session." in signer.LastErrorText) != signs
    assert "wrong-pin-77" not in signer.LastErrorText


def test_checking_the_pin_of_a_token_certificate(fake):
    pkcs11 = session()
    cert = token_cert(pkcs11)
    # A logged-in token is asked nothing: the PIN was presented, and checking another would end that login.
    cases = [("wrong-pin-77", -1, []), (PIN, -1, [])]
    # Logged out, the PIN is presented as a login: one that is accepted stays logged in.
    cases += [("logout", None, ["C_Logout"]), ("wrong-pin-77", 0, ["C_Login"]), ('{"so": "x"}', -1, []),
              ('{"user": "wrong-pin-77"}', 0, ["C_Login"]), (f'{{"user": "{PIN}"}}', 1, ["C_Login"]),
              ("wrong-pin-77", -1, [])]
    fake.calls()
    for pin, answer, calls in cases:
        if pin == "logout":
            assert pkcs11.Logout()
        else:
            cert.SmartCardPin = pin
            assert cert.CheckSmartCardPin() == answer, (pin, cert.LastErrorText)
            assert "wrong-pin-77" not in cert.LastErrorText
        assert fake.calls() == calls, pin
    assert sign(cert)[0]


def test_checking_a_pin_while_another_session_is_logged_in(fake):
    fake.behave("already-logged-in")
    pkcs11 = session()
    cert = token_cert(pkcs11)
    assert pkcs11.Logout()
    cert.SmartCardPin = "wrong-pin-77"
    # The module takes a login of a token that is logged in without looking at the PIN.
    assert cert.CheckSmartCardPin() == -1, cert.LastErrorText


def test_a_login_ended_elsewhere_is_redone_once_with_the_pin_of_the_certificate(fake):
    fake.behave("sign-needs-login")
    cert = token_cert(session())
    cert.SmartCardPin = PIN
    # The module's login is the process's: a logout through another object ends it behind this one's back.
    other = session()
    assert other.Logout()
    fake.calls()
    signature, signer = sign(cert)
    assert signature, signer.LastErrorText
    assert fake.calls() == ["C_SignInit", "C_Login", "C_SignInit", "C_Sign"]
    assert "Login retry succeeded.  Trying to sign again." in signer.LastErrorText


def test_a_module_that_logs_in_after_the_signature_begins(fake):
    fake.behave("portugal")
    cert = token_cert(session())
    fake.calls()
    assert sign(cert)[0]
    assert fake.calls() == ["C_SignInit", "C_Login", "C_Sign"]


def test_a_key_without_modulus_or_subject_is_the_only_possible_one(fake, monkeypatch):
    monkeypatch.delenv("FAKE_PKCS11_MODULUS")
    pkcs11 = session()
    assert token_cert(pkcs11).HasPrivateKey()
    assert "Using only possible private key" in pkcs11.LastErrorText
    assert "No CKA_SUBJECT attribute is available." in pkcs11.LastErrorText


def test_a_key_found_by_its_modulus_with_a_leading_zero(fake):
    pkcs11 = session()
    assert token_cert(pkcs11).HasPrivateKey()
    assert "Found it by RSA modulus" in pkcs11.LastErrorText


@pytest.mark.parametrize("maker, pss", [("", True), ("bit4id", False)])
def test_cms_turns_pss_off_for_a_module_known_without_it(fake, maker, pss):
    fake.behave(maker)
    crypt = configured(vantrel2.Ravar2(), SigningAlg="RSASSA-PSS")
    succeeds(crypt, crypt.SetSigningCert(token_cert(session())))
    message = bytes(succeeds(crypt, crypt.SignBytes(memoryview(b"data"))))
    printed = run("openssl", "cms", "-cmsout", "-print", "-inform", "DER", stdin=message).decode()
    assert ("rsassaPss" in printed) == pss
    assert ("This card does not support PSS." in crypt.LastErrorText) != pss
