"""Keys under a password, and the key files of OpenSSH, PuTTY and Windows."""
import base64
import hashlib
import re
import struct

import pytest
from asn1crypto import keys as asn_keys
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, PublicFormat

import vantrel2
from peers.keys import holds, our_private_key, our_public_key, private_bytes, public_bytes, sample_key
from support import configured, run, succeeds

PASSWORD = "pässword"
PASSOUT = ("-passout", f"pass:{PASSWORD}")
LEGACY = ("-provider", "legacy", "-provider", "default")
SSH_KINDS = ["rsa", "dsa", "p256", "p384", "p521", "ed25519"]


def opens_only_with(password, data, key):
    ours = vantrel2.PrivateKey()
    succeeds(ours, ours.LoadPkcs8Encrypted(memoryview(data), password))
    assert holds(ours, key)
    assert not ours.LoadPkcs8Encrypted(memoryview(data), "wrong") and ours.KeyType == "empty"
    return ours.LastErrorText


def openssh_file(folder, kind):
    path = folder / "key"
    path.touch(0o600)
    path.write_bytes(private_bytes(sample_key(kind), Encoding.PEM, PrivateFormat.OpenSSH))
    return path


def putty_file(folder, kind, password, *options):
    (folder / "password").write_bytes(password)
    run("puttygen", openssh_file(folder, kind), "-o", "key.ppk", "--new-passphrase", "password", *options, cwd=folder)
    return (folder / "key.ppk").read_bytes()


@pytest.mark.parametrize("options", [
    *(f"-v1 PBE-{name}" for name in "MD5-DES MD5-RC2-64 SHA1-DES SHA1-RC2-64 SHA1-RC4-128 SHA1-RC4-40 SHA1-3DES "
                                    "SHA1-2DES SHA1-RC2-128 SHA1-RC2-40".split()),
    *(f"-v2 {cipher}" for cipher in "aes128 aes192 aes256 des3 des-cbc rc2-cbc rc2-40-cbc rc2-64-cbc".split()),
    *(f"-v2 aes128 -v2prf hmacWith{name}" for name in "SHA1 SHA224 SHA384 SHA512".split())])
def test_pkcs8_from_openssl(options):
    key = sample_key("p256")
    pem = run("openssl", "pkcs8", "-topk8", *LEGACY, *options.split(), *PASSOUT, stdin=private_bytes(key))
    assert "failPoint" in opens_only_with(PASSWORD, pem, key)


@pytest.mark.parametrize("setting, cipher", [
    ("3des", "tripledes_3key"), ("blowfish", "tripledes_3key"), ("aes128", "aes128_cbc"), ("aes192", "aes192_cbc"),
    (" AES256 ", "aes256_cbc")])
def test_pkcs8_for_openssl(setting, cipher, tmp_path):
    key = sample_key("dsa")
    ours = configured(our_private_key(key), Pkcs8EncryptAlg=setting)
    der = bytes(ours.GetPkcs8Encrypted(PASSWORD))
    parameters = asn_keys.EncryptedPrivateKeyInfo.load(der)["encryption_algorithm"]["parameters"]
    assert (parameters["encryption_scheme"]["algorithm"].native, ours.Pkcs8EncryptAlg) == (cipher, setting)
    succeeds(ours, ours.SavePkcs8EncryptedPemFile(PASSWORD, str(tmp_path / "key")))
    for theirs in (serialization.load_der_private_key(der, PASSWORD.encode()),
                   serialization.load_pem_private_key((tmp_path / "key").read_bytes(), PASSWORD.encode())):
        assert private_bytes(theirs) == private_bytes(key)
    opens_only_with(PASSWORD, ours.GetPkcs8EncryptedENC("base64", PASSWORD).encode(), key)


@pytest.mark.parametrize("cipher", ["des3", "des-ede3-cfb", "des", "aes128", "aes192", "aes256"])
def test_traditional_pem_from_openssl(cipher):
    key = sample_key("rsa")
    pem = run("openssl", "rsa", "-traditional", *LEGACY, f"-{cipher}", *PASSOUT, stdin=private_bytes(key))
    for text in (pem, pem.replace(b"\n", b"\r\n"), pem.replace(b"\n\n", b"\n"), pem.replace(b"DEK-", b"dek-")):
        assert "Failed to load private key..." in opens_only_with(PASSWORD, text, key)


def test_garbage_from_a_wrong_password_is_no_ec_scalar():
    pem = ("-----BEGIN EC PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CFB,0011223344556677\n\n"
           f"{base64.b64encode(bytes(48)).decode()}\n-----END EC PRIVATE KEY-----\n")
    assert not vantrel2.PrivateKey().LoadEncryptedPem(pem, "wrong")


@pytest.mark.parametrize("form", [PrivateFormat.PKCS8, PrivateFormat.TraditionalOpenSSL])
def test_a_password_written_in_ansi_also_opens(form):
    key = sample_key("p256")
    protection = serialization.BestAvailableEncryption(PASSWORD.encode("cp1252"))
    opens_only_with(PASSWORD, key.private_bytes(Encoding.PEM, form, protection), key)


def test_pvk_from_openssl():
    key = sample_key("rsa")
    to_pvk = lambda *options: run("openssl", "rsa", *LEGACY, "-outform", "PVK", *options, stdin=private_bytes(key))
    opens_only_with("secret", to_pvk("-pvk-strong", "-passout", "pass:secret"), key)
    plain, ours = to_pvk("-pvk-none"), vantrel2.PrivateKey()
    assert ours.LoadPvk(memoryview(plain), "") and holds(ours, key)
    for bits in (0, 2064, 0xFFFFFFFF):
        assert not ours.LoadPvk(memoryview(plain[:36] + struct.pack("<I", bits) + plain[40:]), "")
    assert not ours.LoadPvk(memoryview(plain[:-1]), "") and "Not enough bytes for PVK key" in ours.LastErrorText


@pytest.mark.parametrize("store_type", ["JKS", "JCEKS"])
def test_keys_of_java_keystores(store_type, tmp_path):
    run("keytool", "-genkeypair", "-keyalg", "EC", "-alias", "a", "-dname", "CN=a", "-storetype", store_type,
        "-keystore", tmp_path / "store", "-storepass", "secret", "-keypass", "secret")
    store = (tmp_path / "store").read_bytes()
    start = 31  # the header, the entry's tag, its alias and date, and the key's length
    protected = store[start:start + int.from_bytes(store[start - 4:start], "big")]
    ours = vantrel2.PrivateKey()
    assert not ours.LoadPkcs8Encrypted(memoryview(protected), "wrong")
    succeeds(ours, ours.LoadPkcs8Encrypted(memoryview(protected), "secret"))
    assert bytes(ours.GetPublicKey().GetDer(True)) in store


@pytest.mark.parametrize("kind", SSH_KINDS)
def test_openssh_keys(kind, tmp_path):
    key, path, ours = sample_key(kind), openssh_file(tmp_path, kind), vantrel2.PrivateKey()
    assert ours.LoadPemFile(str(path)) and holds(ours, key)
    rfc4716 = run("ssh-keygen", "-e", "-f", path)
    line = public_bytes(key, Encoding.OpenSSH, PublicFormat.OpenSSH) + b" a comment\n"
    public = vantrel2.PublicKey()
    for data in (line, rfc4716, rfc4716.replace(b"Comment: ", b"Comment: \\\n")):
        path.write_bytes(data)
        succeeds(public, public.LoadFromFile(str(path)))
        assert public.GetJwk() == our_public_key(key).GetJwk()


@pytest.mark.parametrize("cipher", ["aes256-ctr", "aes128-ctr", "aes192-cbc", "3des-cbc", "aes128-gcm@openssh.com",
                                    "aes256-gcm@openssh.com", "chacha20-poly1305@openssh.com"])
def test_encrypted_openssh_keys(cipher, tmp_path):
    path = openssh_file(tmp_path, "ed25519")
    run("ssh-keygen", "-p", "-a", "2", "-Z", cipher, "-N", PASSWORD, "-f", path)
    opens_only_with(PASSWORD, path.read_bytes(), sample_key("ed25519"))


def test_a_key_file_cannot_ask_for_endless_work(tmp_path):
    run("ssh-keygen", "-p", "-a", "3", "-N", "secret", "-f", path := openssh_file(tmp_path, "ed25519"))
    begin, *lines, end = path.read_bytes().splitlines()
    blob = base64.b64decode(b"".join(lines)).replace(b"\0\0\0\3\0\0\0\1", b"\xff\0\0\3\0\0\0\1")
    info = asn_keys.EncryptedPrivateKeyInfo.load(
        run("openssl", "pkcs8", "-topk8", "-outform", "DER", *PASSOUT, stdin=private_bytes(sample_key("p256"))))
    info["encryption_algorithm"]["parameters"]["key_derivation_func"]["parameters"]["iteration_count"] = 2**31 - 1
    for file in (b"\n".join([begin, base64.b64encode(blob), end]), info.dump(force=True)):
        assert not vantrel2.PrivateKey().LoadPkcs8Encrypted(memoryview(file), "secret")


def test_openssh_key_with_only_a_seed_still_loads():
    key = sample_key("ed25519")
    strings = lambda *items: b"".join(struct.pack(">I", len(item)) + item for item in items)
    public = strings(b"ssh-ed25519", public_bytes(key, Encoding.Raw, PublicFormat.Raw))
    section = b"samesame" + public + strings(private_bytes(key, Encoding.Raw, PrivateFormat.Raw))
    blob = b"openssh-key-v1\0" + strings(b"none", b"none", b"") + b"\0\0\0\1" + strings(public, section)
    ours, label = vantrel2.PrivateKey(), "OPENSSH PRIVATE KEY"
    assert ours.LoadPem(f"-----BEGIN {label}-----\n{base64.b64encode(blob).decode()}\n-----END {label}-----")
    assert holds(ours, key)


@pytest.mark.parametrize("version", [2, 3])
@pytest.mark.parametrize("kind", SSH_KINDS)
def test_putty_keys(kind, version, tmp_path):
    options = ("--ppk-param", f"version={version},memory=64,passes=2", "-C", 'say "grüß: \\')
    ours = vantrel2.PrivateKey()
    succeeds(ours, ours.LoadPem(putty_file(tmp_path, kind, b"", *options).decode()))
    assert holds(ours, sample_key(kind))
    encrypted = putty_file(tmp_path, kind, PASSWORD.encode("cp1252" if version == 2 else "utf-8"), *options)
    assert "Invalid password" in opens_only_with(PASSWORD, encrypted, sample_key(kind))


@pytest.mark.parametrize("variant", ["argon2d", "argon2i", "argon2id"])
def test_putty_argon2_variants(variant, tmp_path):
    text = putty_file(tmp_path, "p256", b"secret", "--ppk-param", f"kdf={variant},memory=2001,passes=3,parallelism=3")
    opens_only_with("secret", text, sample_key("p256"))


@pytest.mark.parametrize("pattern, replacement, message", [
    (rb"Memory: \d+", b"Memory: 1048577", "argon2 failed."),
    (rb"Passes: \d+", b"Passes: 262145", "argon2 failed."),
    (rb"Parallelism: \d+", b"Parallelism: 0", "argon2 failed."),
    (rb"Comment: ", b"Comment: x", "Calculated MAC does not match Private-MAC"),
    (rb"Public-Lines: \d+", b"Public-Lines: 99", "Invalid Putty Private Key (5)"),
    (rb"Private-Lines: \d+", b"Private-Lines: 99", "Invalid Putty Private Key (7)"),
    (rb"Private-MAC", b"Other", "No Private-MAC"),
    (rb"\A", b"\n", "Expecting PuTTY-User-Key-File-2 or 3")])
def test_damaged_putty_files(pattern, replacement, message, tmp_path):
    text = putty_file(tmp_path, "ed25519", b"secret", "--ppk-param", "memory=64,passes=1")
    ours = vantrel2.PrivateKey()
    assert not ours.LoadPkcs8Encrypted(memoryview(re.sub(pattern, replacement, text)), "secret")
    assert message in ours.LastErrorText


def rc5_cbc_pad(key, rounds, iv, plain):
    """RC5-32 in CBC with PKCS#5 padding, written from the cipher's published description for these tests."""
    mask = 0xFFFFFFFF
    rotl = lambda x, n: (((x & mask) << (n & 31)) | ((x & mask) >> (32 - (n & 31)))) & mask
    words = list(struct.unpack(f"<{max(1, -(-len(key) // 4))}I", key.ljust(max(4, -(-len(key) // 4) * 4), b"\0")))
    table = [(0xB7E15163 + i * 0x9E3779B9) & mask for i in range(2 * rounds + 2)]
    a = b = i = j = 0
    for _ in range(3 * max(len(table), len(words))):
        a = table[i] = rotl(table[i] + a + b, 3)
        b = words[j] = rotl(words[j] + a + b, a + b)
        i, j = (i + 1) % len(table), (j + 1) % len(words)

    def block(data):
        a, b = struct.unpack("<2I", data)
        a, b = (a + table[0]) & mask, (b + table[1]) & mask
        for r in range(1, rounds + 1):
            a = (rotl(a ^ b, b) + table[2 * r]) & mask
            b = (rotl(b ^ a, a) + table[2 * r + 1]) & mask
        return struct.pack("<2I", a, b)

    plain += bytes([8 - len(plain) % 8]) * (8 - len(plain) % 8)
    out, chain = b"", iv
    for k in range(0, len(plain), 8):
        chain = block(bytes(x ^ y for x, y in zip(plain[k:k + 8], chain)))
        out += chain
    return out


def rc5_pkcs8(der, password, rounds=12, key_length=16, iv=bytes(range(8)), version=16, block_bits=64, state_length=True):
    salt, count = b"saltsalt", 2048
    key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, count, key_length)
    rc5 = {"algorithm": "rc5", "parameters": {"version": version, "rounds": rounds,
                                              "block_size_in_bits": block_bits, "iv": iv}}
    kdf = {"algorithm": "pbkdf2", "parameters": {"salt": {"specified": salt}, "iteration_count": count, "key_length": key_length,
                                                 "prf": {"algorithm": "sha256"}}}
    if not state_length:
        del kdf["parameters"]["key_length"]
    parameters = {"key_derivation_func": kdf, "encryption_scheme": rc5}
    return asn_keys.EncryptedPrivateKeyInfo({"encryption_algorithm": {"algorithm": "pbes2", "parameters": parameters},
                                             "encrypted_data": rc5_cbc_pad(key, rounds, iv[:8].ljust(8, b"\0"), der)}).dump()


def test_the_rc5_of_these_tests_matches_the_published_chain():
    chain = [("00" * 16, "21a5dbee154b8f6d"), ("915f4619be41b2516355a50110a9ce91", "f7c013ac5b2b8952"),
             ("783348e75aeb0f2fd7b169bb8dc16787", "2f42b3b70369fc92")]
    plain = bytes(8)
    for key, expected in chain:
        # One block under a zero IV is plain RC5; the padding block follows it.
        assert rc5_cbc_pad(bytes.fromhex(key), 12, bytes(8), plain)[:8].hex() == expected
        plain = bytes.fromhex(expected)


@pytest.mark.parametrize("rounds, key_length", [(12, 16), (8, 5), (16, 32), (127, 255)])
def test_keys_under_rc5(rounds, key_length):
    key = sample_key("p256")
    der = key.private_bytes(Encoding.DER, PrivateFormat.PKCS8, serialization.NoEncryption())
    opens_only_with(PASSWORD, rc5_pkcs8(der, PASSWORD, rounds, key_length), key)


@pytest.mark.parametrize("change, message", [
    ({"rounds": 7}, "RC5 rounds must be 8 to 127."),
    ({"rounds": 128}, "RC5 rounds must be 8 to 127."),
    ({"version": 17}, "Unsupported RC5 version."),
    ({"block_bits": 128, "iv": bytes(16)}, "Only 64-bit blocks are supported for RC5."),
    ({"iv": bytes(7)}, "The RC5 IV must be one block long."),
    ({"state_length": False}, "RC5 needs a key length of 1 to 255 bytes in the PBKDF2 parameters.")])
def test_bad_rc5_parameters_are_refused(change, message):
    der = sample_key("p256").private_bytes(Encoding.DER, PrivateFormat.PKCS8, serialization.NoEncryption())
    ours = vantrel2.PrivateKey()
    assert not ours.LoadPkcs8Encrypted(memoryview(rc5_pkcs8(der, PASSWORD, **change)), PASSWORD)
    assert message in ours.LastErrorText
