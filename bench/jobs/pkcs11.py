import ctypes
import hashlib

from cryptography.hazmat.primitives.asymmetric import rsa
from harness import job
from peers import pki
from peers.softhsm import softhsm
from support import succeeds
from vantrel2 import Cert, Pkcs11, Rsa

DATA = b"one signature on the token"
SHA256_DIGEST_INFO = bytes.fromhex("3031300d060960864801650304020105000420")

# The order of the module's function table, as the standard gives it.
FUNCTIONS = """Initialize Finalize GetInfo GetFunctionList GetSlotList GetSlotInfo GetTokenInfo GetMechanismList
GetMechanismInfo InitToken InitPIN SetPIN OpenSession CloseSession CloseAllSessions GetSessionInfo GetOperationState
SetOperationState Login Logout CreateObject CopyObject DestroyObject GetObjectSize GetAttributeValue SetAttributeValue
FindObjectsInit FindObjects FindObjectsFinal EncryptInit Encrypt EncryptUpdate EncryptFinal DecryptInit Decrypt
DecryptUpdate DecryptFinal DigestInit Digest DigestUpdate DigestKey DigestFinal SignInit Sign""".split()

ULONG = ctypes.c_ulong


class Attribute(ctypes.Structure):
    _fields_ = [("type", ULONG), ("value", ctypes.c_void_p), ("length", ULONG)]


class Mechanism(ctypes.Structure):
    _fields_ = [("type", ULONG), ("parameter", ctypes.c_void_p), ("length", ULONG)]


class Table(ctypes.Structure):
    _fields_ = [("version", ctypes.c_ubyte * 2)] + [(name, ctypes.c_void_p) for name in FUNCTIONS]


class Token:
    """The same module driven through ctypes: a logged-in session and the RSA key's handle."""

    def __init__(self, path, slot, pin):
        library = ctypes.CDLL(path)
        table = ctypes.POINTER(Table)()
        library.C_GetFunctionList(ctypes.byref(table))
        self.table = table.contents
        self.call("Initialize", None)
        self.session = ULONG()
        self.call("OpenSession", ULONG(slot), ULONG(6), None, None, ctypes.byref(self.session))
        encoded = pin.encode()
        self.call("Login", self.session, ULONG(1), encoded, ULONG(len(encoded)))
        key_class, key_type = ULONG(3), ULONG(0)
        wanted = (Attribute * 2)(Attribute(0, ctypes.addressof(key_class), 8),
                                 Attribute(0x100, ctypes.addressof(key_type), 8))
        self.call("FindObjectsInit", self.session, wanted, ULONG(2))
        self.key, count = ULONG(), ULONG()
        self.call("FindObjects", self.session, ctypes.byref(self.key), ULONG(1), ctypes.byref(count))
        self.call("FindObjectsFinal", self.session)
        self.mechanism = Mechanism(1, None, 0)
        self.signature = ctypes.create_string_buffer(512)

    def call(self, name, *arguments):
        # A handle or a number is an unsigned long; anything else is passed as a pointer.
        kinds = [ULONG if isinstance(argument, ULONG) else ctypes.c_void_p for argument in arguments]
        function = ctypes.CFUNCTYPE(ULONG, *kinds)(getattr(self.table, name))
        passed = [argument if isinstance(argument, ULONG) or argument is None else ctypes.cast(argument, ctypes.c_void_p)
                  for argument in arguments]
        result = function(*passed)
        if result not in (0, 0x100, 0x191):
            raise RuntimeError(f"C_{name} gave {result:#x}")

    def sign(self, data):
        block = SHA256_DIGEST_INFO + hashlib.sha256(data).digest()
        length = ULONG(len(self.signature))
        self.call("SignInit", self.session, ctypes.byref(self.mechanism), self.key)
        self.call("Sign", self.session, block, ULONG(len(block)), self.signature, ctypes.byref(length))
        return self.signature.raw[:length.value]


@job("One RSA-2048 signature on a SoftHSM2 token, logged in", peer="ctypes", floor=1.0)
def sign_on_token(folder):
    hsm = softhsm()
    token = hsm.new_token()
    token.put(pki.root().issue("Bench Signer", key=rsa.generate_private_key(65537, 2048)))
    pkcs11 = Pkcs11()
    pkcs11.SharedLibPath = hsm.module
    succeeds(pkcs11, pkcs11.Initialize())
    succeeds(pkcs11, pkcs11.OpenSession(token.slot, 1))
    succeeds(pkcs11, pkcs11.Login(1, token.user_pin))
    cert = Cert()
    succeeds(pkcs11, pkcs11.FindCert("privateKey", "", cert))
    signer = Rsa()
    succeeds(signer, signer.SetX509Cert(cert, True))
    data = memoryview(DATA)
    theirs = Token(hsm.module, token.slot, token.user_pin)
    return lambda: bytes(signer.SignBytes(data, "sha256")), lambda: theirs.sign(DATA)
