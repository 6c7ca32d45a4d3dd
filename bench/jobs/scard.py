import ctypes

from harness import job
from peers.pcscd import reader_service
from support import succeeds
from vantrel2 import BinData, SCard

EXCHANGES = 500
# An APDU whose data the simulated card sends back.
ECHO = bytes.fromhex("80EE0000") + bytes([255]) + bytes(range(255)) + b"\x00"


class IoRequest(ctypes.Structure):
    _fields_ = [("protocol", ctypes.c_ulong), ("length", ctypes.c_ulong)]


class TheirClient:
    """The same calls through the service's client library directly."""

    def __init__(self, reader):
        self.library = ctypes.CDLL("libpcsclite.so.1")
        self.context, self.card, protocol = ctypes.c_long(), ctypes.c_long(), ctypes.c_ulong()
        assert self.library.SCardEstablishContext(0, None, None, ctypes.byref(self.context)) == 0
        assert self.library.SCardConnect(self.context, reader.encode(), 2, 2, ctypes.byref(self.card),
                                         ctypes.byref(protocol)) == 0
        self.header = IoRequest(2, ctypes.sizeof(IoRequest))
        self.response = ctypes.create_string_buffer(300)

    def transmit(self, apdu):
        length = ctypes.c_ulong(len(self.response))
        assert self.library.SCardTransmit(self.card, ctypes.byref(self.header), apdu, len(apdu), None, self.response,
                                          ctypes.byref(length)) == 0
        return self.response.raw[:length.value]

    def close(self):
        self.library.SCardDisconnect(self.card, 0)
        self.library.SCardReleaseContext(self.context)


@job("500 APDUs of 255 bytes there and back", peer="ctypes")
def apdus(folder):
    card = reader_service().cards[0]
    ours = SCard()
    succeeds(ours, ours.EstablishContext("user"))
    succeeds(ours, ours.Connect(card.reader, "shared", "T1"))
    ours.VerboseLogging = False
    apdu, response = BinData(), BinData()
    apdu.AppendBinary(memoryview(ECHO))
    theirs = TheirClient(card.reader)
    try:
        yield (lambda: [ours.Transmit("T1", apdu, response, 300) and response.GetBinary() for _ in range(EXCHANGES)][-1],
               lambda: [theirs.transmit(ECHO) for _ in range(EXCHANGES)][-1])
    finally:
        theirs.close()
        ours.Disconnect("leave")
