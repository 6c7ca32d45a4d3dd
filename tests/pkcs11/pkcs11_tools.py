"""Helpers of the PKCS#11 tests."""
import vantrel2
from support import succeeds


def opened(module, slot, pin=None):
    """A Pkcs11 on the module with a read-write session on the slot, logged in as the user when given a PIN."""
    pkcs11 = vantrel2.Pkcs11()
    pkcs11.SharedLibPath = module
    succeeds(pkcs11, pkcs11.Initialize())
    succeeds(pkcs11, pkcs11.OpenSession(slot, 1))
    if pin is not None:
        assert pkcs11.Login(1, pin), pkcs11.LastErrorText
    return pkcs11
