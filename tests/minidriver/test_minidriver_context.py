"""ScMinidriver: finding the card's module, its context, its report, its PINs and its files."""
import json

import pytest
import vantrel2

from minidriver_tools import CARD_NAME, calls, register_card, set_options


def test_a_new_object_has_no_card():
    card = vantrel2.ScMinidriver()
    assert (card.CardName, card.Atr, card.MaxContainers) == ("", "", -1)
    assert (card.RsaPaddingScheme, card.RsaPaddingHash) == ("PSS", "SHA256")
    # A PIN result is an answer, not a success flag.
    assert card.ReadFile("", "x", vantrel2.BinData()) is False
    card.LastMethodSuccess = True
    assert card.PinAuthenticate("user", "1234") == -2
    assert card.LastMethodSuccess is True
    assert "Must first AcquireContext." in card.LastErrorText
    assert card.DeleteContext() is False
    assert "No context was acquired." in card.LastErrorText


def test_without_a_registration_the_context_fails_and_points_elsewhere(reader, card_folder, new_card):
    card = new_card()
    assert card.AcquireContext(reader.reader) is False
    assert (card.CardName, card.Atr) == ("", "")
    assert calls(card_folder) == []
    # The object stays usable.
    register_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText


def test_acquire_identifies_the_card_and_reads_its_space(minidriver, reader, card_folder):
    assert minidriver.CardName == CARD_NAME
    assert minidriver.Atr == reader.atr.hex().upper()
    assert minidriver.MaxContainers == 12
    assert calls(card_folder) == ["acquire version=7"]

    assert minidriver.AcquireContext(reader.reader) is False
    assert "A context is already established." in minidriver.LastErrorText
    assert minidriver.MaxContainers == 12

    assert minidriver.DeleteContext(), minidriver.LastErrorText
    assert (minidriver.CardName, minidriver.Atr, minidriver.MaxContainers) == ("", "", -1)
    assert minidriver.AcquireContext(reader.reader), minidriver.LastErrorText
    assert minidriver.CardName == CARD_NAME


@pytest.mark.parametrize("option, versions", [
    ("accept_version_5", [7, 6, 5]),
    ("request_version_6", [7, 6]),
])
def test_the_card_data_version_falls_back(reader, registered, option, versions, new_card):
    set_options(registered, option)
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    assert calls(registered) == [f"acquire version={version}" for version in versions]


def test_a_refused_context_keeps_the_reader_until_deleted(reader, registered, new_card):
    set_options(registered, "refuse")
    card = new_card()
    assert card.AcquireContext(reader.reader) is False
    assert "scardError" in card.LastErrorText
    assert card.ReadFile("", "x", vantrel2.BinData()) is False
    assert "Must first AcquireContext." in card.LastErrorText
    assert card.AcquireContext(reader.reader) is False
    assert "already established" in card.LastErrorText
    card.DeleteContext()
    set_options(registered)
    assert card.AcquireContext(reader.reader), card.LastErrorText


def test_an_empty_reader_has_no_card(reader, registered, new_card):
    reader.remove()
    card = new_card()
    assert card.AcquireContext(reader.reader) is False
    assert "No card is in the reader." in card.LastErrorText or "scardError" in card.LastErrorText \
        or "PcscErrorCode" in card.LastErrorText
    assert card.CardName == ""


def test_a_module_that_does_not_load_fails_cleanly(reader, card_folder, tmp_path, new_card):
    not_a_library = tmp_path / "broken.so"
    not_a_library.write_bytes(b"\x7fELF and nothing else")
    register_card(module=not_a_library)
    card = new_card()
    assert card.AcquireContext(reader.reader) is False
    assert "LoadLibraryW failed." in card.LastErrorText
    assert card.Atr == ""


def test_card_properties(minidriver):
    report = vantrel2.JsonObject()
    assert minidriver.GetCardProperties(report), minidriver.LastErrorText
    properties = json.loads(report.Emit())
    assert properties["guid"] == "03020100-0504-0706-0809-0a0b0c0d0e0f"
    assert properties["serial"] == "0aff"
    assert properties["cacheMode"] == "session"
    assert properties["pins"] == ["user", "admin", "role7"]
    assert properties["algorithms"] == ["RSA", "ECDSA_P256", "SHA256"]
    assert properties["paddingSchemes"] == ["block", "pkcs1", "pss"]
    assert properties["importSupport"] == ["plainText", "rsaKeyest"]
    assert properties["chainingModes"] == ["ChainingModeCBC"]
    assert (properties["bytesAvailable"], properties["containersAvailable"], properties["maxKeyContainers"]) == (4096, 10, 12)
    assert properties["keySizes"] == {"minimumBitlen": 1024, "defaultBitlen": 2048, "maximumBitlen": 4096,
                                      "incrementalBitlen": 1024}
    assert properties["pin"]["user"] == {
        "type": "regular", "purpose": "authentication", "changePermission": ["user"], "unblockPermission": ["admin"],
        "cachePolicy": "normal", "policyInfo": "00000010", "flags": "00000001", "acceptPlainTextPin": True,
        "generateSessionPin": False}
    # The administrator's cache policy is one the report does not know; the seventh PIN is a challenge.
    assert "cachePolicy" not in properties["pin"]["admin"]
    assert properties["pin"]["admin"]["purpose"] == "administrator"
    assert properties["pin"]["role7"]["type"] == "challenge/response"
    assert "acceptPlainTextPin" not in properties["pin"]["role7"]


@pytest.mark.parametrize("option, result, members", [
    ("properties_free_space_only", True, {"bytesAvailable", "containersAvailable", "maxKeyContainers"}),
    ("properties_fail_free_space", False, None),
])
def test_the_report_stands_on_the_free_space(reader, registered, option, result, members, new_card):
    set_options(registered, option)
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    report = vantrel2.JsonObject()
    assert card.GetCardProperties(report) is result
    properties = json.loads(report.Emit())
    if members:
        assert set(properties) == members
    else:
        assert "bytesAvailable" not in properties and properties["serial"] == "0aff"


@pytest.mark.parametrize("role, pin_id", [
    ("user", 1), ("1", 1), ("2", 1), ("9", 1), ("", 1), ("ADMIN", 2), ("admin2", 2), (" 5 ", 5), ("3", 3),
])
def test_pin_roles(minidriver, registered, role, pin_id):
    (registered / "pins" / str(pin_id)).write_text("2468")
    assert minidriver.PinAuthenticate(role, "2468") == 0, minidriver.LastErrorText
    assert calls(registered)[-1] == f"authenticate {pin_id}"


def test_wrong_pins_count_down_and_never_read_as_success(minidriver, registered):
    assert [minidriver.PinAuthenticate("user", "wrong") for _ in range(3)] == [2, 1, -1]
    assert "numAttemptsRemaining" in minidriver.LastErrorText
    assert minidriver.PinAuthenticate("user", "1234") == -1
    assert "PIN is already blocked" in minidriver.LastErrorText
    assert "wrong" not in minidriver.LastErrorText and "1234" not in minidriver.LastErrorText


def test_pins_as_hex_change_and_log_out(minidriver, registered):
    assert minidriver.PinAuthenticateHex("user", "31323334") == 0
    assert minidriver.PinChange("user", "1234", "9876") == 0
    assert (registered / "pins" / "1").read_text() == "9876"
    assert minidriver.PinChange("user", "1234", "1111") == 2
    assert minidriver.PinDeauthenticate("admin"), minidriver.LastErrorText
    assert calls(registered)[-1] == "deauthenticate 4"


def test_a_module_without_the_extended_login_gets_user_names(reader, registered, new_card):
    set_options(registered, "pin_only")
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    assert card.PinAuthenticate("admin", "87654321") == 0
    assert card.PinAuthenticate("3", "1234") == 0
    assert calls(registered)[-2:] == ["authenticate admin", "authenticate user"]


def test_files(minidriver, registered):
    data = vantrel2.BinData()
    data.AppendEncoded("00ff10", "hex")
    assert minidriver.WriteFile(" ", "notes", data), minidriver.LastErrorText
    assert calls(registered)[-3:] == ["write /notes", "create /notes size=3 access=1", "write /notes"]
    read = vantrel2.BinData()
    assert minidriver.ReadFile("", "notes", read), minidriver.LastErrorText
    assert read.GetEncoded("hex").lower() == "00ff10"
    assert "(root)" in minidriver.LastErrorText

    names = vantrel2.StringTable()
    assert minidriver.EnumFiles("", names)
    assert [names.StringAt(i) for i in range(names.Count)] == ["notes"]
    assert minidriver.CardDeleteFile("", "notes")
    assert minidriver.ReadFile("", "notes", read) is False
    assert "0x80100024" in minidriver.LastErrorText
    assert minidriver.EnumFiles("nowhere", names) is False
    assert names.Count == 0 and "scardError" in minidriver.LastErrorText


def test_absurd_lengths_from_the_module_fail(reader, registered, new_card):
    (registered / "files" / "_root").mkdir()
    (registered / "files" / "_root" / "small").write_bytes(b"abc")
    set_options(registered, "absurd_lengths")
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    assert card.ReadFile("", "small", vantrel2.BinData()) is False
    assert "longer than its buffer" in card.LastErrorText


PTEID_ATR = bytes.fromhex("3BFF9600008131FE4380318065B085040120120FFF829000D0")
IDPRIME_ATR = bytes.fromhex("3B7F96000080318065B0855956FB120FFE829000")


@pytest.mark.parametrize("atr, known_name, paths", [
    (PTEID_ATR, "PTeid (GemSafe) 4", ["pteidmdrv64.dll", "pteidmdrv32.dll", "pteidmdrv.dll"]),
    # The bytes that the mask leaves free differ from the pattern's.
    (IDPRIME_ATR, "IDPrime MD T=0", ["AxaltoCM.dll"]),
])
def test_known_cards_without_their_module_are_looked_up(reader, card_folder, new_card, atr, known_name, paths):
    reader.atr = atr
    register_card(atr=atr)
    card = new_card()
    assert card.AcquireContext(reader.reader), card.LastErrorText
    log = card.LastErrorText
    known = log[log.index("checkKnownAtrs"):log.index("--checkKnownAtrs")]
    assert f"cardName: {known_name}" in known
    assert [line.split("/")[-1] for line in known.splitlines() if "checkingDllPath" in line] == paths
    assert card.CardName == CARD_NAME
