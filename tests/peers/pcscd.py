"""A private card reader service (pcscd) whose readers hold cards that the tests simulate.

pcscd keeps its socket under /run, so it runs in a mount namespace of its own with a temporary folder in that place;
the client library finds it through PCSCLITE_CSOCK_NAME, which it reads once per process. One service therefore
serves the whole test process: `reader_service()` starts it once, and `VirtualCard.reset()` gives each test a fresh
card.

    service = reader_service()
    card = service.cards[0]
    card.reset()
    scard = vantrel2.SCard()
    scard.EstablishContext("user")
    scard.Connect(card.reader, "shared", "T1")

The readers use the driver in tests/scard/reader_driver.c, which asks the card of each request over a Unix socket.
"""
import atexit
import ctypes
import functools
import os
import shutil
import socket
import socketserver
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

DRIVER_SOURCE = Path(__file__).parent.parent / "scard" / "reader_driver.c"
READER_NAMES = ("Vantrel Test Reader A", "Vantrel Test Reader B")

# Results of a reader driver.
SUCCESS = 0
ERROR_TAG = 600
COMMUNICATION_ERROR = 612
ICC_PRESENT = 615
ICC_NOT_PRESENT = 616
NO_SUCH_DEVICE = 617
INSUFFICIENT_BUFFER = 618
POWER_DOWN = 501

# Of the service's client interface.
STATE_PRESENT = 0x20
SHARE_DIRECT = 3
UNPOWER_CARD = 2

ATTR_VENDOR_NAME = 0x10100
ATTR_VENDOR_IFD_VERSION = 0x10102
ATTR_VENDOR_IFD_SERIAL_NO = 0x10103
ATTR_CHANNEL_ID = 0x20110
ATTR_MAX_CLK = 0x30122
ATTR_ATR_STRING = 0x90303
ATTR_DEVICE_SYSTEM_NAME = 0x7FFF0004

DEFAULT_ATR = bytes.fromhex("3B8F8001804F0CA000000306030001000000006A")
ECHO = 0xEE     # answers with the command's data
FILL = 0xB0     # answers with Le bytes (0 meaning 256, or 65536 in extended form)


def _apdu_data(apdu):
    """The command data of a short or extended APDU, and its Le (None when absent)."""
    body = apdu[4:]
    if not body:
        return b"", None
    if body[0] == 0 and len(body) >= 3:
        if len(body) == 3:
            return b"", int.from_bytes(body[1:3], "big") or 65536
        length = int.from_bytes(body[1:3], "big")
        rest = body[3 + length:]
        return body[3:3 + length], (int.from_bytes(rest[-2:], "big") or 65536) if rest else None
    if len(body) == 1:
        return b"", body[0] or 256
    length = body[0]
    rest = body[1 + length:]
    return body[1:1 + length], (rest[0] or 256) if rest else None


class VirtualCard:
    """The card in one reader, and the reader's own attributes. Tests change its fields and call reset() first."""

    def __init__(self, reader, socket_path):
        self.reader = reader
        self.socket_path = str(socket_path)
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.present = True
            self.vanished = False          # the reader is gone: every request fails
            self.hang_up_on_transmit = False
            self.atr = DEFAULT_ATR
            self.attributes = {
                ATTR_VENDOR_NAME: b"Vantrel Devices\0",
                ATTR_VENDOR_IFD_VERSION: struct.pack("<I", 0x01020304),
                ATTR_VENDOR_IFD_SERIAL_NO: bytes.fromhex("0a1b2c"),
                ATTR_CHANNEL_ID: struct.pack("<H", 0x20),
                ATTR_MAX_CLK: struct.pack("<Q", 0x123456789),
                ATTR_DEVICE_SYSTEM_NAME: b"usb:vantrel/test",
            }
            self.commands = []
            self.controls = []
            self.powers = []

    def remove(self):
        with self.lock:
            self.present = False

    def insert(self, atr=None):
        with self.lock:
            self.atr = atr or self.atr
            self.present = True

    def respond(self, apdu):
        """The answer of the card's one application."""
        instruction = apdu[1] if len(apdu) > 1 else None
        data, expected = _apdu_data(apdu) if len(apdu) >= 4 else (b"", None)
        if instruction == ECHO:
            return data + b"\x90\x00"
        if instruction == FILL:
            return bytes(i % 251 for i in range(expected or 0)) + b"\x90\x00"
        return b"\x6d\x00"

    def answer(self, operation, tag, data):
        """(result, bytes) for one request of the driver."""
        with self.lock:
            if self.vanished:
                return NO_SUCH_DEVICE, b""
            if operation == b"Q":
                return (ICC_PRESENT if self.present else ICC_NOT_PRESENT), b""
            if operation == b"G":
                if tag == ATTR_ATR_STRING and self.present:
                    return SUCCESS, self.atr
                return (SUCCESS, self.attributes[tag]) if tag in self.attributes else (ERROR_TAG, b"")
            if not self.present:
                return ICC_NOT_PRESENT, b""
            if operation == b"P":
                self.powers.append(tag)
                return SUCCESS, (b"" if tag == POWER_DOWN else self.atr)
            if operation == b"C":
                self.controls.append((tag, data))
                return SUCCESS, data[::-1]
            if operation == b"T":
                if self.hang_up_on_transmit:
                    return None, b""
                self.commands.append(data)
                return SUCCESS, self.respond(data)
        return ERROR_TAG, b""


def _serve(card):
    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            header = _receive(self.request, 9)
            if len(header) < 9:
                return
            operation, tag, length = header[:1], *struct.unpack(">II", header[1:])
            result, answer = card.answer(operation, tag, _receive(self.request, length))
            if result is not None:
                self.request.sendall(struct.pack(">II", result, len(answer)) + answer)

    server = socketserver.ThreadingUnixStreamServer(card.socket_path, Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def _receive(connection, count):
    data = bytearray()
    while len(data) < count and (more := connection.recv(count - len(data))):
        data += more
    return bytes(data)


# The client library reads the service's address once per process, at its first use, and that may come from a card
# module that some other test loads. So the address is fixed as the tests start, whether the service runs or not.
_FOLDER = Path(tempfile.mkdtemp(prefix="pcscd-"))
os.environ["PCSCLITE_CSOCK_NAME"] = str(_FOLDER / "run" / "pcscd" / "pcscd.comm")
# OpenSC, which the system's PKCS#11 configuration names, would take the simulated cards for tokens it cannot read, and
# tests of other modules would meet them. It too reads its settings once.
(_FOLDER / "opensc.conf").write_text('app default {\n    ignored_readers = "Vantrel Test Reader";\n}\n')
os.environ["OPENSC_CONF"] = str(_FOLDER / "opensc.conf")
atexit.register(shutil.rmtree, _FOLDER, True)


class ReaderService:
    def __init__(self, reader_names=READER_NAMES):
        self.folder = _FOLDER
        self.socket = self.folder / "run" / "pcscd" / "pcscd.comm"
        driver = self._build_driver()
        self.cards = [VirtualCard(f"{name} 00 00", self.folder / f"card{index}.sock")
                      for index, name in enumerate(reader_names)]
        self.servers = [_serve(card) for card in self.cards]
        self._configure(driver)
        self.process = self._start()

    def _build_driver(self):
        driver = self.folder / "reader_driver.so"
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", driver, DRIVER_SOURCE], check=True)
        return driver

    def _configure(self, driver):
        conf = self.folder / "conf"
        conf.mkdir()
        for index, card in enumerate(self.cards):
            name = card.reader.removesuffix(" 00 00")
            # A copy of the driver for each reader: the service gives the readers of one driver the same number.
            copy = shutil.copy(driver, self.folder / f"reader_driver{index}.so")
            (conf / f"reader{index}").write_text(
                f'FRIENDLYNAME "{name}"\nDEVICENAME {card.socket_path}\nLIBPATH {copy}\n')
        (self.folder / "run").mkdir()

    def _start(self):
        # pcscd places its socket under /run: give it a /run of its own.
        inner = f"mount --bind {self.folder / 'run'} /run && exec pcscd --foreground {os.environ.get('PCSCD_LOG_LEVEL', '--error')} -c {self.folder / 'conf'}"
        command = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            command.append("--map-root-user")
        log = open(self.folder / "pcscd.log", "wb")
        process = subprocess.Popen([*command, "sh", "-c", inner], stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not self._ready():
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                raise AssertionError("pcscd did not start: " + (self.folder / "pcscd.log").read_text())
            time.sleep(0.05)
        atexit.register(self.stop)
        return process

    def _ready(self):
        if not self.socket.exists():
            return False
        with socket.socket(socket.AF_UNIX) as probe:
            return probe.connect_ex(str(self.socket)) == 0

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        for server in self.servers:
            server.shutdown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def wait_for_state(self, card, present, timeout=10):
        """Waits until the service has seen a card inserted or removed (it polls the driver)."""
        with _Client() as client:
            state = _ReaderState(card.reader.encode())
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                client.library.SCardGetStatusChange(client.context, 0, ctypes.byref(state), 1)
                if bool(state.eventState & STATE_PRESENT) == present:
                    return
                time.sleep(0.05)
            raise AssertionError(f"the service did not see the card {'inserted' if present else 'removed'}")

    def power_off(self, card):
        """Ends what earlier connections negotiated with the card: the next one powers it up afresh."""
        with _Client() as client:
            handle, protocol = ctypes.c_long(), ctypes.c_ulong()
            if client.library.SCardConnect(client.context, card.reader.encode(), SHARE_DIRECT, 0,
                                           ctypes.byref(handle), ctypes.byref(protocol)) == 0:
                client.library.SCardDisconnect(handle, UNPOWER_CARD)


class _ReaderState(ctypes.Structure):
    _fields_ = [("reader", ctypes.c_char_p), ("userData", ctypes.c_void_p), ("currentState", ctypes.c_ulong),
                ("eventState", ctypes.c_ulong), ("atrLength", ctypes.c_ulong), ("atr", ctypes.c_ubyte * 33)]


class _Client:
    """A context of the service's own client library, for what the tests arrange."""

    def __enter__(self):
        self.library = ctypes.CDLL("libpcsclite.so.1")
        self.context = ctypes.c_long()
        if self.library.SCardEstablishContext(0, None, None, ctypes.byref(self.context)) != 0:
            raise AssertionError("no context of the reader service")
        return self

    def __exit__(self, *exception):
        self.library.SCardReleaseContext(self.context)


@functools.cache
def reader_service():
    return ReaderService()
