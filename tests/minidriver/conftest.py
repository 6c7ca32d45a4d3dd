import pytest
import vantrel2

from minidriver_tools import MODULE, register_card
from peers.pcscd import reader_service


@pytest.fixture
def reader():
    """A reader of the private reader service, with a fresh card in it."""
    service = reader_service()
    card = service.cards[1]
    card.reset()
    service.wait_for_state(card, present=True)
    service.power_off(card)
    yield card
    card.reset()
    service.wait_for_state(card, present=True)


@pytest.fixture
def card_folder(tmp_path, monkeypatch):
    """Where the test card module keeps the card: its files, keys, PINs, options and the calls it saw."""
    folder = tmp_path / "card"
    for part in ("files", "keys", "pins"):
        (folder / part).mkdir(parents=True)
    (folder / "pins" / "1").write_text("1234")
    (folder / "pins" / "2").write_text("87654321")
    (folder / "pins" / "3").write_text("5555")
    monkeypatch.setenv("TEST_CARD_FOLDER", str(folder))
    return folder


@pytest.fixture
def registered(card_folder):
    assert MODULE.exists(), f"the test card module was not built: {MODULE}"
    register_card()
    return card_folder


@pytest.fixture
def new_card():
    """Makes ScMinidriver objects whose contexts are deleted when the test ends. The reader service's cards live in
    this process, so a context must not be left to a destructor, which runs while Python is locked."""
    made = []

    def make():
        made.append(vantrel2.ScMinidriver())
        return made[-1]

    yield make
    for card in made:
        card.DeleteContext()


@pytest.fixture
def minidriver(reader, registered, new_card):
    """An ScMinidriver with the test card's context acquired."""
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    return card

