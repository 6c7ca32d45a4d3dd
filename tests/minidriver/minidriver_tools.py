"""What the minidriver tests share: the test card module, its registration and what it records."""
import os
from pathlib import Path

from peers.pcscd import DEFAULT_ATR

CARD_NAME = "Vantrel Test Card"
MODULE = Path(os.environ.get("VANTREL_BUILD", "build/quick"), "tests", "test_card_module.so")


def register_card(module=MODULE, atr=DEFAULT_ATR, name=CARD_NAME):
    """Registers the card module for the ATR, as the machine's smart-card settings do."""
    calais = Path(os.environ["XDG_DATA_HOME"], "vantrel", "registry", "HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft",
                  "Cryptography", "Calais", "SmartCards")
    calais.mkdir(parents=True, exist_ok=True)
    (calais / f"{name}.key").write_text(
        f"ATR=hex:{atr.hex()}\nATRMask=hex:{'ff' * len(atr)}\n80000001={module}\n"
        "Crypto Provider=Microsoft Base Smart Card Crypto Provider\n")


def calls(folder):
    """The calls that the card module noted."""
    path = folder / "calls"
    return path.read_text().splitlines() if path.exists() else []


def set_options(folder, *options):
    (folder / "options").write_text("".join(option + "\n" for option in options))
