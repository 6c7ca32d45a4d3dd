import pytest
import vantrel2
from peers.cms import OpenSslCms, person
from support import configured, succeeds


@pytest.fixture
def openssl(tmp_path):
    return OpenSslCms(tmp_path)


@pytest.fixture
def signing():
    """Makes a Ravar2 that signs as `person(kind)` and has the given properties."""

    def make(kind="rsa", **properties):
        crypt = configured(vantrel2.Ravar2(), **{"HashAlgorithm": "sha256", **properties})
        succeeds(crypt, crypt.SetSigningCert(person(kind).load()))
        return crypt

    return make
