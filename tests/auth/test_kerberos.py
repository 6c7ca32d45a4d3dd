"""Negotiate and Kerberos logons, judged by MIT Kerberos."""
import base64

import pytest
from peers import kerberos
from peers.web import Server, reply
from support import configured
from vantrel2 import Http


@pytest.fixture(autouse=True)
def realm(tmp_path, monkeypatch):
    with kerberos.realm(tmp_path, monkeypatch):
        yield


def logon(scheme, **settings):
    """The Http object after a request, and the user as whom the service accepts it."""
    http = configured(Http(), **settings)
    with Server(reply(401, WWW_Authenticate=scheme), reply()) as server:
        http.QuickGetStr(server.url().replace("127.0.0.1", "localhost"))
    authorization = server.requests[-1].headers["Authorization"]
    return http, authorization and kerberos.accept(base64.b64decode(authorization.removeprefix(scheme + " ")))


@pytest.mark.parametrize("scheme", ["Negotiate", "Kerberos"])
def test_a_login_with_its_password(scheme):
    http, user = logon(scheme, LoginDomain="example.test", Login="alice", Password=kerberos.PASSWORD)
    assert (user, http.LastStatus) == ("alice@EXAMPLE.TEST", 200), http.LastErrorText
    http, user = logon(scheme, Login="alice", Password="wrong")
    assert user is None and "Failed to acquire credentials handle" in http.LastErrorText


def test_the_tickets_of_the_current_user():
    http, user = logon("Negotiate", Login="default", Password="default")
    assert user is None and "Finished and NOT authenticated" in http.LastErrorText
    kerberos.log_in()
    assert logon("Negotiate", Login="default", Password="default")[1] == "alice@EXAMPLE.TEST"
