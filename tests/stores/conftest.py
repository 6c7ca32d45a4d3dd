import pytest
import vantrel2


@pytest.fixture(autouse=True)
def default_trust():
    """What a test makes the process trust ends with the test."""
    yield
    roots = vantrel2.TrustedRoots()
    roots.Deactivate()
    roots.TrustSystemCaRoots = True
    roots.RejectSelfSignedCerts = False
