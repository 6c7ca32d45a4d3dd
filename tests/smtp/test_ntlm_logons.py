"""NTLM logons over SMTP and POP3 against scripted servers that check the NTLMv2 answer themselves (MD4 from
pycryptodome, HMAC-MD5 from the standard library)."""
import base64
import hmac
import struct

import pytest
from Cryptodome.Hash import MD4
from peers.tcp import receive_until, serving
from support import configured, fails, succeeds
from vantrel2 import MailMan

SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")
USER, DOMAIN, PASSWORD = "User", "Domain", "Pässword1"


def type2():
    target_info = struct.pack("<HH", 2, 12) + "DOMAIN".encode("utf-16le") + bytes(4)
    place = struct.pack("<HHI", len(target_info), len(target_info), 48)
    flags = 0x1 | 0x200 | 0x80000 | 0x800000
    return b"NTLMSSP\0" + struct.pack("<I8xI8s8x", 2, flags, SERVER_CHALLENGE) + place + target_info


def field(message, at):
    length, _, offset = struct.unpack_from("<HHI", message, at)
    return message[offset : offset + length]


def logon_is_good(type3_text):
    message = base64.b64decode(type3_text)
    response = field(message, 20)
    user = field(message, 36).decode("utf-16le")
    domain = field(message, 28).decode("utf-16le")
    nt_hash = MD4.new(PASSWORD.encode("utf-16le")).digest()
    key = hmac.digest(nt_hash, (user.upper() + domain).encode("utf-16le"), "md5")
    return user == USER and len(response) > 16 and response[:16] == hmac.digest(key, SERVER_CHALLENGE + response[16:], "md5")


def smtp_handler(results):
    def handler(connection):
        connection.sendall(b"220 ntlm\r\n")
        while line := receive_until(connection, b"\r\n"):
            if line.upper().startswith(b"EHLO"):
                connection.sendall(b"250-ntlm\r\n250 AUTH NTLM\r\n")
            elif line.upper().startswith(b"AUTH NTLM"):
                connection.sendall(b"334 \r\n")
                receive_until(connection, b"\r\n")
                connection.sendall(b"334 " + base64.b64encode(type2()) + b"\r\n")
                good = logon_is_good(receive_until(connection, b"\r\n").strip())
                results.append(good)
                connection.sendall(b"235 welcome\r\n" if good else b"535 no\r\n")
            elif line.upper().startswith(b"QUIT"):
                connection.sendall(b"221 bye\r\n")
                return
            else:
                connection.sendall(b"250 OK\r\n")
    return handler


def pop3_handler(results):
    def handler(connection):
        connection.sendall(b"+OK ready\r\n")
        while line := receive_until(connection, b"\r\n"):
            if line.upper().startswith(b"AUTH NTLM"):
                connection.sendall(b"+ \r\n")
                receive_until(connection, b"\r\n")
                connection.sendall(b"+ " + base64.b64encode(type2()) + b"\r\n")
                good = logon_is_good(receive_until(connection, b"\r\n").strip())
                results.append(good)
                connection.sendall(b"+OK welcome\r\n" if good else b"-ERR no\r\n")
            elif line.upper().startswith(b"STAT"):
                connection.sendall(b"+OK 0 0\r\n")
            else:
                connection.sendall(b"+OK\r\n")
    return handler


@pytest.mark.parametrize("password, accepted", [(PASSWORD, True), ("wrong", False)])
def test_smtp_ntlm(password, accepted):
    results = []
    with serving(smtp_handler(results)) as port:
        ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=port, SmtpUsername=USER, SmtpPassword=password,
                          SmtpLoginDomain=DOMAIN, ReadTimeout=5)
        fails(ours, ours.SmtpAuthenticate(), "Not connected.")
        assert ours.OpenSmtpConnection() == accepted and results == [accepted]
        assert password not in ours.SmtpSessionLog and password not in ours.LastErrorText


@pytest.mark.parametrize("password, accepted", [(PASSWORD, True), ("wrong", False)])
def test_pop3_ntlm(password, accepted):
    results = []
    with serving(pop3_handler(results)) as port:
        ours = configured(MailMan(), MailHost="127.0.0.1", MailPort=port, PopUsername=USER, PopPassword=password,
                          Pop3SPA=True, ReadTimeout=5)
        assert (ours.GetMailboxCount() == 0) == accepted and results == [accepted]
