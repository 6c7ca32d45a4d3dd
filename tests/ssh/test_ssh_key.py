"""SshKey against ssh-keygen and puttygen: generated keys, fingerprints, and each file form in both directions."""
import os
import re
from pathlib import Path

import pytest
from cryptography.hazmat.primitives import serialization

import vantrel2
from peers.sshd import key_file
from support import fails, run, succeeds

GENERATED = {
    "ed25519": lambda key: key.GenerateEd25519Key(),
    "rsa": lambda key: key.GenerateRsaKey(2048, 3),
    "ecdsa256": lambda key: key.GenerateEcdsaKey(" prime256v1 "),
    "ecdsa384": lambda key: key.GenerateEcdsaKey("P-384"),
    "ecdsa521": lambda key: key.GenerateEcdsaKey("secp521r1"),
    "dsa": lambda key: key.GenerateDsaKey(1024),
}
KEYGEN_KINDS = ["ed25519", "ecdsa", "ecdsa384", "ecdsa521", "rsa"]


def generated(kind, comment="made here", password=""):
    key = vantrel2.SshKey()
    key.Comment = comment
    key.Password = password
    succeeds(key, GENERATED[kind](key))
    return key


def saved(key, text, path):
    succeeds(key, key.SaveText(text, str(path)))
    return path


def public_line(text):
    return " ".join(text.split()[:2])


@pytest.fixture(scope="module")
def keys():
    """One key of each kind, made once: RSA and DSA are slow to make."""
    return {kind: generated(kind) for kind in GENERATED}


def test_new_object_holds_nothing():
    key = vantrel2.SshKey()
    assert (key.KeyType, key.IsPrivateKey, key.Comment, key.Password) == ("none", False, "", "")
    fails(key, key.GenFingerprint())
    fails(key, key.ToOpenSshPublicKey())
    key.Password = "pässword"
    assert key.Password == "pässword"


@pytest.mark.parametrize("kind", GENERATED)
def test_generated_keys_read_by_ssh_keygen(keys, kind, tmp_path):
    key = keys[kind]
    assert key.IsPrivateKey and key.Comment == "made here"
    # OpenSSH knows the EC label of other tools only.
    text = succeeds(key, key.ToOpenSshPrivateKey(0)).replace("ECDSA PRIVATE KEY", "EC PRIVATE KEY")
    path = saved(key, text, tmp_path / "id")
    assert os.stat(path).st_mode & 0o777 == 0o600
    ours = succeeds(key, key.ToOpenSshPublicKey())
    assert public_line(run("ssh-keygen", "-y", "-f", path).decode()) == public_line(ours)
    digest = run("ssh-keygen", "-l", "-E", "md5", "-f", path).decode().split()[1].removeprefix("MD5:")
    assert succeeds(key, key.GenFingerprint()).endswith(" " + digest)


def test_fingerprint_forms(keys):
    rsa = keys["rsa"].GenFingerprint()
    assert re.fullmatch(r"ssh-rsa 2048 ([0-9a-f]{2}:){15}[0-9a-f]{2}", rsa)
    assert re.fullmatch(r"ssh-ed25519  ([0-9a-f]{2}:){15}[0-9a-f]{2}", keys["ed25519"].GenFingerprint())
    assert keys["ecdsa256"].GenFingerprint().startswith("ecdsa-sha2-nistp256 256 ")


def test_rsa_exponent_is_always_65537(keys):
    key = serialization.load_pem_private_key(keys["rsa"].ToOpenSshPrivateKey(0).encode(), None)
    assert key.key_size == 2048 and key.private_numbers().public_numbers.e == 65537
    assert '"e": 3' not in keys["rsa"].LastErrorText


def test_dsa_group_size(keys):
    key = serialization.load_pem_private_key(keys["dsa"].ToOpenSshPrivateKey(0).encode(), None)
    assert key.parameters().parameter_numbers().q.bit_length() == 160


@pytest.mark.parametrize("kind", ["ed25519", "rsa", "ecdsa256"])
def test_encrypted_private_key_needs_its_password(keys, kind, tmp_path):
    key = keys[kind]
    key.Password = "right one"
    try:
        text = succeeds(key, key.ToOpenSshPrivateKey(1))
    finally:
        key.Password = ""
    if kind == "ed25519":
        assert "OPENSSH PRIVATE KEY" in text and "\r" not in text
    else:
        assert "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-128-CBC," in text and "\r\n\r\n" in text
    path = saved(key, text.replace("ECDSA PRIVATE KEY", "EC PRIVATE KEY"), tmp_path / "id")
    assert public_line(run("ssh-keygen", "-y", "-P", "right one", "-f", path).decode()) == public_line(key.ToOpenSshPublicKey())
    again = vantrel2.SshKey()
    again.Password = "wrong one"
    fails(again, again.FromOpenSshPrivateKey(text), "Check the password")
    again.Password = "right one"
    succeeds(again, again.FromOpenSshPrivateKey(text))
    assert again.ToOpenSshPublicKey().split()[:2] == key.ToOpenSshPublicKey().split()[:2]


@pytest.mark.parametrize("kind", KEYGEN_KINDS)
def test_reads_keys_of_ssh_keygen(kind, tmp_path):
    path = tmp_path / "id"
    path.write_bytes(key_file("user", kind).read_bytes())
    path.chmod(0o600)
    run("ssh-keygen", "-q", "-p", "-N", "pass phrase", "-f", path)
    key = vantrel2.SshKey()
    key.Password = "pass phrase"
    succeeds(key, key.FromOpenSshPrivateKey(path.read_text()))
    expected = Path(f"{key_file('user', kind)}.pub").read_text()
    assert public_line(key.ToOpenSshPublicKey()) == public_line(expected)

    public = vantrel2.SshKey()
    succeeds(public, public.FromOpenSshPublicKey(expected))
    assert public.Comment == expected.split()[2] and not public.IsPrivateKey


def test_private_key_from_a_file_name(keys, tmp_path):
    path = saved(keys["rsa"], keys["rsa"].ToOpenSshPrivateKey(0), tmp_path / "id_rsa")
    key = vantrel2.SshKey()
    succeeds(key, key.FromOpenSshPrivateKey(str(path)))
    assert key.KeyType == "rsa" and key.IsPrivateKey


def test_public_pem_is_refused_and_keeps_the_key(keys):
    key = generated("ed25519")
    pem = serialization.load_pem_private_key(keys["rsa"].ToOpenSshPrivateKey(0).encode(), None).public_key().public_bytes(
        serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode()
    fails(key, key.FromOpenSshPrivateKey(pem), "This is actually a public key and not a private key.")
    assert key.KeyType == "ed25519"


@pytest.mark.parametrize("kind", ["rsa", "ed25519", "ecdsa384"])
def test_rfc4716_both_ways(keys, kind, tmp_path):
    key = keys[kind]
    block = succeeds(key, key.ToRfc4716PublicKey())
    assert block.startswith('---- BEGIN SSH2 PUBLIC KEY ----\r\nComment: "made here"\r\n')
    path = tmp_path / "key.pub"
    path.write_text(block)
    assert public_line(run("ssh-keygen", "-i", "-f", path).decode()) == public_line(key.ToOpenSshPublicKey())

    path.write_text(key.ToOpenSshPublicKey())
    theirs = run("ssh-keygen", "-e", "-f", path).decode()
    loaded = vantrel2.SshKey()
    succeeds(loaded, loaded.FromRfc4716PublicKey(theirs))
    assert public_line(loaded.ToOpenSshPublicKey()) == public_line(key.ToOpenSshPublicKey())


def test_empty_comment_forms():
    key = generated("ed25519", comment="")
    assert key.ToOpenSshPublicKey().endswith(" ") and len(key.ToOpenSshPublicKey().split()) == 2
    assert 'Comment: ""\r\n' in key.ToRfc4716PublicKey()
    lines = key.ToRfc4716PublicKey().split("\r\n")
    loaded = vantrel2.SshKey()
    succeeds(loaded, loaded.FromRfc4716PublicKey("\r\n".join(line for line in lines if not line.startswith("Comment"))))
    assert loaded.Comment == "" and loaded.KeyType == "ed25519"


@pytest.mark.parametrize("kind", ["rsa", "ecdsa521", "ed25519"])
def test_xml_round_trip(keys, kind):
    key = keys[kind]
    loaded = vantrel2.SshKey()
    loaded.Comment = "kept"
    succeeds(loaded, loaded.FromXml(succeeds(key, key.ToXml())))
    assert loaded.IsPrivateKey and loaded.Comment == "kept"
    assert loaded.ToOpenSshPublicKey().split()[:2] == key.ToOpenSshPublicKey().split()[:2]
