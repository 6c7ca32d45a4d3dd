import pytest

import vantrel2
from peers import pki
from peers.softhsm import softhsm
from pkcs11_tools import opened
from support import succeeds


@pytest.fixture(scope="session")
def hsm():
    return softhsm()


@pytest.fixture
def token(hsm):
    return hsm.new_token()


@pytest.fixture(scope="module")
def signer():
    """An RSA certificate, its EC neighbour, and a token that holds both with their keys."""
    hsm = softhsm()
    token = hsm.new_token()
    rsa_identity = pki.root().issue("Token Signer", key="rsa")
    ec_identity = pki.root().issue("Token EC Signer", key="p256")
    token.put(rsa_identity, "01")
    token.put(ec_identity, "02")
    return token, rsa_identity, ec_identity


@pytest.fixture
def session(signer):
    token, _, _ = signer
    return opened(token.hsm.module, token.slot, token.user_pin)


@pytest.fixture
def card_cert(session):
    """The RSA certificate from the token, with its key there."""
    cert = vantrel2.Cert()
    succeeds(session, session.FindCert("subjectCN", "Token Signer", cert))
    assert cert.HasPrivateKey()
    return cert
