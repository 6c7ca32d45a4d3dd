"""A process of its own for each smart-card search: the card reader service and SoftHSM2 read their settings once
per process, and the search finds the first token of the first module it tries."""
import json
import os
import re
from pathlib import Path

from cryptography.hazmat.primitives.serialization import Encoding, NoEncryption, PrivateFormat, PublicFormat

from peers.softhsm import MODULE
from support import run, run_python

TESTS = Path(__file__).parent.parent
SO_PIN = "card-so-0000"
USER_PIN = "card-user-1234"

PRELUDE = f"""
import json, sys
sys.path.insert(0, {str(TESTS)!r})
from peers.pcscd import reader_service
service = reader_service()
import vantrel2
"""


class LoneToken:
    """A SoftHSM2 folder with one token, which is the first that a search meets."""

    def __init__(self, folder):
        self.folder = Path(folder)
        (self.folder / "tokens").mkdir(parents=True)
        self.conf = self.folder / "softhsm2.conf"
        self.conf.write_text(f"directories.tokendir = {self.folder / 'tokens'}\nobjectstore.backend = file\n"
                             "log.level = ERROR\n")
        self.env = {**os.environ, "SOFTHSM2_CONF": str(self.conf)}
        out = run("softhsm2-util", "--init-token", "--free", "--label", "lone", "--so-pin", SO_PIN, "--pin", USER_PIN,
                  env=self.env).decode()
        self.slot = int(re.search(r"slot (\d+)", out).group(1))
        self._files = 0

    def _tool(self, *arguments):
        run("pkcs11-tool", "--module", MODULE, "--token-label", "lone", "--login", "--pin", USER_PIN, *arguments,
            env=self.env)

    def _file(self, data):
        self._files += 1
        path = self.folder / f"object-{self._files}.der"
        path.write_bytes(data)
        return path

    def put(self, identity, key_id="01", with_key=True):
        if with_key:
            key = identity.key
            self._tool("--write-object", self._file(key.private_bytes(Encoding.DER, PrivateFormat.PKCS8, NoEncryption())),
                       "--type", "privkey", "--id", key_id)
            self._tool("--write-object",
                       self._file(key.public_key().public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo)),
                       "--type", "pubkey", "--id", key_id)
        self._tool("--write-object", self._file(identity.cert.public_bytes(Encoding.DER)), "--type", "cert",
                   "--id", key_id)


def in_own_process(code, token=None, env=(), **values):
    """Runs the code after a prelude that starts a reader service; the code prints one JSON value, which is returned.
    Keyword arguments reach the code as variables."""
    assignments = "".join(f"{name} = {value!r}\n" for name, value in values.items())
    conf = str(token.conf) if token else "/nonexistent/softhsm2.conf"
    out = run_python("-c", PRELUDE + assignments + code, env={"SOFTHSM2_CONF": conf, **dict(env)})
    return json.loads(out.strip().splitlines()[-1])


CARD_MODULE = Path(os.environ.get("VANTREL_BUILD", "build/quick"), "tests", "test_card_module.so")


def register_card_module(atr, name="Vantrel Test Card"):
    """Registers the test card module for the ATR, as the machine's smart-card settings do."""
    calais = Path(os.environ["XDG_DATA_HOME"], "vantrel", "registry", "HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft",
                  "Cryptography", "Calais", "SmartCards")
    calais.mkdir(parents=True, exist_ok=True)
    (calais / f"{name}.key").write_text(f"ATR=hex:{atr.hex()}\nATRMask=hex:{'ff' * len(atr)}\n80000001={CARD_MODULE}\n")


def card_module_folder(folder, user_pin):
    """Where the test card module keeps its card."""
    for part in ("files", "keys", "pins"):
        (folder / part).mkdir(parents=True)
    (folder / "pins" / "1").write_text(user_pin)
    return folder
