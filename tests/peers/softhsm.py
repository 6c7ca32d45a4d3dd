"""SoftHSM2 tokens in a temporary folder, filled and read with `softhsm2-util` and `pkcs11-tool`.

A process that loads the module sees only the tokens that existed at its first C_Initialize (objects added later are
seen). So one folder serves the whole test process: `softhsm()` makes it once with a pool of tokens, and each test
takes one of its own. A token with other PINs is made on demand, and is seen by peers and fresh interpreters only.

    hsm = softhsm()
    token = hsm.new_token()
    token.put(pki.root().issue("Signer"), key_id="01")
    pkcs11 = vantrel2.Pkcs11()
    pkcs11.SharedLibPath = hsm.module
    pkcs11.OpenSession(token.slot, 1)
"""
import functools
import itertools
import os
import re
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

from cryptography.hazmat.primitives.serialization import Encoding, NoEncryption, PrivateFormat, PublicFormat

MODULE = "/usr/lib/softhsm/libsofthsm2.so"
# The proxy of p11-kit, which reaches every module that the system's configuration names, SoftHSM2 among them.
PROXY = "/usr/lib/x86_64-linux-gnu/libp11-kit.so.0"
SO_PIN = "so-secret-1234"
USER_PIN = "user-secret-5678"

POOL_SIZE = 48

_labels = itertools.count(1)


def run(*command, check=True):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{command[0]} failed: {done.stdout}{done.stderr}")
    return done.stdout + done.stderr


@dataclass
class Token:
    hsm: "SoftHsm"
    label: str
    slot: int
    so_pin: str = SO_PIN
    user_pin: str = USER_PIN

    def tool(self, *arguments, module=None, login=True, check=True):
        """Runs pkcs11-tool on this token, logged in as the user unless told otherwise."""
        command = ["pkcs11-tool", "--module", module or self.hsm.module, "--token-label", self.label]
        if login:
            command += ["--login", "--pin", self.user_pin]
        return run(*command, *arguments, check=check)

    def put_key(self, key, key_id, label=None):
        """Imports a private key (RSA or EC) with its public half."""
        path = self.hsm.scratch(".der")
        path.write_bytes(key.private_bytes(Encoding.DER, PrivateFormat.PKCS8, NoEncryption()))
        label = label or f"key-{key_id}"
        self.tool("--write-object", path, "--type", "privkey", "--id", key_id, "--label", label)
        public = self.hsm.scratch(".der")
        public.write_bytes(key.public_key().public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo))
        self.tool("--write-object", public, "--type", "pubkey", "--id", key_id, "--label", label)

    def put_cert(self, cert, key_id, label=None):
        path = self.hsm.scratch(".der")
        path.write_bytes(cert.public_bytes(Encoding.DER))
        self.tool("--write-object", path, "--type", "cert", "--id", key_id, "--label", label or f"cert-{key_id}")

    def put(self, identity, key_id="01", with_key=True):
        """A certificate of peers.pki, and its key unless told otherwise, under one ID."""
        if with_key:
            self.put_key(identity.key, key_id)
        self.put_cert(identity.cert, key_id)

    def objects(self):
        return self.tool("--list-objects")


class SoftHsm:
    def __init__(self, folder):
        self.folder = Path(folder)
        tokens = self.folder / "tokens"
        tokens.mkdir(parents=True, exist_ok=True)
        self.conf = self.folder / "softhsm2.conf"
        self.conf.write_text(f"directories.tokendir = {tokens}\nobjectstore.backend = file\nlog.level = ERROR\n")
        os.environ["SOFTHSM2_CONF"] = str(self.conf)
        self.module = MODULE
        self.proxy = PROXY
        self._scratch = itertools.count(1)
        self._pool = [self._make_token(SO_PIN, USER_PIN) for _ in range(POOL_SIZE)]

    def scratch(self, suffix):
        return self.folder / f"scratch-{next(self._scratch)}{suffix}"

    def new_token(self, so_pin=SO_PIN, user_pin=USER_PIN):
        """An initialised token of its own, with its user PIN set; from the pool when the PINs are the usual ones."""
        if (so_pin, user_pin) == (SO_PIN, USER_PIN) and self._pool:
            return self._pool.pop()
        return self._make_token(so_pin, user_pin)

    def _make_token(self, so_pin, user_pin):
        label = f"test-{os.getpid()}-{next(_labels)}"
        out = run("softhsm2-util", "--init-token", "--free", "--label", label, "--so-pin", so_pin, "--pin", user_pin)
        slot = int(re.search(r"slot (\d+)", out).group(1))
        return Token(self, label, slot, so_pin, user_pin)

    def slots(self):
        """The slot IDs that hold a token, as pkcs11-tool sees them."""
        out = run("pkcs11-tool", "--module", self.module, "--list-slots")
        return [int(found, 16) for found in re.findall(r"^Slot \d+ \(0x([0-9a-f]+)\)", out, re.MULTILINE)]


@functools.cache
def softhsm():
    """The one SoftHSM2 folder of this test process."""
    return SoftHsm(tempfile.mkdtemp(prefix="softhsm-"))
