import pytest

from peers.pcscd import reader_service


@pytest.fixture
def readers():
    """The private reader service, with a fresh card in each reader. Both cards are back when the test ends."""
    service = reader_service()
    for card in service.cards:
        card.reset()
        service.wait_for_state(card, present=True)
        service.power_off(card)
    yield service
    for card in service.cards:
        card.reset()
        service.wait_for_state(card, present=True)


@pytest.fixture
def card(readers):
    return readers.cards[0]


@pytest.fixture
def calais(tmp_path, monkeypatch):
    """Writes a card registration of the machine: calais(name, {"ATR": "hex:3B..", "ATRMask": "hex:FF..", ...})."""
    data = tmp_path / "calais-data"
    monkeypatch.setenv("XDG_DATA_HOME", str(data))
    folder = data / "vantrel" / "registry" / "HKEY_LOCAL_MACHINE" / "SOFTWARE" / "Microsoft" / "Cryptography" / "Calais"
    (folder / "SmartCards").mkdir(parents=True)

    def register(name, values):
        lines = [f"{key}={value}" for key, value in values.items()]
        (folder / "SmartCards" / f"{name}.key").write_text("\n".join(lines) + "\n")

    return register
