"""JavaKeyStore against keytool and jwcrypto."""
import base64
import json
import re
import struct

import pytest
import vantrel2
from containers import assert_peer_reads, certs_of, damaged, family, is_key_of
from cryptography.hazmat.primitives.serialization import pkcs12
from jwcrypto import jwk
from peers import keys, pki
from support import bin_data, configured, fails, noise, run, succeeds

SECRET = noise(32)


def keytool(command, path, *options, kind="JCEKS"):
    return run("keytool", "-J-XX:TieredStopAtLevel=1", command, "-keystore", path, "-storetype", kind, "-storepass",
               "secret", "-noprompt", *options).decode()


def as_pkcs12(path, kind, *options):
    """What Java makes of the keystore, which has it open every key."""
    target = path.with_suffix(".p12")
    run("keytool", "-J-XX:TieredStopAtLevel=1", "-importkeystore", "-srckeystore", path, "-srcstoretype", kind,
        "-srcstorepass", "secret", "-destkeystore", target, "-deststorepass", "secret", "-noprompt", *options)
    return target


def loaded(data, password="secret", **settings):
    store = configured(vantrel2.JavaKeyStore(), **settings)
    succeeds(store, store.LoadBinary(password, memoryview(data)))
    return store


def counts(store):
    return store.NumPrivateKeys, store.NumSecretKeys, store.NumTrustedCerts


def filled(kind="p256"):
    store = vantrel2.JavaKeyStore()
    succeeds(store, store.AddPrivateKey(family(kind).load(), " Key=One ", "secret"))
    succeeds(store, store.AddSecretKey(SECRET.hex(), "hex", "AES", 'Sym"1', "secret"))
    succeeds(store, store.AddTrustedCert(family(kind).chain[-1].load(key=False), "Röot"))
    return store


@pytest.mark.parametrize("kind", ["JKS", "JCEKS"])
def test_reads_what_keytool_writes(tmp_path, kind):
    identity, path = family("rsa"), tmp_path / "store"
    (tmp_path / "in.p12").write_bytes(identity.pfx())
    run("keytool", "-importkeystore", "-srckeystore", tmp_path / "in.p12", "-srcstorepass", "secret", "-destkeystore",
        path, "-deststoretype", kind, "-deststorepass", "secret")
    keytool("-importcert", path, "-alias", "ca", "-file", identity.issuer.write(tmp_path / "ca.pem", False, False), kind=kind)

    store = vantrel2.JavaKeyStore()
    fails(store, store.LoadFile("wrong", str(path)), "keyed digest verification failed.")
    assert counts(store) == (0, 0, 0)
    succeeds(store, store.LoadFile("secret", str(path)))
    assert counts(store) == (1, 0, 1) and store.GetPrivateKeyAlias(0) == "test"
    assert keys.holds(store.FindPrivateKey("secret", "TEST", False), identity.key)
    assert certs_of(store.FindCertChain("test", True)) == [link.der for link in identity.chain]
    assert bytes(store.FindTrustedCert("ca", True).ExportCertDer()) == identity.issuer.der
    fails(store, store.FindPrivateKey("secret", "TEST", True))
    fails(store, store.GetPrivateKey("wrong", 0))


def test_secret_keys_both_ways(tmp_path):
    path = tmp_path / "store"
    store = filled()
    succeeds(store, store.ToFile("secret", str(path)))
    keytool("-genseckey", path, "-alias", "java", "-keyalg", "AES", "-keysize", "128", "-keypass", "secret")
    # Through PKCS#12 and back, so that Java unseals our key and seals it itself.
    run("keytool", "-importkeystore", "-srckeystore", as_pkcs12(path, "JCEKS"), "-srcstorepass", "secret",
        "-destkeystore", tmp_path / "back", "-deststoretype", "JCEKS", "-deststorepass", "secret")

    store = loaded((tmp_path / "back").read_bytes(), VerboseLogging=True)
    found = {store.GetSecretKeyAlias(i): store.GetSecretKey("secret", i, "hex") for i in range(store.NumSecretKeys)}
    assert found['sym"1'] == SECRET.hex().upper() and len(found["java"]) == 32
    assert not any(key in store.LastErrorText.upper() for key in found.values())
    assert counts(store) == (1, 2, 1) and store.GetTrustedCertAlias(0) == "röot"
    fails(store, store.GetSecretKey("wrong", 0, "hex"), "Failed to unseal key.")
    fails(store, store.AddSecretKey("010203", "hex", "AES", "short", "secret"), "Invalid secret key.")


@pytest.mark.parametrize("kind", ["rsa", "p384"])
def test_keytool_opens_our_private_keys(tmp_path, kind):
    identity, store = family(kind), vantrel2.JavaKeyStore()
    succeeds(store, store.AddPrivateKey(identity.load(), "", "old"))
    fails(store, store.ChangePassword(0, "wrong", "changed"), "Failed to load private key.")
    succeeds(store, store.ChangePassword(0, "old", " changed "))
    succeeds(store, store.SetAlias(2, 0, " mine "))
    (tmp_path / "store").write_bytes(base64.b64decode(store.ToEncodedString("secret", "base64")))
    converted = as_pkcs12(tmp_path / "store", "JKS", "-srcalias", "mine", "-srckeypass", "changed", "-destkeypass", "secret")
    assert_peer_reads(converted.read_bytes(), identity)


def test_version_1_gains_certificate_types_with_a_secret_key(tmp_path):
    der = family().der
    image = struct.pack(">IIIIH2sQI", 0xFEEDFEED, 1, 1, 2, 2, b"ca", 0, len(der)) + der
    store = loaded(image, VerifyKeyedDigest=False)
    assert bytes(store.ToBinary("secret"))[:-20] == image
    store.AddSecretKey(SECRET.hex(), "hex", "AES", "sym", "secret")
    store.ToFile("secret", str(tmp_path / "store"))
    assert "contains 2 entries" in keytool("-list", tmp_path / "store")


def test_refusals():
    image, store = bytes(filled().ToBinary("secret")), vantrel2.JavaKeyStore()
    for data, message in [(image[:-20], "no digest found"), (family().pfx(), "This is actually a PFX file"),
                          (image[:4] + struct.pack(">I", 3), "Invalid JKS version."),
                          (image[:8] + struct.pack(">I", 10001), "Invalid number of entries.")]:
        fails(store, store.LoadBd("secret", bin_data(data)), message)
    fails(store, store.LoadEncoded("", image.hex(), "hex"), "keyed digest verification failed.")
    store.VerifyKeyedDigest = False
    fails(store, store.LoadEncoded("wrong", image.hex(), "hex"), "keyed digest verification failed.")
    succeeds(store, store.LoadEncoded("", image.hex(), "hex"))

    fails(store, store.RemoveEntry(3, 0), "invalidEntryType")
    fails(store, store.SetAlias(1, 1, "x"), "indexOutOfRange")
    succeeds(store, store.SetAlias(1, 0, "x" * 65536))
    fails(store, store.ToBinary("secret"), "Failed to append trusted cert.")
    assert store.RemoveEntry(1, 0) and counts(store) == (1, 1, 0) and store.GetPrivateKeyAlias(0) == "keyone"


def test_incomplete_chains():
    store, leaf = vantrel2.JavaKeyStore(), family().load(chain=False)
    fails(store, store.AddPrivateKey(family().load(key=False), "", "secret"), "This cert has no private key.")
    fails(store, store.AddPrivateKey(leaf, "", "secret"), "Failed to get cert chain.")
    vault, helped = vantrel2.XmlCertVault(), vantrel2.JavaKeyStore()
    assert all(vault.AddCert(link.load(key=False)) for link in family().chain[1:]) and helped.UseCertVault(vault)
    succeeds(helped, helped.AddPrivateKey(family().load(chain=False), "", "secret"))
    store.RequireCompleteChain = False
    succeeds(store, store.AddPrivateKey(leaf, "", "secret"))
    assert (store.GetPrivateKeyAlias(0), store.GetCertChain(0).NumCerts) == ("Leaf", 1)


def test_from_pfx_and_pem():
    first, second = family("rsa"), family().issuer.issue("Second O'Key")
    text = first.chain_pem + second.chain_pem + first.key_pem + second.key_pem
    pfx, pem = vantrel2.Pfx(), vantrel2.Pem()
    assert pfx.LoadPem(text, "") and pem.LoadPem(text, "")
    for store, default, trusted in [(pfx.ToJavaKeyStore("Given", "secret"), "Second OKey", ["cn=leaf", "cn=second o'key"]),
                                    (pem.ToJks("Given", "secret"), "cn=second okey", [])]:
        assert [store.GetPrivateKeyAlias(i) for i in range(store.NumPrivateKeys)] == ["Given", default]
        assert [store.GetTrustedCertAlias(i) for i in range(store.NumTrustedCerts)] == trusted
        assert keys.holds(store.GetPrivateKey("secret", 1), second.key) and store.GetCertChain(1).NumCerts == 3
    pem.LoadPem(first.chain_pem, "")
    assert counts(pem.ToJks("CA", "secret")) == (0, 0, 3)
    pem.Clear()
    fails(pem, pem.ToJks("CA", "secret"))


def test_to_pfx_and_pem():
    store, stranger = filled(), pki.root()
    store.AddTrustedCert(stranger.load(key=False), "stranger")
    key, cert, others = pkcs12.load_key_and_certificates(bytes(store.ToPfx("secret").ToBinary("pw")), b"pw")
    assert is_key_of(family(), key) and (cert, len(others)) == (family().cert, 3) and stranger.cert in others
    pem = store.ToPem("secret")
    assert keys.holds(pem.GetPrivateKey(0), family().key) and certs_of(pem)[:3] == [link.der for link in family().chain]
    assert certs_of(store.ToPem("wrong")) == [family().chain[-1].der, stranger.der]


def x5c(identities):
    return [base64.b64encode(link.der).decode() for link in identities]


def load_set(store, *members):
    document = vantrel2.JsonObject()
    document.Load(json.dumps({"keys": members}))
    return store.LoadJwkSet("secret", document)


@pytest.mark.parametrize("kind", ["rsa", "p256"])
def test_jwk_sets(kind):
    identity, store, out = family(kind), filled(kind), vantrel2.StringBuilder()
    store.AddPrivateKey(family().load(), "locked", "another password")
    succeeds(store, store.ToJwkSet("secret", out))
    assert not re.search(r"\s", out.GetAsString())
    private, secret = json.loads(out.GetAsString())["keys"]
    assert jwk.JWK(**private).export_to_pem(True, None).decode() == identity.key_pem
    assert (private["kid"], private["x5c"]) == ("keyone", x5c(identity.chain))
    assert secret == {"kty": "oct", "alg": "AES", "k": base64.urlsafe_b64encode(SECRET).decode().rstrip("="), "kid": 'sym"1'}

    theirs = json.loads(jwk.JWK.from_pem(identity.key_pem.encode()).export_private())
    succeeds(store, load_set(store, {**theirs, "kid": "MyKey", "x5c": x5c(identity.chain)}, secret))
    assert counts(store) == (1, 1, 1) and keys.holds(store.FindPrivateKey("secret", "mykey", True), identity.key)
    assert store.GetSecretKey("secret", 0, "hex") == SECRET.hex().upper()
    for member, message in [(theirs, "The certificate chain is empty."), ({"kty": "OKP"}, "unsupportedKeyType"),
                            ({**theirs, "x5c": x5c([identity])}, "not completed to a root"), (1, "Failed to get key")]:
        fails(store, load_set(store, secret, member), message)
        assert counts(store) == (0, 1, 0)


def test_damaged_keystores_fail_cleanly():
    store = configured(vantrel2.JavaKeyStore(), VerifyKeyedDigest=False, VerboseLogging=True)
    for data in damaged(bytes(filled().ToBinary("secret")), 1000):
        if not store.LoadBinary("", memoryview(data)):
            assert "Failed." in store.LastErrorText
        assert store.ToJwkSet("secret", vantrel2.StringBuilder()) and store.ToPfx("secret")
        store.GetTrustedCertAlias(0)
        store.ToBinary("secret")
