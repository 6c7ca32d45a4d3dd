"""SshKey and PuTTY private key files, checked by puttygen in both directions."""
import datetime
import re

import pytest

import vantrel2
from peers.sshd import key_file
from support import fails, run, succeeds

PUTTYGEN_KINDS = {"ed25519": ["-t", "ed25519"], "ecdsa384": ["-t", "ecdsa", "-b", "384"], "rsa": ["-t", "rsa", "-b", "2048"],
                  "dsa": ["-t", "dsa", "-b", "1024"]}


def ours(kind):
    key = vantrel2.SshKey()
    succeeds(key, {"ed25519": key.GenerateEd25519Key, "ecdsa521": lambda: key.GenerateEcdsaKey("P-521"),
                   "rsa": lambda: key.GenerateRsaKey(2048, 65537), "dsa": lambda: key.GenerateDsaKey(1024)}[kind]())
    return key


def putty_public(path, password=None, tmp_path=None):
    arguments = ["puttygen", path, "-O", "public-openssh"]
    if password is not None:
        secret = tmp_path / "passphrase"
        secret.write_text(password)
        arguments += ["--old-passphrase", secret]
    return " ".join(run(*arguments).decode().split()[:2])


@pytest.mark.parametrize("kind", ["ed25519", "ecdsa521", "rsa", "dsa"])
@pytest.mark.parametrize("password", [None, "it's me"])
def test_written_files_read_by_puttygen(kind, password, tmp_path):
    key = ours(kind)
    key.Password = password or ""
    text = succeeds(key, key.ToPuttyPrivateKey(1 if password else 0))
    lines = text.split("\r\n")
    assert lines[0].startswith("PuTTY-User-Key-File-2: ") and lines[1] == f"Encryption: {'aes256-cbc' if password else 'none'}"
    # Without a comment the file gets one of the kind and the day, which the object does not keep.
    assert lines[2] == f"Comment: { {'ecdsa521': 'ecdsa', 'dsa': 'dss'}.get(kind, kind)}-key-{datetime.datetime.now(datetime.timezone.utc):%Y%m%d}"
    assert key.Comment == ""
    assert re.fullmatch(r"Private-MAC: [0-9a-f]{40}", lines[-2] if lines[-1] == "" else lines[-1])
    path = tmp_path / "key.ppk"
    path.write_text(text)
    assert putty_public(path, password, tmp_path) == " ".join(key.ToOpenSshPublicKey().split()[:2])

    again = vantrel2.SshKey()
    again.Password = password or "anything"
    succeeds(again, again.FromPuttyPrivateKey(text))
    assert again.IsPrivateKey and again.KeyType == key.KeyType


@pytest.mark.parametrize("kind", PUTTYGEN_KINDS)
@pytest.mark.parametrize("version", [2, 3])
def test_reads_files_of_puttygen(kind, version, tmp_path):
    path = tmp_path / "key.ppk"
    secret = tmp_path / "passphrase"
    secret.write_text("sésame")
    comment = 'with "quote", colon: and \\'
    run("puttygen", *PUTTYGEN_KINDS[kind], "-q", "-C", comment, "-o", path, "--new-passphrase", secret,
        "--ppk-param", f"version={version},memory=8192,passes=13")
    expected = putty_public(path, "sésame", tmp_path)
    key = vantrel2.SshKey()
    key.Password = "sésame"
    succeeds(key, key.FromPuttyPrivateKey(path.read_text()))
    assert " ".join(key.ToOpenSshPublicKey().split()[:2]) == expected
    assert key.Comment == comment

    key.Password = "wrong"
    fails(key, key.FromPuttyPrivateKey(path.read_text()), "Invalid password")
    assert key.KeyType == "none"
    key.Password = ""
    fails(key, key.FromPuttyPrivateKey(path.read_text()), "Need to specify a password")


def test_unencrypted_version_3(tmp_path):
    path = tmp_path / "key.ppk"
    run("puttygen", "-t", "ed25519", "-q", "-C", "plain", "-o", path, "--new-passphrase", "/dev/null")
    assert "Encryption: none" in path.read_text() and "PuTTY-User-Key-File-3" in path.read_text()
    key = vantrel2.SshKey()
    succeeds(key, key.FromOpenSshPublicKey(path.read_text()))
    assert key.Comment == "plain" and key.IsPrivateKey


@pytest.mark.parametrize("change, message", [
    (lambda text: re.sub(r"Argon2-Memory: \d+", "Argon2-Memory: 4194304", text), "argon2 failed."),
    (lambda text: re.sub(r"Argon2-Passes: \d+", "Argon2-Passes: 100000", text), "argon2 failed."),
    (lambda text: "\r\n" + text, "Expecting PuTTY-User-Key-File-2 or 3"),
    (lambda text: text.replace("Private-MAC", "Private-XAC"), "No Private-MAC"),
    (lambda text: re.sub(r"Public-Lines: \d+", "Public-Lines: 9999", text), "Invalid Putty Private Key (5)"),
])
def test_damaged_files_fail(change, message, tmp_path):
    path = tmp_path / "key.ppk"
    secret = tmp_path / "passphrase"
    secret.write_text("pw")
    run("puttygen", "-t", "ed25519", "-q", "-o", path, "--new-passphrase", secret, "--ppk-param", "passes=2")
    key = vantrel2.SshKey()
    key.Password = "pw"
    fails(key, key.FromPuttyPrivateKey(change(path.read_text())), message)


def test_pem_text_goes_to_the_openssh_reader():
    key = vantrel2.SshKey()
    succeeds(key, key.FromPuttyPrivateKey(key_file("user", "ecdsa").read_text()))
    assert key.KeyType == "ecdsa" and key.IsPrivateKey


@pytest.mark.parametrize("curve, name", [("secp256k1", "ecdsa-sha2-secp256k1"), ("brainpoolP256r1", "ecdsa-sha2-brainpoolP256r1")])
def test_other_curves_keep_their_curve(curve, name):
    # The blob names the curve by size only; line 1 tells the reader which curve it is.
    key = vantrel2.SshKey()
    succeeds(key, key.GenerateEcdsaKey(curve))
    text = succeeds(key, key.ToPuttyPrivateKey(0))
    assert text.startswith(f"PuTTY-User-Key-File-2: {name}\r\n")
    again = vantrel2.SshKey()
    succeeds(again, again.FromPuttyPrivateKey(text))
    assert again.ToXml() == key.ToXml() and again.GenFingerprint() == key.GenFingerprint()
