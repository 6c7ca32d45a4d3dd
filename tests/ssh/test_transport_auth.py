"""User authentication against a scripted paramiko server: passwords, prompts, partial success, banners and a forged
host-key signature."""
import json
from xml.etree import ElementTree

import pytest

import vantrel2
from peers.sshd import key_file, scripted
from support import fails, succeeds


USERS = {"anna": "right"}


def connected(server, **settings):
    ssh = vantrel2.Ssh()
    for name, value in settings.items():
        setattr(ssh, name, value)
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    return ssh


def report(ssh):
    return json.loads(ssh.LastJsonData().Emit())


@pytest.mark.parametrize("methods, prompts", [
    ("password", None),
    ("keyboard-interactive", [("Password: ", False), ("Code again: ", True)]),
])
def test_password_right_and_wrong(methods, prompts):
    with scripted(USERS, prompts=prompts, methods=methods) as server:
        ssh = connected(server, KeepSessionLog=True)
        fails(ssh, ssh.AuthenticatePw("anna", "wrong"))
        assert ssh.AuthFailReason == 5 and report(ssh)["authResult"] == "failed"
        assert "wrong" not in ssh.LastErrorText and "wrong" not in ssh.SessionLog
        succeeds(ssh, ssh.AuthenticatePw("anna", "right"))
        assert report(ssh)["chosenAuthMethod"] == methods
        answers = [attempt for attempt in server.attempts if attempt[0] == "responses"]
        assert (answers[-1][2] == ["right", "right"]) if prompts else not answers


def test_partial_success_is_a_failure():
    with scripted(USERS, partial=True, methods="password,publickey") as server:
        ssh = connected(server)
        fails(ssh, ssh.AuthenticatePw("anna", "right"), "PartialSuccess1")
        assert ssh.AuthFailReason == 5
        assert report(ssh)["authFailReason"].startswith("Login and password correct, but server requires")


def test_followup_prompts_must_end_in_success():
    # The password is refused; the follow-up's prompts, answered with it, are refused too: that is no login.
    with scripted(USERS, methods="password,keyboard-interactive") as server:
        ssh = connected(server, UncommonOptions="KeyboardInteractiveFollowup")
        fails(ssh, ssh.AuthenticatePw("anna", "wrong"))
        assert ssh.AuthFailReason == 5
        assert [attempt[0] for attempt in server.attempts][-2:] == ["keyboard-interactive", "responses"]


def test_application_answers_the_prompts():
    prompts = [("First <one> & more: ", False), ("Second: ", True)]
    with scripted(USERS, prompts=prompts, methods="keyboard-interactive") as server:
        ssh = connected(server)
        xml = succeeds(ssh, ssh.StartKeyboardAuth("anna"))
        request = ElementTree.fromstring(xml)
        assert request.get("numPrompts") == "2" and request.find("instruction").text == "Answer <each> & every prompt"
        assert [(p.tag, p.get("echo"), p.text) for p in request[2:]] == [
            ("prompt1", "0", "First <one> & more: "), ("prompt2", "1", "Second: ")]
        fails(ssh, ssh.ContinueKeyboardAuth("<response><response1>right</response1><other/></response>"))
        assert "invalidResponseXml" in ssh.LastErrorText
        answer = "<response><response1>right</response1><response2>right</response2></response>"
        assert succeeds(ssh, ssh.ContinueKeyboardAuth(answer)) == "<success>USERAUTH success</success>"
        # The prompts never set the authenticated state: a password login is still sent.
        fails(ssh, ssh.AuthenticatePw("anna", "wrong"))
        assert ssh.AuthFailReason != 6


def test_refused_prompts_give_an_error_element():
    with scripted(USERS, methods="keyboard-interactive") as server:
        ssh = connected(server)
        succeeds(ssh, ssh.StartKeyboardAuth("anna"))
        assert ssh.ContinueKeyboardAuth("nope") == "<error>USERAUTH failure</error>" and not ssh.LastMethodSuccess


def test_banner_and_methods():
    with scripted(USERS, banner="Authorised use only.\r\n", methods="password,publickey") as server:
        ssh = connected(server)
        succeeds(ssh, ssh.AuthenticatePw("anna", "right"))
        assert ssh.UserAuthBanner == "Authorised use only.\r\n"
        ssh = connected(server)
        assert succeeds(ssh, ssh.GetAuthMethods()) == "password,publickey"
        assert ("none", "test", None) in server.attempts


def test_public_key_and_password_together():
    with scripted(USERS, methods="publickey,password", user_keys=[key_file("user", "rsa")]) as server:
        key = vantrel2.SshKey()
        succeeds(key, key.FromOpenSshPrivateKey(key_file("user", "rsa").read_text()))
        ssh = connected(server)
        succeeds(ssh, ssh.AuthenticatePwPk("anna", "right", key))
        assert report(ssh)["authSuccessReason"] == "Key is correct"


def test_forged_host_key_signature_fails_the_connect():
    with scripted(USERS, forge=True) as server:
        ssh = vantrel2.Ssh()
        fails(ssh, ssh.Connect("127.0.0.1", server.port), "ED25519 host key signature verification failure")
        assert not ssh.IsConnected and not any(attempt[0] == "password" for attempt in server.attempts)


def test_non_ascii_password_is_retried_in_ansi():
    # A server that compares the bytes of a Windows-1252 password refuses the UTF-8 form first.
    with scripted({"anna": "pässwörd".encode("cp1252")}, methods="password") as server:
        ssh = connected(server)
        succeeds(ssh, ssh.AuthenticatePw("anna", "pässwörd"))
        assert [attempt[2] for attempt in server.attempts if attempt[0] == "password"] == ["pässwörd", b"p\xe4ssw\xf6rd"]
    with scripted(USERS, methods="password") as server:
        ssh = connected(server)
        fails(ssh, ssh.AuthenticatePw("anna", "plain wrong"))
        assert len([attempt for attempt in server.attempts if attempt[0] == "password"]) == 1


def test_password_change_through_prompts():
    prompts = [("Old password: ", False), ("New password: ", False)]
    with scripted(USERS, prompts=prompts, methods="keyboard-interactive") as server:
        ssh = connected(server)
        fails(ssh, ssh.AuthenticatePw("anna", "|right|newer|"))
        assert ssh.PasswordChangeRequested
        assert [attempt[2] for attempt in server.attempts if attempt[0] == "responses"] == [["right", "newer"]]


def test_key_logins_check_the_connection_before_the_key():
    empty = vantrel2.SshKey()
    ssh, tunnel = vantrel2.Ssh(), vantrel2.SshTunnel()
    fails(ssh, ssh.AuthenticatePk("anna", empty), "Must first connect to the SSH server.")
    assert ssh.AuthFailReason == 1
    fails(tunnel, tunnel.AuthenticatePk("anna", empty), "Not yet connected to the SSH tunnel.")
    with scripted(USERS, methods="publickey") as server:
        ssh = connected(server)
        for login in (lambda: ssh.AuthenticatePk("anna", empty), lambda: ssh.AuthenticatePwPk("anna", "x", empty)):
            fails(ssh, login(), "The SSH key object did not contain a loaded private key.")
            assert ssh.AuthFailReason == 2
        tunnel = vantrel2.SshTunnel()
        succeeds(tunnel, tunnel.Connect("127.0.0.1", server.port))
        fails(tunnel, tunnel.AuthenticatePk("anna", empty), "The SSH key object did not contain a loaded private key.")


def test_secure_string_logins_log_under_their_own_name():
    login, password = vantrel2.SecureString(), vantrel2.SecureString()
    login.Append("anna")
    password.Append("right")
    ssh = vantrel2.Ssh()
    for name, call in (("AuthenticateSecPw", lambda: ssh.AuthenticateSecPw(login, password)),
                       ("AuthenticateSecPwPk", lambda: ssh.AuthenticateSecPwPk(login, password, vantrel2.SshKey()))):
        fails(ssh, call(), name + ":")
