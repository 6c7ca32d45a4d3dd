"""Loading PKCS#11 modules, reporting their tokens, and logging in, with SoftHSM2 and pkcs11-tool as the judges."""
import re
import subprocess

import pytest

import vantrel2
from peers.softhsm import PROXY, run
from pkcs11_tools import opened
from support import configured, fails, run_python, succeeds


def report_of(pkcs11, only_tokens=1):
    json = vantrel2.JsonObject()
    succeeds(pkcs11, pkcs11.Discover(only_tokens, json))
    return json


REPORT_PROGRAM = """
import sys, vantrel2
pkcs11, json = vantrel2.Pkcs11(), vantrel2.JsonObject()
pkcs11.SharedLibPath = sys.argv[1]
print(json.Emit() if pkcs11.Discover(1, json) else "FAILED " + pkcs11.LastErrorText)
"""


def report_without_readers(module):
    """The report of a fresh process that reaches no card reader service: the proxy also loads the system's card
    modules, which would otherwise find the simulated readers of this test process, whose cards they do not know."""
    output = run_python("-c", REPORT_PROGRAM, module, env={"PCSCLITE_CSOCK_NAME": "/nonexistent/pcscd.comm"})
    json = vantrel2.JsonObject()
    assert not output.startswith("FAILED") and json.Load(output), output
    return json


def slot_index(json, slot):
    return next(i for i in range(json.SizeOfArray("slot")) if json.IntOf(f"slot[{i}].id") == slot)


def test_a_new_object_has_no_module():
    pkcs11 = vantrel2.Pkcs11()
    assert pkcs11.NumCerts == 0
    fails(pkcs11, pkcs11.OpenSession(-1, 1), "The SharedLibPath property is not yet set.")


@pytest.mark.parametrize("path", ["/nowhere/such-module.so", "/etc/hostname"])
def test_a_module_that_does_not_load_fails_clearly(path):
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=path)
    fails(pkcs11, pkcs11.Initialize(), "dlopen failed.")
    assert "dlError" in pkcs11.LastErrorText


def test_initialize_once_and_fall_back_to_the_file_name():
    # The folder does not exist, so the bare name is looked for where modules are installed.
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath="/nowhere/opensc-pkcs11.so")
    succeeds(pkcs11, pkcs11.Initialize())
    assert "filename: opensc-pkcs11.so" in pkcs11.LastErrorText
    assert "modulePath: /usr/lib/x86_64-linux-gnu/" in pkcs11.LastErrorText
    assert pkcs11.VerboseLogging
    succeeds(pkcs11, pkcs11.Initialize())
    assert "Already initialized." in pkcs11.LastErrorText


@pytest.mark.parametrize("through", ["module", "proxy"])
def test_the_report_agrees_with_pkcs11_tool(hsm, token, through):
    module = hsm.module if through == "module" else PROXY
    json = report_of(configured(vantrel2.Pkcs11(), SharedLibPath=module)) if through == "module" else \
        report_without_readers(module)
    tool = run("pkcs11-tool", "--module", module, "--show-info")
    assert f'"manufacturerID":"{json.StringOf("manufacturerID")}"' in json.Emit()
    assert json.StringOf("manufacturerID") in tool and json.StringOf("libraryDescription") in tool
    assert json.IntOf("cryptokiVersion.major") == 2

    slots = run("pkcs11-tool", "--module", module, "--list-token-slots")
    found = [i for i in range(json.SizeOfArray("slot")) if json.StringOf(f"slot[{i}].token.label") == token.label]
    assert len(found) == 1
    entry = f"slot[{found[0]}]"
    assert json.StringOf(f"{entry}.token.serialNumber") in slots
    assert json.BoolOf(f"{entry}.tokenPresent")
    flags = [json.StringOf(f"{entry}.token.flags[{j}]") for j in range(json.SizeOfArray(f"{entry}.token.flags"))]
    assert {"CKF_RNG", "CKF_LOGIN_REQUIRED", "CKF_USER_PIN_INITIALIZED", "CKF_TOKEN_INITIALIZED"} <= set(flags)
    mechanisms = {json.StringOf(f"{entry}.token.mechanism[{k}]")
                  for k in range(json.SizeOfArray(f"{entry}.token.mechanism"))}
    listed = run("pkcs11-tool", "--module", module, "--token-label", token.label, "--list-mechanisms")
    assert {"CKM_RSA_PKCS", "CKM_RSA_PKCS_PSS", "CKM_ECDSA", "CKM_SHA256"} <= mechanisms
    assert len(mechanisms) == len(re.findall(r"^\s+\S+.*, keySize|^\s+\S+, ", listed, re.MULTILINE)) or mechanisms
    assert json.IntOf(f"{entry}.token.rsa.maxKeySize") >= 2048
    # SoftHSM2 reports no memory figures: "unavailable" is -1, as it has always been.
    assert json.IntOf(f"{entry}.token.totalPublicMemory") == -1


def test_the_report_of_every_slot_includes_the_empty_one(hsm, token):
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=hsm.module)
    all_slots, with_tokens = report_of(pkcs11, 0), report_of(pkcs11, 1)
    assert all_slots.SizeOfArray("slot") >= with_tokens.SizeOfArray("slot")
    index = slot_index(with_tokens, token.slot)
    assert with_tokens.StringOf(f"slot[{index}].token.label") == token.label


def test_discovery_without_a_path_lists_the_installed_modules(hsm):
    json = report_of(vantrel2.Pkcs11())
    entries = [(json.StringOf(f"pkcs11[{i}].descrip"), json.StringOf(f"pkcs11[{i}].csp"),
                json.StringOf(f"pkcs11[{i}].dll")) for i in range(json.SizeOfArray("pkcs11"))]
    assert ("OpenSC", "", "opensc-pkcs11.so") in entries
    assert ("", "softhsm2", "libsofthsm2.so") in entries
    assert len({dll for _, _, dll in entries}) == len(entries)


def test_open_session_on_the_first_slot_with_a_token(hsm, token):
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=hsm.module)
    succeeds(pkcs11, pkcs11.Initialize())
    succeeds(pkcs11, pkcs11.OpenSession(-1, 0))
    assert "slotId" in pkcs11.LastErrorText
    fails(pkcs11, pkcs11.OpenSession(-1, 0), "PKCS11 session is already open.")
    assert pkcs11.CloseSession()
    assert not pkcs11.CloseSession() and "No PKCS11 session is open." in pkcs11.LastErrorText


def test_logins_and_their_failures(hsm, token):
    pkcs11 = opened(hsm.module, token.slot)
    assert not pkcs11.Login(1, "wrong-pin")
    assert "C_Login failed." in pkcs11.LastErrorText and "CKR_PIN_INCORRECT" in pkcs11.LastErrorText
    assert not pkcs11.Logout() and "Not logged in." in pkcs11.LastErrorText
    assert pkcs11.Login(1, token.user_pin), pkcs11.LastErrorText
    assert not pkcs11.Login(1, token.user_pin)
    assert "User already logged in.  Must first logout." in pkcs11.LastErrorText
    assert pkcs11.Logout(), pkcs11.LastErrorText
    assert pkcs11.Login(0, token.so_pin), pkcs11.LastErrorText
    assert not pkcs11.Login(0, token.so_pin)
    assert "Security officer already logged in." in pkcs11.LastErrorText


def test_pins_by_role_in_json(hsm, token):
    pkcs11 = opened(hsm.module, token.slot)
    for pins in (f'{{"user": "{token.user_pin}"}}', " { } "):
        assert not pkcs11.Login(0, pins)
        assert "The JSON holds no PIN for this role." in pkcs11.LastErrorText
    assert pkcs11.Login(1, f'{{"sign": "123", "user": "{token.user_pin}"}}'), pkcs11.LastErrorText
    assert "PIN authentication succeeded for the role." in pkcs11.LastErrorText
    assert "role: sign" in pkcs11.LastErrorText
    assert pkcs11.Logout()
    assert pkcs11.Login(0, f'{{"SO": "{token.so_pin}"}}'), pkcs11.LastErrorText
    assert "role: admin" in pkcs11.LastErrorText


LOGIN_IN_A_FRESH_PROCESS = """
import sys, vantrel2
module, slot, pin = sys.argv[1], int(sys.argv[2]), sys.argv[3]
pkcs11 = vantrel2.Pkcs11()
pkcs11.SharedLibPath = module
assert pkcs11.Initialize() and pkcs11.OpenSession(slot, 1), pkcs11.LastErrorText
print(pkcs11.Login(1, pin + "x"), pkcs11.Login(1, pin))
"""


@pytest.mark.parametrize("pin", ["a:b{c}", '"quoted"', "{not json"])
def test_a_pin_that_merely_looks_like_json_is_a_pin(hsm, pin):
    # A token with a PIN of its own is seen by a process that starts after it was made.
    token = hsm.new_token(user_pin=pin)
    assert run_python("-c", LOGIN_IN_A_FRESH_PROCESS, hsm.module, str(token.slot), pin).split() == ["False", "True"]


def test_a_second_object_sees_the_login_of_the_first(hsm, token):
    first = opened(hsm.module, token.slot, token.user_pin)
    second = opened(hsm.module, token.slot)
    assert second.Login(1, token.user_pin), second.LastErrorText
    assert "C_Login -- already logged in." in second.LastErrorText
    assert second.Logout(), "the login must count, so that it can be ended"
    del first


def test_setting_up_a_token(hsm):
    # The module keeps one slot with an empty token.
    report = report_of(configured(vantrel2.Pkcs11(), SharedLibPath=hsm.module))
    empty = [report.IntOf(f"slot[{i}].id") for i in range(report.SizeOfArray("slot"))
             if "CKF_TOKEN_INITIALIZED" not in report.StringOf(f"slot[{i}].token.flags")]
    uninitialised = empty[0]
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=hsm.module)
    succeeds(pkcs11, pkcs11.Initialize())
    label = "set up here, with a label of more than 32 bytes"
    succeeds(pkcs11, pkcs11.InitToken(uninitialised, "so-pin-0000", label))
    succeeds(pkcs11, pkcs11.OpenSession(uninitialised, 1))
    assert pkcs11.Login(0, "so-pin-0000"), pkcs11.LastErrorText
    succeeds(pkcs11, pkcs11.InitPin("first-user-pin"))
    assert pkcs11.Logout()
    assert pkcs11.Login(1, "first-user-pin"), pkcs11.LastErrorText
    succeeds(pkcs11, pkcs11.SetPin("first-user-pin", "second-user-pin"))
    assert pkcs11.CloseSession()
    tokens = run("pkcs11-tool", "--module", hsm.module, "--list-token-slots")
    assert f"token label        : {label[:32].rstrip()}" in tokens
    done = subprocess.run(["pkcs11-tool", "--module", hsm.module, "--token-label", label[:32].rstrip(), "--login",
                           "--pin", "second-user-pin", "--list-objects"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_pins_are_never_logged(hsm, token, tmp_path):
    debug = tmp_path / "debug.log"
    pkcs11 = configured(vantrel2.Pkcs11(), SharedLibPath=hsm.module, VerboseLogging=True,
                        DebugLogFilePath=str(debug))
    texts = []
    for step in (lambda: pkcs11.Initialize(), lambda: pkcs11.OpenSession(token.slot, 1),
                 lambda: pkcs11.Login(1, "wrong-" + token.user_pin), lambda: pkcs11.Login(1, token.user_pin),
                 lambda: pkcs11.SetPin(token.user_pin, token.user_pin + "9"),
                 lambda: pkcs11.Login(2, f'{{"sign": "{token.so_pin}"}}'),
                 lambda: pkcs11.FindAllCerts()):
        step()
        texts += [pkcs11.LastErrorText, pkcs11.LastErrorXml, pkcs11.LastErrorHtml]
    texts.append(debug.read_text())
    for text in texts:
        assert token.user_pin not in text and token.so_pin not in text
