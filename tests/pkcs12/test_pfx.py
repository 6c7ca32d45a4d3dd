"""Pfx, and the PKCS#12 members of other types, against OpenSSL and cryptography."""
import base64
import json

import pytest
import vantrel2
from asn1crypto import core
from asn1crypto import pkcs12 as asn1_pkcs12
from containers import assert_peer_reads, certs_of, damaged, family, is_key_of, key_and_cert
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.serialization import pkcs12
from peers import keys, pki, vectors
from peers.cms import OpenSslCms
from support import bin_data, configured, fails, run, succeeds

LONG_PASSWORD = "correct horse battery staple, and then some"


def openssl_pfx(folder, identity, *options, password="secret"):
    return run("openssl", "pkcs12", "-export", "-in", identity.write(folder / "in.pem"), "-passout", f"pass:{password}",
               "-provider", "default", "-provider", "legacy", *options)


def openssl_reads(data, password="secret"):
    return run("openssl", "pkcs12", "-nodes", "-passin", f"pass:{password}", stdin=bytes(data)).decode("latin-1")


def loaded(data, password="secret"):
    pfx = vantrel2.Pfx()
    succeeds(pfx, pfx.LoadPfxBytes(memoryview(data), password))
    return pfx


def refused(data, password, message):
    pfx = vantrel2.Pfx()
    fails(pfx, pfx.LoadPfxBytes(memoryview(data), password), message)


def pfx_of(identity, **settings):
    pfx = configured(vantrel2.Pfx(), **settings)
    succeeds(pfx, pfx.AddCert(identity.load(), True))
    return pfx


def assert_holds(pfx, identity):
    assert certs_of(pfx) == [link.der for link in identity.chain]
    assert pfx.NumPrivateKeys == 1 and keys.holds(pfx.GetPrivateKey(0), identity.key)
    assert keys.holds(pfx.GetCert(0).ExportPrivateKey(), identity.key) and not pfx.GetCert(1).HasPrivateKey()


@pytest.mark.parametrize("kind, options, algorithm", [
    ("rsa", "", "pbes2"),
    ("p256", "-keypbe aes-128-cbc -certpbe des-ede3-cbc -macalg sha512", "pbes2"),
    ("p384", "-legacy", "pbeWithSHAAnd3_KeyTripleDES_CBC"),
    ("dsa", "-keypbe PBE-SHA1-RC4-128 -certpbe PBE-SHA1-2DES -macalg sha384 -nomaciter", "1.2.840.113549.1.12.1.1"),
    ("ed25519", "-keypbe PBE-SHA1-RC2-128 -nomac", "1.2.840.113549.1.12.1.5"),
    *[(kind, "-keypbe NONE -certpbe NONE", "pbeWithSHAAnd3_KeyTripleDES_CBC") for kind in ("rsa", "dsa", "p256", "ed25519")],
])
def test_reads_what_openssl_writes(tmp_path, kind, options, algorithm):
    pfx = loaded(openssl_pfx(tmp_path, family(kind), *options.split()))
    assert_holds(pfx, family(kind))
    assert pfx.AlgorithmId == algorithm


@pytest.mark.parametrize("path", sorted((vectors.ROOT / "pkcs12").glob("*.p12")), ids=lambda path: path.stem)
def test_reads_the_vectors_of_cryptography(path):
    unprotected = "no-pwd" in path.name or "no-password" in path.name
    password = "" if unprotected else "password" if path.stem.endswith("-pwd") else "cryptography"
    pfx = loaded(path.read_bytes(), password)
    theirs = pkcs12.load_pkcs12(path.read_bytes(), password.encode() or None)
    bags = ([theirs.cert] if theirs.cert else []) + theirs.additional_certs
    expected = {(bag.certificate.public_bytes(serialization.Encoding.DER), (bag.friendly_name or b"").decode())
                for bag in bags}
    assert {(der, pfx.GetSafeBagAttr(False, i, "friendlyName")) for i, der in enumerate(certs_of(pfx))} == expected
    assert keys.holds(pfx.GetPrivateKey(0), theirs.key) if theirs.key else pfx.NumPrivateKeys == 0


@pytest.mark.parametrize("kind, settings, scheme", [
    ("rsa", {}, ("pkcs12_sha1_tripledes_3key", "tripledes", "sha1")),
    ("dsa", {"UncommonOptions": "LegacyOrder"}, ("pkcs12_sha1_tripledes_3key", "tripledes", "sha1")),
    ("p256", {"AlgorithmId": "pbes2"}, ("pbes2", "aes", "sha256")),
    ("p521", {"AlgorithmId": "PBES2", "Pbes2CryptAlg": "3des", "Pbes2HmacAlg": "hmacWithSha1"}, ("pbes2", "tripledes", "sha1")),
    ("ed25519", {"AlgorithmId": "pbes2", "Pbes2CryptAlg": "AES-128", "Pbes2HmacAlg": "HMAC-SHA-512"}, ("pbes2", "aes", "sha512")),
])
def test_peers_read_what_we_write(kind, settings, scheme):
    data = bytes(pfx_of(family(kind), **settings).ToBinary("sécret"))
    assert_peer_reads(data, family(kind), "sécret")
    assert openssl_reads(data, "sécret").count("localKeyID") == 2

    plain, encrypted = asn1_pkcs12.Pfx.load(data).authenticated_safe
    algorithm = encrypted["content"]["encrypted_content_info"]["content_encryption_algorithm"]
    assert (algorithm["algorithm"].native, algorithm.encryption_cipher, algorithm.kdf_hmac) == scheme
    assert (family(kind).der in plain.dump()) == ("UncommonOptions" in settings)


@pytest.mark.parametrize("password", ["", "pässwörd", "{braces}", '{"other": 1}', LONG_PASSWORD])
@pytest.mark.parametrize("options", [[], ["-legacy"]])
def test_passwords_survive_a_rewrite(tmp_path, password, options):
    data = openssl_pfx(tmp_path, family(), *options, password=password)
    refused(data, password + "x", "PFX/PKCS12 integrity verification failed.")
    assert_peer_reads(loaded(data, password).ToBinary(password), family(), password)


def test_a_new_file_cuts_long_passwords():
    data = bytes(pfx_of(family()).ToBinary(LONG_PASSWORD))
    assert_holds(loaded(data, LONG_PASSWORD[:32] + "something else.NO_TRUNCATE_64"), family())


def test_null_password():
    data = pkcs12.serialize_key_and_certificates(None, family().key, family().cert, None, serialization.NoEncryption())
    pfx = loaded(data, "")
    assert "Retry with NULL password" in pfx.LastErrorText and pfx.NumPrivateKeys == 1


def test_ber_with_the_content_in_pieces():
    def indefinite(tag, *parts):
        return bytes([tag, 0x80]) + b"".join(parts) + bytes(2)

    parsed = asn1_pkcs12.Pfx.load(family().pfx())
    content = parsed["auth_safe"]["content"].native
    pieces = [core.OctetString(content[at:at + 500]).dump() for at in range(0, len(content), 500)]
    safe = indefinite(0x30, parsed["auth_safe"]["content_type"].dump(), indefinite(0xA0, indefinite(0x24, *pieces)))
    data = indefinite(0x30, parsed["version"].dump(), safe, parsed["mac_data"].dump())
    assert_holds(loaded(data), family())
    refused(data, "wrong", "integrity verification failed")


def test_json_passwords(tmp_path):
    data = openssl_pfx(tmp_path, family(), "-certpbe", "NONE")
    assert_holds(loaded(data, json.dumps({"privKeys": "secret"})), family())
    refused(data, json.dumps({"integrity": "wrong", "privKeys": "secret"}), "integrity verification failed")
    refused(data, json.dumps({"integrity": "secret", "privKeys": "wrong"}), "Failed to process Pkcs8ShroudedKeyBag.")
    pfx = loaded(data, json.dumps({"integrity": "secret", "skipPrivateKeys": True}))
    assert (pfx.NumCerts, pfx.NumPrivateKeys) == (3, 0)


def test_a_key_that_does_not_decrypt_fails_the_load_wherever_it_stands(tmp_path):
    def bags(password):
        data = openssl_pfx(tmp_path, family(), "-certpbe", "NONE", password=password)
        return [asn1_pkcs12.SafeContents.load(info["content"].native)[0]
                for info in asn1_pkcs12.Pfx.load(data).authenticated_safe]

    def without_mac(*safe_bags):
        content = {"content_type": "data", "content": asn1_pkcs12.SafeContents(safe_bags).dump()}
        safe = {"content_type": "data", "content": asn1_pkcs12.AuthenticatedSafe([content]).dump()}
        return asn1_pkcs12.Pfx({"version": 3, "auth_safe": safe}).dump()

    cert, key = bags("secret")
    assert loaded(without_mac(key, cert)).NumPrivateKeys == 1
    refused(without_mac(bags("other")[1], cert), "secret", "The PFX password is most likely invalid.")


def test_bag_attributes_and_report(tmp_path):
    pfx = loaded(openssl_pfx(tmp_path, family(), "-name", "Zoë", "-CSP", "Provider"))
    certificates, key_safe = json.loads(pfx.LastJsonData().Emit())["authenticatedSafe"]["contentInfo"]
    leaf, key = certificates["safeBag"][0], key_safe["safeBag"][0]
    assert (certificates["type"], leaf["type"], leaf["subject"], leaf["attrs"]["friendlyName"]) == (
        "EncryptedData", "certBag", "Leaf", "Zoë")
    assert int(leaf["serialNumber"], 16) == family().cert.serial_number
    assert key["attrs"] == {"keyContainerName": "Zoë", "msStorageProvider": "Provider",
                            "localKeyId": pfx.GetSafeBagAttr(True, 0, "localKeyId")}

    succeeds(pfx, pfx.SetSafeBagAttr(False, 1, "localKeyId", "010A", "hex"))
    succeeds(pfx, pfx.SetSafeBagAttr(False, 1, "enhancedKeyUsage", "clientAuth", ""))
    succeeds(pfx, pfx.SetSafeBagAttr(True, 0, "friendlyName", "renamed", ""))
    fails(pfx, pfx.SetSafeBagAttr(True, 1, "friendlyName", "x", ""), "No private key at the given index.")
    data = bytes(pfx.ToBinary("secret"))
    for line in ("localKeyID: 01 0A", "friendlyName: renamed", "Microsoft CSP Name: Provider"):
        assert line in openssl_reads(data)

    again = loaded(data)
    assert '"usage":"clientAuth"' in again.LastJsonData().Emit()
    assert bytes(again.FindCertByLocalKeyId("AQo=", "base64").ExportCertDer()) == family().issuer.der
    fails(again, again.FindCertByLocalKeyId("0B0B", "hex"))
    fails(again, again.FindCertByLocalKeyId("zz", "hex"), "Specified encoding (2nd arg) not valid")


def test_keys_that_share_an_id_stay_with_their_certificates():
    pfx = vantrel2.Pfx()
    identities = [family("rsa"), family("p256")]
    for index, identity in enumerate(identities):
        succeeds(pfx, pfx.AddCert(identity.load(), False))
        for for_key in (False, True):
            pfx.SetSafeBagAttr(for_key, index, "localKeyId", "01", "hex")
    again = loaded(bytes(pfx.ToBinary("secret")))
    assert all(keys.holds(again.GetCert(i).ExportPrivateKey(), one.key) for i, one in enumerate(identities))


def test_adding(tmp_path):
    identity, pfx = family(), vantrel2.Pfx()
    fails(pfx, pfx.ToBinary("secret"), "No certificates are contained within this PKCS12.")
    fails(pfx, pfx.AddCert(identity.load(key=False), True))
    key, cert = key_and_cert(identity)
    fails(pfx, pfx.AddPrivateKey(key, vantrel2.CertChain()), "Certificate chain is empty.")
    succeeds(pfx, pfx.AddPrivateKey(key, cert.GetCertChain()))
    assert_holds(pfx, identity)
    assert not cert.HasPrivateKey()

    path = tmp_path / "out.pfx"
    succeeds(pfx, pfx.ToFile("secret", str(path)))
    succeeds(pfx, pfx.LoadPfxFile(str(path), "secret"))
    succeeds(pfx, pfx.AddPrivateKey(key, cert.GetCertChain()))
    assert (pfx.NumPrivateKeys, pfx.NumCerts) == (1, 4)

    key.LoadPkcs8(memoryview(keys.public_bytes(pki.new_key(), serialization.Encoding.DER)))
    succeeds(pfx, pfx.AddPrivateKey(key, cert.GetCertChain()))
    fails(pfx, pfx.ToFile("secret", str(path)), "Failed to create PKCS8 formatted private key.")
    assert_peer_reads(path.read_bytes(), identity)


def test_pem_both_ways():
    identity, pfx = family("rsa"), vantrel2.Pfx()
    fails(pfx, pfx.LoadPem(identity.chain_pem, ""), "At least one private key must be present")
    succeeds(pfx, pfx.LoadPem(pki.root().pem + identity.chain_pem + identity.key_pem, ""))
    assert_peer_reads(base64.b64decode(pfx.ToEncodedString("secret", "base64")), identity)
    succeeds(pfx, pfx.LoadPfxEncoded(identity.pfx().hex(), "hex", "secret"))
    assert pfx.ToPem().replace("\r", "").startswith(identity.key_pem + identity.pem)

    text = pfx.ToPemEx(True, False, False, True, "aes128", "hidden")
    assert text.count("BEGIN CERTIFICATE") == 1 and "friendlyName: test\r\nsubject=/CN=Leaf\r\nissuer=/CN=" in text
    assert is_key_of(identity, serialization.load_pem_private_key(text.encode(), b"hidden"))
    assert "BEGIN PRIVATE KEY" in pfx.ToPemEx(False, False, True, False, "", "unused")


def test_a_certificate_loads_as_a_pfx():
    pfx = loaded(family().der)
    assert (certs_of(pfx), pfx.NumPrivateKeys) == ([family().der], 0)


def test_damaged_files_fail_cleanly(tmp_path):
    pfx = configured(vantrel2.Pfx(), VerboseLogging=True)
    for options in (["-keypbe", "NONE", "-nomac"], ["-noiter", "-nomaciter"]):
        for data in damaged(openssl_pfx(tmp_path, family(), "-name", "n", *options)):
            if pfx.LoadPfxBytes(memoryview(data), "secret"):
                pfx.ToPemEx(True, False, False, False, "", "")
            else:
                assert "Failed." in pfx.LastErrorText


def test_cert_loads_and_exports(tmp_path):
    identity, cert = family(), vantrel2.Cert()
    roots_first = bytes(pfx_of(identity, UncommonOptions="LegacyOrder").ToBinary("secret"))
    succeeds(cert, cert.LoadPfxBd(bin_data(roots_first), "secret"))
    assert_peer_reads(cert.ExportToPfxData("secret", True), identity)
    path = tmp_path / "leaf.pfx"
    succeeds(cert, cert.ExportToPfxFile(str(path), "other", False))
    succeeds(cert, cert.LoadPfxFile(str(path), "other"))
    assert cert.HasPrivateKey() and cert.GetCertChain().NumCerts == 1
    out = bin_data(b"old")
    succeeds(cert, cert.ExportToPfxBd("secret", True, out))
    assert certs_of(loaded(bytes(out.GetBinary()))) == [identity.der]

    fails(cert, cert.LoadPfxData(memoryview(roots_first), "wrong"), "Failed to load and parse PCKS12.")
    assert cert.SubjectCN == "Leaf"
    fails(cert, cert.LoadPfxData(memoryview(identity.issuer.der), ""), "does not have a private key")


def test_ravar2_decrypts_with_a_pfx_source(tmp_path):
    identity = family("rsa")
    message = memoryview(OpenSslCms(tmp_path).encrypt(b"hello", [identity]))
    crypt = configured(vantrel2.Ravar2(), CryptAlgorithm="pki")
    fails(crypt, crypt.AddPfxSourceData(memoryview(identity.pfx()), "wrong"))
    fails(crypt, crypt.DecryptBytes(message))
    (tmp_path / "key.pfx").write_bytes(identity.pfx())
    succeeds(crypt, crypt.AddPfxSourceFile(str(tmp_path / "key.pfx"), "secret"))
    assert bytes(crypt.DecryptBytes(message)) == b"hello"


def test_mime_decrypts_with_a_pfx(tmp_path):
    identity, path = family("rsa"), tmp_path / "key.pfx"
    path.write_bytes(identity.pfx())
    message = run("openssl", "smime", "-encrypt", identity.write(tmp_path / "to.pem"),
                  stdin=b"Content-Type: text/plain\r\n\r\nhello").decode()
    for decrypt in (lambda mime: mime.DecryptUsingPfxData(memoryview(identity.pfx()), "secret"),
                    lambda mime: mime.DecryptUsingPfxFile(str(path), "secret"),
                    lambda mime: mime.AddPfxSourceFile(str(path), "secret") and mime.Decrypt()):
        mime = vantrel2.Mime()
        mime.LoadMime(message)
        succeeds(mime, decrypt(mime))
        assert mime.GetBodyDecoded() == "hello"
