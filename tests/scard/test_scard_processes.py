"""What holds once for a process: loading the service's library, and the service it reaches."""
import pytest

from support import run_python

LOAD_FAILURE = """
import vantrel2
first = vantrel2.SCard()
first.PcscLibPath = "  /nonexistent/libpcsc.so.9\\n"
print(first.PcscLibPath)
print(first.EstablishContext("user"), first.VerboseLogging)
print("Failed to load winscard.dll" in first.LastErrorText, "Failed to load SCard PCSC DLL/shared lib." in first.LastErrorText)
second = vantrel2.SCard()
print(second.EstablishContext("user"))
print("Failed to load winscard.dll" in second.LastErrorText, "Failed to load SCard PCSC DLL/shared lib." in second.LastErrorText)
"""


def test_a_failed_load_is_not_retried():
    lines = run_python("-c", LOAD_FAILURE).split()
    assert lines == ["/nonexistent/libpcsc.so.9", "False", "True", "True", "True", "False", "False", "True"]


NO_READERS = """
import sys, json
sys.path.insert(0, sys.argv[1])
from peers.pcscd import ReaderService
ReaderService(reader_names=())
import vantrel2
scard = vantrel2.SCard()
scard.PcscLibPath = "libpcsclite.so.1"
print(scard.EstablishContext("user"))
table = vantrel2.StringTable()
table.Append("stale")
print(scard.ListReaders(table), table.Count, scard.ScardError)
print("Cannot find a smart card reader. (SCARD_E_NO_READERS_AVAILABLE)" in scard.LastErrorText)
report = vantrel2.JsonObject()
print(scard.FindSmartcards(report), report.Emit(), scard.ScardError)
print("Cannot find a smart card reader. (SCARD_E_NO_READERS_AVAILABLE)" in scard.LastErrorText)
"""


def test_a_service_without_readers():
    import pathlib
    tests = pathlib.Path(__file__).parent.parent
    lines = run_python("-c", NO_READERS, str(tests)).split()
    assert lines == ["True", "False", "0", "SCARD_E_NO_READERS_AVAILABLE", "True",
                     "False", "{}", "SCARD_E_NO_READERS_AVAILABLE", "True"]


VANISHED = """
import sys, json, time
sys.path.insert(0, sys.argv[1])
from peers.pcscd import reader_service
service = reader_service()
card = service.cards[0]
import vantrel2
scard = vantrel2.SCard()
assert scard.EstablishContext("user") and scard.Connect(card.reader, "shared", "T1")
card.vanished = True
response = vantrel2.BinData()
sent = scard.TransmitHex("T1", "80EE000001AA", response, 10)
log = scard.LastErrorText
time.sleep(1)
report = vantrel2.JsonObject()
found = vantrel2.SCard().FindSmartcards(report)
print(json.dumps({"sent": sent, "error": scard.ScardError, "log": log, "found": found, "report": json.loads(report.Emit()),
                  "disconnected": scard.Disconnect("leave")}))
"""


def test_a_reader_that_vanishes():
    # The service gives up on such a reader, so this runs in a process with a service of its own.
    import json
    import pathlib
    result = json.loads(run_python("-c", VANISHED, str(pathlib.Path(__file__).parent.parent)))
    assert not result["sent"] and result["error"] == "SCARD_E_READER_UNAVAILABLE"
    assert "The reader has been removed(SCARD_E_READER_UNAVAILABLE)" in result["log"]
    assert result["found"]
    states = {reader["name"]: reader["state"] for reader in result["report"]["reader"]}
    assert states["Vantrel Test Reader A 00 00"] == "unavailable"
    assert states["Vantrel Test Reader B 00 00"] == "present"
    assert result["disconnected"]


NOT_THE_SERVICE = """
import vantrel2
scard = vantrel2.SCard()
scard.PcscLibPath = "libc.so.6"
print(scard.EstablishContext("user"), repr(scard.ScardError))
print("Function not found in winscard.dll" in scard.LastErrorText, "functionName: SCardEstablishContext" in scard.LastErrorText)
"""


def test_a_library_without_the_functions():
    assert run_python("-c", NOT_THE_SERVICE).split() == ["False", "''", "True", "True"]
