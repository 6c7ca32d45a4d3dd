"""ScMinidriver: certificates in the card's containers, found again and used to sign on the card."""
import datetime
import json
import subprocess
import threading
import zlib

import pytest
import vantrel2
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

from minidriver_tools import calls, register_card


def make_cert(key, common_name, serial):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vantrel Tests")])
    issuer = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Card Test CA")])
    now = datetime.datetime.now(datetime.timezone.utc)
    return (x509.CertificateBuilder().subject_name(name).issuer_name(issuer).public_key(key.public_key())
            .serial_number(serial).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=30))
            .sign(key, hashes.SHA256()))


def loaded_cert(key, cert):
    pfx = pkcs12.serialize_key_and_certificates(b"card", key, cert, None, serialization.BestAvailableEncryption(b"pw"))
    loaded = vantrel2.Cert()
    assert loaded.LoadPfxData(memoryview(pfx), "pw"), loaded.LastErrorText
    return loaded


RSA_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
RSA_CERT = make_cert(RSA_KEY, "Card Signer", 0x1A2B3C)
EXCHANGE_KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
EXCHANGE_CERT = make_cert(EXCHANGE_KEY, "Card Exchanger", 0x4D5E6F)
EC_KEY = ec.generate_private_key(ec.SECP256R1())
EC_CERT = make_cert(EC_KEY, "Card EC", 0x777)


def der(cert):
    return cert.public_bytes(serialization.Encoding.DER)


def container_map(card):
    report = vantrel2.JsonObject()
    assert card.GetCspContainerMap(report), card.LastErrorText
    return json.loads(report.Emit()).get("containers", [])


@pytest.fixture
def card_with_certs(minidriver):
    assert minidriver.ImportCert(loaded_cert(RSA_KEY, RSA_CERT), 10, "sig", "user"), minidriver.LastErrorText
    assert minidriver.ImportCert(loaded_cert(EXCHANGE_KEY, EXCHANGE_CERT), 10, "kex", "user"), minidriver.LastErrorText
    assert minidriver.ImportCert(loaded_cert(EC_KEY, EC_CERT), 3, "kex", "user"), minidriver.LastErrorText
    return minidriver


def test_imported_certificates_are_compressed_files_named_by_their_container(card_with_certs, registered):
    stored = (registered / "files" / "mscp" / "ksc0a").read_bytes()
    assert stored[:2] == b"\x01\x00" and int.from_bytes(stored[2:4], "little") == len(der(RSA_CERT))
    assert zlib.decompress(stored[4:]) == der(RSA_CERT)
    assert (registered / "files" / "mscp" / "kxc0a").exists() and (registered / "files" / "mscp" / "kxc03").exists()

    containers = container_map(card_with_certs)
    assert [(c["index"], c["sigKeySizeBits"], c["kexKeySizeBits"]) for c in containers] == [(3, 0, 256), (10, 2048, 2048)]
    assert containers[1]["sigCert"] == {"serialNum": "1A2B3C", "issuerCN": "Card Test CA", "subjectCN": "Card Signer"}
    assert containers[1]["kexCert"]["subjectCN"] == "Card Exchanger"
    assert containers[0]["guid"].startswith("{") and len(containers[0]["guid"]) == 38


def test_a_certificate_from_the_card_signs_on_the_card(card_with_certs, registered):
    cert = vantrel2.Cert()
    assert card_with_certs.GetCert(10, "sig", cert), card_with_certs.LastErrorText
    assert cert.SubjectCN == "Card Signer" and cert.HasPrivateKey()
    cert.SmartCardPin = "1234"
    signer = vantrel2.Rsa()
    assert signer.SetX509Cert(cert, True), signer.LastErrorText
    signature = signer.SignBytes(memoryview(b"through the certificate"), "sha256")
    assert signature, signer.LastErrorText
    RSA_KEY.public_key().verify(bytes(signature), b"through the certificate", padding.PKCS1v15(), hashes.SHA256())
    assert "authenticate 1" in calls(registered)


@pytest.mark.parametrize("pin, signs", [
    ("12:34", True),              # a PIN with JSON's punctuation is still a PIN
    ("{1234}", True),
    ('{"user": "1234"}', True),
    ('{"user": "0000", "3": "5555"}', False),
    ("{}", False),                # a set that names no role logs in nothing
])
def test_the_pin_of_a_card_certificate(card_with_certs, registered, pin, signs):
    (registered / "options").write_text("require_pin\n")
    (registered / "pins" / "1").write_text("1234" if pin.startswith("{\"") or pin == "{}" else pin)
    cert = vantrel2.Cert()
    # The PIN may be given before the certificate is, or after.
    if pin.startswith("{"):
        cert.SmartCardPin = pin
    assert card_with_certs.GetCert(10, "sig", cert), card_with_certs.LastErrorText
    if not pin.startswith("{"):
        cert.SmartCardPin = pin
    signer = vantrel2.Rsa()
    assert signer.SetX509Cert(cert, True)
    signature = signer.SignBytes(memoryview(b"data"), "sha256")
    assert bool(signature) is signs, signer.LastErrorText
    if pin.startswith('{"user": "0000"'):
        assert "authenticate 3" not in calls(registered)


@pytest.mark.parametrize("pin, answer", [
    ("1234", 1),
    ("0000", 0),
    ('{"user": "1234"}', 1),     # a PIN set is checked role by role, as a signature would present it
    ('{"user": "0000"}', 0),
    ('{"user": "1234", "3": "5555"}', 1),
    ("{}", -1),
])
def test_checking_the_pin_of_a_card_certificate(card_with_certs, registered, pin, answer):
    cert = vantrel2.Cert()
    assert card_with_certs.GetCert(10, "sig", cert), card_with_certs.LastErrorText
    cert.SmartCardPin = pin
    assert cert.CheckSmartCardPin() == answer, cert.LastErrorText
    # The text of a PIN set is never presented as a PIN itself.
    assert calls(registered).count("authenticate 1") == (1 if pin != "{}" else 0)


def test_getting_certificates_by_container(card_with_certs):
    cert = vantrel2.Cert()
    assert card_with_certs.GetCert(-1, "kex ", cert) and cert.SubjectCN == "Card EC"
    assert card_with_certs.GetCert(-1, "sig", cert) and cert.SubjectCN == "Card Signer"
    assert card_with_certs.GetCert(3, "", cert) and cert.SubjectCN == "Card EC"
    assert card_with_certs.GetCert(3, "sig", cert) is False
    assert "No signature key in this container." in card_with_certs.LastErrorText
    assert card_with_certs.GetCert(11, "", cert) is False
    assert "keyContainerIndex out of range" in card_with_certs.LastErrorText
    assert card_with_certs.GetCert(5, "", cert) is False
    assert "not a valid container" in card_with_certs.LastErrorText


@pytest.mark.parametrize("part, value, found", [
    ("SubjectCN", "Card Exchanger", "Card Exchanger"),
    ("serial", "1a2b3c", "Card Signer"),
    ("issuerCN", "1A2B3C:Card Test CA", "Card Signer"),
    ("SubjectCN", "card exchanger", None),
])
def test_finding_certificates(card_with_certs, part, value, found):
    cert = vantrel2.Cert()
    assert card_with_certs.FindCert(part, value, cert) is (found is not None)
    if found:
        assert cert.SubjectCN == found


def test_listing_certificates(card_with_certs):
    table = vantrel2.StringTable()
    assert card_with_certs.ListCerts("subjectCN", table), card_with_certs.LastErrorText
    assert [table.StringAt(i) for i in range(table.Count)] == ["Card EC", "Card Exchanger", "Card Signer"]
    assert card_with_certs.ListCerts("serial", table)
    assert [table.StringAt(i) for i in range(table.Count)] == ["0777", "4D5E6F", "1A2B3C"]


def test_a_card_without_a_container_map(minidriver):
    table = vantrel2.StringTable()
    assert minidriver.ListCerts("subjectCN", table) and table.Count == 0
    assert minidriver.GetCert(-1, "", vantrel2.Cert()) is False
    assert minidriver.GetCspContainerMap(vantrel2.JsonObject()) is False


def test_deleting_one_certificate_keeps_the_other_of_its_container(card_with_certs, registered):
    exchanger = vantrel2.Cert()
    assert exchanger.LoadFromBinary(memoryview(der(EXCHANGE_CERT)))
    assert card_with_certs.DeleteCert(exchanger, False), card_with_certs.LastErrorText
    assert not (registered / "files" / "mscp" / "kxc0a").exists()
    record = [c for c in container_map(card_with_certs) if c["index"] == 10][0]
    assert (record["sigKeySizeBits"], record["kexKeySizeBits"]) == (2048, 0) and "kexCert" not in record
    signer = vantrel2.Cert()
    assert card_with_certs.GetCert(10, "sig", signer) and signer.SubjectCN == "Card Signer"

    ec_cert = vantrel2.Cert()
    assert ec_cert.LoadFromBinary(memoryview(der(EC_CERT)))
    assert card_with_certs.DeleteCert(ec_cert, True), card_with_certs.LastErrorText
    assert "delete container 3" in calls(registered)
    assert [c["index"] for c in container_map(card_with_certs)] == [10]
    # One that is on no file deletes nothing.
    assert card_with_certs.DeleteCert(ec_cert, True)


def test_a_certificate_without_an_exportable_key_is_not_imported(card_with_certs, registered):
    cert = vantrel2.Cert()
    assert cert.LoadFromBinary(memoryview(der(RSA_CERT)))
    assert card_with_certs.ImportCert(cert, 0, "sig", "user") is False
    assert "Certificate does not have a private key." in card_with_certs.LastErrorText
    on_card = vantrel2.Cert()
    assert card_with_certs.GetCert(10, "sig", on_card)
    before = len(calls(registered))
    assert card_with_certs.ImportCert(on_card, 0, "sig", "user") is False
    assert "Certificate has a private key, but it is not exportable." in card_with_certs.LastErrorText
    assert card_with_certs.ImportCert(loaded_cert(RSA_KEY, RSA_CERT), 256, "sig", "user") is False
    assert len(calls(registered)) == before


@pytest.mark.parametrize("subject", ["Card Signer", "Card EC"])
def test_cms_signatures_with_card_certificates(card_with_certs, tmp_path, subject):
    cert = vantrel2.Cert()
    assert card_with_certs.FindCert("subjectCN", subject, cert), card_with_certs.LastErrorText
    crypt = vantrel2.Ravar2()
    assert crypt.SetSigningCert(cert), crypt.LastErrorText
    content = b"signed by a card through CMS"
    signature = crypt.SignBytes(memoryview(content))
    assert signature, crypt.LastErrorText
    (tmp_path / "content").write_bytes(content)
    (tmp_path / "signature").write_bytes(bytes(signature))
    verified = subprocess.run(["openssl", "cms", "-verify", "-inform", "DER", "-in", tmp_path / "signature",
                               "-content", tmp_path / "content", "-binary", "-noverify"], capture_output=True)
    assert verified.returncode == 0, verified.stderr.decode()
    assert verified.stdout == content


@pytest.mark.parametrize("card_name, signer_options, logins", [
    ("Vantrel Test Card", "", 1),
    ("Vantrel Test Card", "CardLoginEveryTime", 2),
    ("IDPrime MD 840", "", 2),
])
def test_cards_that_want_a_login_for_every_signature(reader, card_folder, new_card, card_name, signer_options, logins):
    register_card(name=card_name)
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    assert card.ImportCert(loaded_cert(RSA_KEY, RSA_CERT), 0, "sig", "user"), card.LastErrorText
    assert ("first PinAuthenticate with the \"user\" PIN" in card.LastErrorText) is card_name.startswith("IDPrime MD")
    cert = vantrel2.Cert()
    assert card.GetCert(0, "sig", cert), card.LastErrorText
    cert.SmartCardPin = "1234"
    signer = vantrel2.Ravar2()
    signer.UncommonOptions = signer_options
    assert signer.SetSigningCert(cert), signer.LastErrorText
    for _ in range(2):
        assert signer.SignBytes(memoryview(b"twice")), signer.LastErrorText
    assert calls(card_folder).count("authenticate 1") == logins


def test_threads_sign_with_one_card(card_with_certs):
    certs = []
    for _ in range(4):
        cert = vantrel2.Cert()
        assert card_with_certs.GetCert(10, "sig", cert), card_with_certs.LastErrorText
        certs.append(cert)
    results = []

    def sign(cert, index):
        signer = vantrel2.Rsa()
        signer.OaepPadding = index % 2 == 1
        assert signer.SetX509Cert(cert, True)
        for round in range(5):
            message = f"thread {index} round {round}".encode()
            results.append((message, signer.OaepPadding, bytes(signer.SignBytes(memoryview(message), "sha256"))))

    threads = [threading.Thread(target=sign, args=(cert, index)) for index, cert in enumerate(certs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(results) == 20
    for message, pss, signature in results:
        scheme = padding.PSS(padding.MGF1(hashes.SHA256()), padding.PSS.AUTO) if pss else padding.PKCS1v15()
        RSA_KEY.public_key().verify(signature, message, scheme, hashes.SHA256())
