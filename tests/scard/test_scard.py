"""SCard against a private pcscd whose readers hold simulated cards."""
import ctypes
import os
import json
import threading
import time

import pytest
import vantrel2

from peers import pcscd


def strings(table):
    return [table.StringAt(i) for i in range(table.Count)]


@pytest.fixture
def scard(readers):
    scard = vantrel2.SCard()
    assert scard.EstablishContext("user"), scard.LastErrorText
    yield scard
    scard.Disconnect("leave")
    scard.ReleaseContext()


@pytest.fixture
def connected(scard, card):
    assert scard.Connect(card.reader, "shared", "T1"), scard.LastErrorText
    return scard


class OtherApplication:
    """A second client of the service, through its library directly."""

    def __init__(self):
        self.library = ctypes.CDLL("libpcsclite.so.1")
        self.context = ctypes.c_long()
        self.card = ctypes.c_long()
        assert self.library.SCardEstablishContext(0, None, None, ctypes.byref(self.context)) == 0

    def connect_exclusive(self, reader):
        protocol = ctypes.c_ulong()
        result = self.library.SCardConnect(self.context, reader.encode(), 1, 3, ctypes.byref(self.card),
                                           ctypes.byref(protocol))
        assert result == 0, hex(result & 0xFFFFFFFF)

    def close(self):
        if self.card.value:
            self.library.SCardDisconnect(self.card, 0)
        self.library.SCardReleaseContext(self.context)


@pytest.fixture
def other_application(readers):
    other = OtherApplication()
    yield other
    other.close()


def test_context_lifecycle(readers):
    assert vantrel2.SCard().EstablishContext("user")
    scard = vantrel2.SCard()
    assert not scard.ReleaseContext()
    assert "Context not yet established." in scard.LastErrorText
    assert scard.ScardError == ""

    assert scard.EstablishContext("  SYSTEM ")
    assert scard.VerboseLogging
    assert scard.ScardError == "SCARD_S_SUCCESS"
    assert not scard.EstablishContext("user")
    assert "Context already established.  Must call ReleaseContext before etablishing a new context." in scard.LastErrorText
    assert scard.ReleaseContext()
    assert scard.EstablishContext("user")
    assert scard.Context == ""
    assert scard.ReleaseContext()


def test_lists_readers_and_groups(scard, readers):
    table = vantrel2.StringTable()
    table.Append("stale")
    assert scard.ListReaders(table)
    assert sorted(strings(table)) == sorted(card.reader for card in readers.cards)
    groups = vantrel2.StringTable()
    assert scard.ListReaderGroups(groups)
    assert strings(groups) and all(strings(groups))


def test_connect_reads_the_status(scard, card):
    assert scard.Connect(card.reader, "shared", "t1")
    assert (scard.ConnectedReader, scard.ActiveProtocol) == (card.reader, "T1")
    assert scard.CardAtr == pcscd.DEFAULT_ATR.hex().upper()
    assert scard.ReaderStatus == "specific"
    assert scard.CheckStatus()

    assert not scard.Connect(card.reader, "shared", "T1")
    assert "Already connected to a card.  Must first disconnect." in scard.LastErrorText
    assert scard.ConnectedReader == card.reader

    assert scard.Disconnect("leave")
    assert (scard.ConnectedReader, scard.ActiveProtocol, scard.CardAtr, scard.ReaderStatus) == ("", "", "", "")
    assert not scard.Disconnect("leave")
    assert "Not yet connected to a smart card reader." in scard.LastErrorText
    assert not scard.CheckStatus()


def test_releasing_the_context_ends_the_connection(connected, card):
    assert connected.ReleaseContext()
    assert connected.ConnectedReader == ""
    assert connected.EstablishContext("user")
    assert connected.Connect(card.reader, "shared", "T1"), connected.LastErrorText


def test_unknown_reader_falls_back_to_the_first(scard):
    table = vantrel2.StringTable()
    assert scard.ListReaders(table)
    assert scard.Connect("No Such Reader", "shared", "T1"), scard.LastErrorText
    assert scard.ConnectedReader == table.StringAt(0)
    assert "There is no smartcard reader or USB token named No Such Reader connected to this system." in scard.LastErrorText


# An ATR that offers T=0 alone.
T0_ONLY_ATR = bytes.fromhex("3B021450")


@pytest.mark.parametrize("protocol, active", [("T0", "T0"), ("t1", None), (" T1", "T0"), ("anything", "T0")])
def test_preferred_protocols(scard, readers, card, protocol, active):
    card.remove()
    readers.wait_for_state(card, present=False)
    card.insert(T0_ONLY_ATR)
    readers.wait_for_state(card, present=True)
    assert scard.Connect(card.reader, "shared", protocol) == (active is not None), scard.LastErrorText
    assert scard.ActiveProtocol == (active or "")
    if not active:
        assert scard.ScardError == "SCARD_E_PROTO_MISMATCH"
        return
    # Without a send protocol the T=0 header goes.
    response = vantrel2.BinData()
    assert scard.TransmitHex("", "80EE000001AA", response, 10), scard.LastErrorText
    assert not scard.TransmitHex("T1", "80EE000001AA", response, 10)


def test_no_protocol_needs_direct_sharing(scard, card):
    assert not scard.Connect(card.reader, "shared", "0")
    assert scard.ScardError != "SCARD_S_SUCCESS"
    assert scard.Connect(card.reader, "direct", "0"), scard.LastErrorText


def test_reconnect_action_is_a_substring_but_disconnect_a_whole_word(connected, card):
    card.powers.clear()
    assert connected.Reconnect(" SHARED ", "t1", "please reset the card"), connected.LastErrorText
    assert card.powers == [502]
    assert connected.ActiveProtocol == "T1"
    card.powers.clear()
    assert connected.Disconnect("please reset the card")
    assert card.powers == []
    assert not connected.Reconnect("shared", "t1", "leave")
    assert "Not yet connected to a card." in connected.LastErrorText


def test_transmit(connected, card):
    response = vantrel2.BinData()
    assert connected.TransmitHex("T1", "80EE0000030A0B0C", response, 258)
    assert response.GetEncoded("hex").upper() == "0A0B0C9000"
    assert "Success." in connected.LastErrorText

    apdu = vantrel2.BinData()
    apdu.AppendEncoded("80A40400", "hex")
    assert connected.Transmit("t1", apdu, apdu, 258)
    assert apdu.GetEncoded("hex") == "6D00"
    assert card.commands[-1] == bytes.fromhex("80A40400")


def test_long_apdus(connected, card):
    data = bytes(range(256)) * 12
    apdu = vantrel2.BinData()
    apdu.AppendBinary(memoryview(b"\x80\xEE\x00\x00\x00" + len(data).to_bytes(2, "big") + data + b"\x00\x00"))
    response = vantrel2.BinData()
    assert connected.Transmit("T1", apdu, response, 70000), connected.LastErrorText
    assert response.GetBinary() == data + b"\x90\x00"

    assert connected.TransmitHex("T1", "80B00000000000", response, 65538), connected.LastErrorText
    assert response.NumBytes == 65538
    assert response.GetBinary()[:300] == bytes(i % 251 for i in range(300))


@pytest.mark.parametrize("apdu, max_len, error", [
    ("", 100, "Input APDU is empty."),
    ("80EE0000", 0, "Invalid max recv len."),
    ("80EE0000", -5, "Invalid max recv len."),
])
def test_transmit_refuses_bad_arguments(connected, apdu, max_len, error):
    response = vantrel2.BinData()
    response.AppendEncoded("FFFF", "hex")
    assert not connected.TransmitHex("T1", apdu, response, max_len)
    assert error in connected.LastErrorText
    assert response.NumBytes == 0
    assert connected.ScardError == ""


def test_short_receive_buffer(connected):
    response = vantrel2.BinData()
    assert not connected.TransmitHex("T1", "80B0000010", response, 8)
    assert connected.ScardError == "SCARD_E_INSUFFICIENT_BUFFER"
    assert "cbRecvLength was not large enough" in connected.LastErrorText
    assert response.NumBytes == 0


def test_send_control(connected, card):
    received = vantrel2.BinData()
    assert connected.SendControlHex(0x42000001, "010203", received), connected.LastErrorText
    assert received.GetEncoded("hex") == "030201"
    assert card.controls[-1] == (0x42000001, b"\x01\x02\x03")
    assert connected.SendControl(7, vantrel2.BinData(), received)
    assert received.NumBytes == 0


def test_operations_that_need_a_connection(scard):
    data = vantrel2.BinData()
    for call in (lambda: scard.TransmitHex("T1", "00", data, 10), lambda: scard.SendControlHex(1, "00", data),
                 lambda: scard.GetAttrib("VENDOR_NAME", data), scard.BeginTransaction,
                 lambda: scard.EndTransaction("leave"), scard.CheckStatus):
        assert scard.ListReaders(vantrel2.StringTable()) and scard.ScardError == "SCARD_S_SUCCESS"
        assert not call()
        assert "Not yet connected to a smart card reader." in scard.LastErrorText
        # No call reached the service, so no result of an earlier one is left to mislead.
        assert scard.ScardError == ""


def test_attributes(connected, card):
    data = vantrel2.BinData()
    assert connected.GetAttrib("SCARD_ATTR_ATR_STRING", data)
    assert data.GetBinary() == card.atr
    assert connected.GetAttribStr("scard_attr_vendor_name") == "Vantrel Devices"
    assert connected.LastMethodSuccess
    assert connected.GetAttribStr("DEVICE_SYSTEM_NAME") == "usb:vantrel/test"
    assert connected.GetAttribUint("VENDOR_IFD_VERSION") == 0x01020304
    assert connected.GetAttribUint("CHANNEL_ID") == 0x20
    assert connected.LastMethodSuccess


@pytest.mark.parametrize("name, error", [
    ("ATR", "Unrecognized attribute name"),
    ("VENDOR_IFD_SERIAL_NO", "Response size is not an expected integer size."),
    ("MAX_CLK", "64-bit integer too large for 32-bit unsigned return value."),
    ("CURRENT_CLK", "PcscErrorCode"),
])
def test_attributes_that_are_no_number(connected, name, error):
    assert connected.GetAttribUint(name) == 0xFFFFFFFF
    assert not connected.LastMethodSuccess
    assert error in connected.LastErrorText
    if name == "VENDOR_IFD_SERIAL_NO":
        assert "responseSize: 3" in connected.LastErrorText


def test_unsupported_attribute(connected):
    assert connected.GetAttribStr("CURRENT_CLK") == ""
    assert not connected.LastMethodSuccess
    assert connected.ScardError.startswith("SCARD_")
    assert connected.ScardError != "SCARD_S_SUCCESS"


def test_sharing(scard, card, other_application):
    assert scard.Connect(card.reader, "exclusive", "T1")
    second = vantrel2.SCard()
    assert second.EstablishContext("user")
    assert not second.Connect(card.reader, "shared", "T1")
    assert second.ScardError == "SCARD_E_SHARING_VIOLATION"
    assert scard.Disconnect("leave")
    assert second.Connect(card.reader, "shared", "T1"), second.LastErrorText
    assert second.BeginTransaction()
    assert second.EndTransaction("leave")
    assert second.Disconnect("leave")
    assert second.ReleaseContext()


def test_exclusive_card_is_not_connected_by_the_report(scard, card, other_application):
    other_application.connect_exclusive(card.reader)
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report), scard.LastErrorText
    reader = reader_report(report, card.reader)
    assert "exclusive" in reader["state"]
    assert set(reader) == {"name", "state"}


def reader_report(report, name):
    readers = json.loads(report.Emit())["reader"]
    return next(reader for reader in readers if reader["name"] == name)


def test_status_change_time_out(scard, card):
    names = vantrel2.StringTable()
    names.Append(card.reader)
    report = vantrel2.JsonObject()
    report.UpdateString("stale", "x")
    assert not scard.GetStatusChange(300, names, report)
    assert scard.ScardError == "SCARD_E_TIMEOUT"
    assert report.Emit() == "{}"
    assert not scard.GetStatusChange(100, vantrel2.StringTable(), report)
    assert "Input string table of reader names is empty." in scard.LastErrorText


def test_status_change_reports_a_removal(scard, readers, card):
    names = vantrel2.StringTable()
    for reader in readers.cards:
        names.Append(reader.reader)
    threading.Timer(0.5, card.remove).start()
    report = vantrel2.JsonObject()
    assert scard.GetStatusChange(10000, names, report), scard.LastErrorText
    result = json.loads(report.Emit())
    assert result["numChanged"] == 1
    removed, other = result["reader"]
    assert (removed["name"], removed["changed"], removed["state"]) == (card.reader, True, "empty")
    assert "atr" not in removed
    assert (other["changed"], other["state"], other["atr"]) == (False, "present", pcscd.DEFAULT_ATR.hex().upper())


def test_status_change_cancel(scard, card):
    assert not scard.GetStatusChangeCancel()
    names = vantrel2.StringTable()
    names.Append(card.reader)
    cancelled = []

    def cancel():
        time.sleep(0.5)
        cancelled.append(scard.GetStatusChangeCancel())

    canceller = threading.Thread(target=cancel)
    canceller.start()
    report = vantrel2.JsonObject()
    assert not scard.GetStatusChange(0, names, report)
    canceller.join()
    assert cancelled == [True]
    assert scard.ScardError == "SCARD_E_CANCELLED"
    assert "The action was cancelled by an SCardCancel request. (SCARD_E_CANCELLED)" in scard.LastErrorText
    assert not scard.GetStatusChangeCancel()


def test_card_removal_during_a_connection(connected, readers, card):
    card.remove()
    readers.wait_for_state(card, present=False)
    response = vantrel2.BinData()
    assert not connected.TransmitHex("T1", "80EE0000", response, 10)
    assert connected.ScardError == "SCARD_W_REMOVED_CARD"
    assert "The smart card has been removed, so that further communication is not possible" in connected.LastErrorText
    assert connected.Disconnect("leave")

    assert not connected.Connect(card.reader, "shared", "T1")
    assert connected.ScardError == "SCARD_E_NO_SMARTCARD"
    card.insert()
    readers.wait_for_state(card, present=True)
    assert connected.Connect(card.reader, "shared", "T1"), connected.LastErrorText


def test_reader_that_vanishes_mid_call(connected, card):
    card.hang_up_on_transmit = True
    response = vantrel2.BinData()
    assert not connected.TransmitHex("T1", "80EE0000", response, 10)
    assert connected.ScardError not in ("", "SCARD_S_SUCCESS")
    assert "PcscErrorCode" in connected.LastErrorText
    assert response.NumBytes == 0
    card.hang_up_on_transmit = False
    assert connected.TransmitHex("T1", "80EE000001AA", response, 10)


def test_find_smartcards(readers, card):
    readers.cards[1].remove()
    readers.wait_for_state(readers.cards[1], present=False)
    scard = vantrel2.SCard()
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report), scard.LastErrorText
    assert reader_report(report, card.reader) == {
        "name": card.reader,
        "state": "present",
        "vendorName": "Vantrel Devices",
        "serialNumber": "0A1B2C",
        "systemName": "usb:vantrel/test",
        "card": {"atr": pcscd.DEFAULT_ATR.hex().upper()},
    }
    assert reader_report(report, readers.cards[1].reader) == {"name": readers.cards[1].reader, "state": "empty"}
    # The run left a context behind.
    assert scard.ListReaders(vantrel2.StringTable())
    assert scard.ConnectedReader == ""


def test_find_smartcards_without_serial_number(scard, card):
    del card.attributes[pcscd.ATTR_VENDOR_IFD_SERIAL_NO]
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report)
    reader = reader_report(report, card.reader)
    assert "serialNumber" not in reader and reader["vendorName"] == "Vantrel Devices"


def test_find_smartcards_with_registered_cards(scard, card, calais):
    atr = card.atr
    mask = bytearray(b"\xff" * len(atr))
    mask[3] = mask[7] = 0
    registered = bytearray(atr)
    registered[3] ^= 0x55
    registered[7] ^= 0xAA
    grouped = " ".join(bytes(registered[i:i + 2]).hex().upper() for i in range(0, len(registered), 2))
    calais("A Shorter Mask", {"ATR": "hex:" + atr.hex(), "ATRMask": "hex:" + mask[:-1].hex(), "80000001": "wrong.dll"})
    calais("Vantrel Token", {"ATR": grouped, "ATRMask": "hex:" + mask.hex(), "80000001": " vantrel-md.dll ",
                             "Crypto Provider": "Vantrel CSP", "Smart Card Key Storage Provider": "Vantrel KSP"})
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report)
    assert reader_report(report, card.reader)["card"]["windows"] == {
        "miniDriver": "vantrel-md.dll", "cryptoProvider": "Vantrel CSP", "keyStorageProvider": "Vantrel KSP"}


def test_unregistered_card_gets_the_generic_registration(scard, card, calais):
    calais("Other Card", {"ATR": "hex:3B00", "ATRMask": "hex:FFFF"})
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report)
    assert reader_report(report, card.reader)["card"]["windows"] == {
        "miniDriver": "msclmd.dll",
        "cryptoProvider": "Microsoft Base Smart Card Crypto Provider",
        "keyStorageProvider": "Microsoft Smart Card Key Storage Provider",
    }


def test_find_smartcards_names_the_drivers_of_known_cards(scard, readers, card):
    card.remove()
    readers.wait_for_state(card, present=False)
    card.insert(bytes.fromhex("3BFF1800FF8131FE55006B0209030301010144534410318090"))
    readers.wait_for_state(card, present=True)
    report = vantrel2.JsonObject()
    assert scard.FindSmartcards(report)
    drivers = reader_report(report, card.reader)["card"]["pkcs11_driver"]
    assert drivers["possible"]
    existing = [path for path in drivers["possible"] if os.path.isfile(path)]
    assert drivers.get("exists", []) == existing
