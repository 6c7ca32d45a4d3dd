"""Ntlm against the vectors of MS-NLMP 4.2 and responses recomputed with PyCryptodome."""
import base64
import hmac
import struct
import time
from xml.etree import ElementTree

import pytest
from Cryptodome.Hash import MD4
from support import configured, succeeds
from vantrel2 import Ntlm

SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")
UNICODE, NT_ONLY, EXTENDED = 0x1, 0x400, 0x80000


def encoded(message):
    return base64.b64encode(message).decode()


def challenge(flags, target_info=b""):
    place = struct.pack("<HHI", len(target_info), len(target_info), 48)
    return b"NTLMSSP\0" + struct.pack("<I8xI8s8x", 2, flags, SERVER_CHALLENGE) + place + target_info


def field(message, at):
    length, _, offset = struct.unpack_from("<HHI", message, at)
    return message[offset : offset + length]


def client(**properties):
    settings = dict(UserName="User", Domain="Domain", Password="Password", Workstation="COMPUTER")
    return configured(Ntlm(), **{**settings, "ClientChallenge": encoded(b"\xaa" * 8), **properties})


def answer(ntlm, type2):
    return base64.b64decode(succeeds(ntlm, ntlm.GenType3(encoded(type2))))


def dump(xml):
    return {child.tag: child.text or "" for child in ElementTree.fromstring(xml)}


NT_V1 = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"


@pytest.mark.parametrize(
    "flags, lm, nt",
    [
        (0, "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13", NT_V1),
        (NT_ONLY, NT_V1, NT_V1),
        (EXTENDED, "aa" * 8 + "00" * 16, "7537f803ae367128ca458204bde7caf81e97ed2683267232"),
    ],
)
def test_version_1_responses(flags, lm, nt):
    ntlm = configured(client(), VerboseLogging=True)
    message = answer(ntlm, challenge(UNICODE | flags))
    assert (field(message, 12).hex(), field(message, 20).hex()) == (lm, nt)
    assert [field(message, at).decode("utf-16le") for at in (28, 36, 44)] == ["Domain", "User", "COMPUTER"]
    assert nt[:12] not in ntlm.LastErrorText.lower().replace(" ", "")


def test_version_2_responses():
    assert field(answer(client(NtlmVersion=2), challenge(UNICODE)), 12).hex() == (
        "86c35097ac9cec102554764a57cccc19" + "aa" * 8
    )

    target_info = struct.pack("<HH", 2, 2) + b"D\0" + bytes(4)
    ntlm = client(NtlmVersion=2, UserName="jürgen", Password="pässwörd")
    response = field(answer(ntlm, challenge(UNICODE, target_info)), 20)
    nt_hash = MD4.new("pässwörd".encode("utf-16le")).digest()
    key = hmac.digest(nt_hash, "JÜRGENDomain".encode("utf-16le"), "md5")
    assert response[:16] == hmac.digest(key, SERVER_CHALLENGE + response[16:], "md5")
    version, timestamp = struct.unpack_from("<QQ", response, 16)
    assert version == 0x101 and abs(timestamp / 1e7 - 11644473600 - time.time()) < 600
    assert response[32:] == b"\xaa" * 8 + bytes(4) + target_info + bytes(4)


def test_names_are_oem_unless_both_sides_want_unicode():
    assert field(answer(client(UserName="é"), challenge(0x2)[:32]), 36) == "é".encode("cp437")


def test_opening_message():
    ntlm = Ntlm()
    assert base64.b64decode(ntlm.GenType1()) == b"NTLMSSP\0" + struct.pack("<II16x", 1, 0x88207)
    ntlm.Domain = "Dömain"
    ntlm.SetFlag("Ux", True)
    message = base64.b64decode(ntlm.GenType1())
    assert (ntlm.Flags, message[39], message[40:]) == ("ABCHKMQU", 15, "Dömain".encode("cp1252"))
    assert dump(ntlm.ParseType1(encoded(message))) == dict(
        flags="02089207", flagChars="ABCHKMQU", domain="Dömain", workstation=""
    )


@pytest.mark.parametrize("password, accepted", [("Password", True), ("password", False)])
def test_a_server_checks_a_logon(password, accepted):
    user = client(ClientChallenge="", UserName="a</username>&")
    server = configured(Ntlm(), Password=password, DnsDomainName="example.com")
    type1 = user.GenType1()
    assert server.GenType2(type1) == "" and "requires that a target name" in server.LastErrorText
    server.TargetName = "Target"
    assert server.GenType2(type1) == "" and "NetBiosDomainName must be specified" in server.LastErrorText
    configured(server, NetBiosComputerName="SERVER", NetBiosDomainName="EXAMPLE")
    type2 = succeeds(server, server.GenType2(type1))
    seen = dump(user.ParseType2(type2))
    assert (seen["targetName"], seen["netBiosComputerName"], seen["dnsDomainName"]) == ("Target", "SERVER", "example.com")
    assert seen["targetInfo"].startswith("02000E00") and seen["targetInfo"].endswith("00000000")

    type3 = user.GenType3(type2)
    assert dump(server.ParseType3(type3))["username"] == "a</username>&"
    assert server.LoadType3(type3) and server.UserName == user.UserName
    assert server.CompareType3(type3, server.GenType3(type2)) is accepted


def test_properties():
    ntlm = configured(Ntlm(), Flags="QAaZ", NtlmVersion=3, EncodingMode="hex", ServerChallenge="01" * 12)
    ntlm.ClientChallenge = "0203"
    assert (ntlm.Flags, ntlm.NtlmVersion, ntlm.OemCodePage) == ("AQ", 1, 437)
    assert (ntlm.ServerChallenge, ntlm.ClientChallenge) == ("01" * 8, "0203" + "00" * 6)


@pytest.mark.parametrize(
    "method, message, reason",
    [
        ("ParseType1", b"NTLMSSP\0", "TYPE1 message is not long enough."),
        ("ParseType1", bytes(32), "Expected TYPE1 message to begin with NTLMSSP."),
        ("ParseType3", challenge(0) + bytes(20), "TYPE3 message type not equal to 3"),
        ("GenType3", challenge(0)[:40] + struct.pack("<HHI", 8, 8, 0xFFFFFFFC), "Failed to get target info data"),
        ("GenType3", challenge(0, bytes(65535)), "too long"),
        ("LoadType3", b"NTLMSSP\0" + struct.pack("<I48x", 3), "LM Challenge Response not large enough."),
    ],
    ids=range(6),
)
def test_malformed_messages(method, message, reason):
    ntlm = client(NtlmVersion=2)
    assert not getattr(ntlm, method)(encoded(message))
    assert reason in ntlm.LastErrorText
