"""Cert.LoadFromSmartcard and CheckSmartCardPin, each in a process of its own with a private reader service and a
SoftHSM2 token that the system's PKCS#11 configuration names."""
import pytest

from peers import pki
from scard_tools import USER_PIN, LoneToken, in_own_process
from support import run

LOAD = """
cert = vantrel2.Cert()
cert.UncommonOptions = options
cert.SmartCardPin = pin
loaded = cert.LoadFromSmartcard(argument)
log = cert.LastErrorText
signature = None
if loaded:
    crypt = vantrel2.Ravar2()
    crypt.SetSigningCert(cert)
    signature = crypt.SignBytes(memoryview(b"signed on the token")).hex()
print(json.dumps({"loaded": loaded, "subject": cert.SubjectCN, "key": cert.HasPrivateKey(), "verbose": cert.VerboseLogging,
                  "signature": signature, "log": log}))
"""


@pytest.fixture
def token(tmp_path):
    return LoneToken(tmp_path / "hsm")


@pytest.fixture(scope="module")
def holder():
    return pki.root().issue("Card Holder", key="rsa")


def load(token, argument="", pin=USER_PIN, options=""):
    return in_own_process(LOAD, token, argument=argument, pin=pin, options=options)


def verify(signature, holder, tmp_path):
    (tmp_path / "sig.der").write_bytes(bytes.fromhex(signature))
    (tmp_path / "content").write_bytes(b"signed on the token")
    (tmp_path / "signer.pem").write_bytes(holder.pem.encode())
    run("openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", tmp_path / "sig.der", "-content",
        tmp_path / "content", "-noverify", "-certfile", tmp_path / "signer.pem", "-out", "/dev/null")


def test_loads_from_the_first_configured_token(token, holder, tmp_path):
    token.put(pki.root().issue("Without Key", key="rsa"), "02", with_key=False)
    token.put(holder, "01")
    result = load(token)
    assert result["loaded"], result["log"]
    assert (result["subject"], result["key"], result["verbose"]) == ("Card Holder", True, True)
    log = result["log"]
    # The readers hold cards that no database knows, so the configured modules are tried.
    assert "ATR not found in the JSON card data." in log
    assert "Did not find a reader with a smart card present." in log
    assert "pkcs11_csp_check" in log and "Trying to PKCS11 login with smart card PIN..." in log
    assert USER_PIN not in log
    verify(result["signature"], holder, tmp_path)


def test_no_pin_means_no_login(token, holder):
    token.put(holder)
    result = load(token, pin="")
    assert not result["loaded"]
    assert "SmartCardPin must be set prior to calling LoadFromSmartcard." in result["log"]
    assert "Failed because not smart card PIN has been set." in result["log"]
    assert "Trying to PKCS11 login" not in result["log"]


def test_a_token_that_takes_the_pin_but_has_no_key_ends_the_search(token):
    token.put(pki.root().issue("Without Key", key="rsa"), with_key=False)
    result = load(token)
    assert not result["loaded"]
    log = result["log"]
    assert "Trying to PKCS11 login with smart card PIN..." in log
    # Nothing after the token is tried: not the providers of the operating system.
    assert "loadFromSmartcard_cng" not in log and "loadFromSmartcard_capi" not in log


def test_wrong_pin(token, holder):
    token.put(holder)
    result = load(token, pin="wrong-pin")
    assert not result["loaded"]
    assert "CKR_PIN_INCORRECT" in result["log"]
    assert "wrong-pin" not in result["log"]


def test_only_the_system_providers(token, holder):
    token.put(holder)
    result = load(token, options="NoPkcs11,NoScMinidriver")
    assert not result["loaded"]
    log = result["log"]
    assert "NoPkcs11 present in UncommonOptions" in log and "NoScminidriver present in UncommonOptions" in log
    assert "loadFromPkcs11Lib" not in log and "findLoadCertFromSmartcard" not in log
    assert "loadFromSmartcard_cng" in log and "There is no key storage provider of this name." in log
    assert "Unable to load the cert on the smartcard using MS CNG.  Retrying with CryptoAPI..." in log


def test_a_certificate_spec_keeps_its_value_and_tries_key_storage_providers_only(token, holder):
    token.put(holder)
    result = load(token, argument="SERIAL=00aBcD", options="NoScMinidriver")
    assert not result["loaded"]
    log = result["log"]
    assert "lookingForSerial: 00aBcD" in log and "Did not find the certificate yet..." in log
    assert "loadFromSmartcard_cng" in log and "loadFromSmartcard_capi" not in log


ORDER = """
def first_route(argument):
    cert = vantrel2.Cert()
    cert.UncommonOptions = "NoPkcs11,NoScMinidriver"
    cert.LoadFromSmartcard(argument)
    log = cert.LastErrorText
    return "capi" if log.find("loadFromSmartcard_capi") < log.find("loadFromSmartcard_cng") else "cng"
print(json.dumps([first_route(""), first_route("ePass3003 CSP"), first_route(""), first_route("SafeSign Standard")]))
"""


def test_order_of_the_system_providers_carries_over():
    # A failed attempt through one kind of provider makes the other first for the next search.
    assert in_own_process(ORDER) == ["cng", "capi", "capi", "cng"]


KNOWN_CARD = """
service.power_off(service.cards[0])
service.cards[0].remove(); service.wait_for_state(service.cards[0], False)
service.cards[0].insert(bytes.fromhex("3BFF1800FF8131FE55006B0209030301010144534410318090"))
service.wait_for_state(service.cards[0], True)
cert = vantrel2.Cert()
cert.SmartCardPin = "1234"
cert.UncommonOptions = "NoScMinidriver"
print(json.dumps({"loaded": cert.LoadFromSmartcard(""), "log": cert.LastErrorText}))
"""


def test_a_card_that_the_database_knows(token):
    result = in_own_process(KNOWN_CARD, token)
    log = result["log"]
    assert "Found ATR in known cards..." in log and "libPaths" in log
    assert "Failed to load PKCS11 lib." in log


PIN_CHECK = """
cert = vantrel2.Cert()
cert.SmartCardPin = pin
assert cert.LoadFromSmartcard(""), cert.LastErrorText
answers = []
for candidate in ("wrong-pin", pin):
    cert.SmartCardPin = candidate
    answers.append(cert.CheckSmartCardPin())
cert.SmartCardPin = "wrong-pin"
answers.append(cert.CheckSmartCardPin())
crypt = vantrel2.Ravar2()
crypt.SetSigningCert(cert)
signed = crypt.SignBytes(memoryview(b"after a wrong PIN"))
empty = vantrel2.Cert()
print(json.dumps({"answers": answers, "signed": bool(signed), "empty": empty.CheckSmartCardPin(), "signlog": crypt.LastErrorText,
                  "log": cert.LastErrorText}))
"""


def test_check_smart_card_pin(token, holder):
    token.put(holder)
    result = in_own_process(PIN_CHECK, token, pin=USER_PIN)
    # The token was logged in by the load: it is asked nothing, and its login still signs.
    assert result["answers"] == [-1, -1, -1]
    assert result["signed"], result["signlog"]
    assert result["empty"] == -1
    assert "The token is logged in already: the PIN is not presented again." in result["log"]
    assert "wrong-pin" not in result["log"]


THROUGH_CARD_MODULE = """
card = service.cards[0]
pfx_cert = vantrel2.Cert()
assert pfx_cert.LoadPfxData(memoryview(bytes.fromhex(pfx)), "pw"), pfx_cert.LastErrorText
module = vantrel2.ScMinidriver()
assert module.AcquireContext(card.reader), module.LastErrorText
assert module.PinAuthenticate("user", pin) == 0, module.LastErrorText
assert module.ImportCert(pfx_cert, 0, "sig", "user"), module.LastErrorText
module.DeleteContext()

cert = vantrel2.Cert()
cert.SmartCardPin = pin
cert.UncommonOptions = "NoPkcs11"
loaded = cert.LoadFromSmartcard("")
log = cert.LastErrorText
crypt = vantrel2.Ravar2()
crypt.SetSigningCert(cert)
signature = crypt.SignBytes(memoryview(b"signed on the token"))
answers = []
for candidate in ("9999", pin):
    cert.SmartCardPin = candidate
    answers.append(cert.CheckSmartCardPin())
print(json.dumps({"loaded": loaded, "subject": cert.SubjectCN, "signature": bytes(signature).hex(), "log": log,
                  "answers": answers}))
"""


def test_loads_through_the_card_module(tmp_path, holder):
    from cryptography.hazmat.primitives.serialization import BestAvailableEncryption, pkcs12
    from peers.pcscd import DEFAULT_ATR
    from scard_tools import CARD_MODULE, card_module_folder, register_card_module

    assert CARD_MODULE.exists(), f"the test card module was not built: {CARD_MODULE}"
    register_card_module(DEFAULT_ATR)
    folder = card_module_folder(tmp_path / "card", "1234")
    pfx = pkcs12.serialize_key_and_certificates(b"card", holder.key, holder.cert, None, BestAvailableEncryption(b"pw"))
    result = in_own_process(THROUGH_CARD_MODULE, env={"TEST_CARD_FOLDER": str(folder)}, pfx=pfx.hex(), pin="1234")
    assert result["loaded"], result["log"]
    assert result["subject"] == "Card Holder"
    assert "check_scminidriver" in result["log"] and "chosenReader" in result["log"]
    verify(result["signature"], holder, tmp_path)
    assert result["answers"] == [0, 1]


OPEN_STORE = """
store = vantrel2.CertStore()
store.SmartCardPin = pin
opened = store.OpenSmartcard("")
log = store.LastErrorText
count = store.NumCertificates
cert = store.FindCertBySubjectCN("Card Holder")
result = {"opened": opened, "count": count, "log": log, "key": bool(cert and cert.HasPrivateKey())}
if cert and result["key"]:
    crypt = vantrel2.Ravar2()
    crypt.SetSigningCert(cert)
    result["signature"] = bytes(crypt.SignBytes(memoryview(b"signed on the token"))).hex()
    cert.SmartCardPin = "wrong-pin"
    result["wrong"] = cert.CheckSmartCardPin()
print(json.dumps(result))
"""


@pytest.mark.parametrize("pin", [USER_PIN, ""])
def test_cert_store_opens_the_token(token, holder, tmp_path, pin):
    token.put(pki.root().issue("Without Key", key="rsa"), "02", with_key=False)
    token.put(holder, "01")
    result = in_own_process(OPEN_STORE, token, pin=pin)
    assert result["opened"], result["log"]
    assert result["count"] == 2
    log = result["log"]
    assert "Unable to load the certstore on the smartcard using MS CNG.  Retrying with CryptoAPI..." in log
    assert "Successfully opened certstore using PKCS11" in log
    # Without a PIN the certificates come without their keys.
    assert result["key"] == bool(pin)
    if pin:
        verify(result["signature"], holder, tmp_path)
        assert result["wrong"] == -1
        assert pin not in log
