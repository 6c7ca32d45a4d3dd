"""The encodings that can be chosen by name, against Python's own."""
import base64
import binascii
import email.header
import quopri
import urllib.parse

import pytest
from support import noise
from vantrel2 import BinData

SAMPLES = [noise(size, size) for size in (*range(1, 12), 45, 46, 57, 114, 1000)] + [bytes(9) + b"\x01", b"\xff" * 8]


def encoded(data, encoding):
    holder = BinData()
    holder.AppendBinary(memoryview(data))
    return holder.GetEncoded(encoding)


def decoded(text, encoding):
    holder = BinData()
    return bytes(holder.GetBinary()) if holder.AppendEncoded(text, encoding) else None


def base58(data):
    number, digits = int.from_bytes(data, "big"), ""
    while number:
        number, digit = divmod(number, 58)
        digits = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"[digit] + digits
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + digits


WRITERS = {
    "Base-64": lambda data: base64.b64encode(data).decode(),
    "base64_mime": lambda data: base64.encodebytes(data).decode().replace("\n", "\r\n"),
    "modBase64": lambda data: base64.urlsafe_b64encode(data).decode(),
    "base 64 url": lambda data: base64.urlsafe_b64encode(data).decode().rstrip("="),
    "base32": lambda data: base64.b32encode(data).decode(),
    "base58": base58,
    "ascii85": lambda data: base64.a85encode(data).decode(),
    "hex": lambda data: data.hex().upper(),
    "hex_lower": bytes.hex,
    "thumbprint": lambda data: data.hex(":"),
    "declist": lambda data: ",".join(map(str, data)),
    "url": lambda data: urllib.parse.quote(data, safe=","),
    "url_rfc2396": lambda data: urllib.parse.quote(data, safe="!*'()"),
    "url_rfc1738": lambda data: urllib.parse.quote(data, safe="$+!*'(),").replace("~", "%7E"),
}


@pytest.mark.parametrize("encoding", WRITERS)
def test_same_text_as_python_and_back(encoding):
    for data in SAMPLES:
        text = WRITERS[encoding](data)
        assert encoded(data, encoding) == text
        assert decoded(text.replace("+", "%2B") if encoding == "url_rfc1738" else text, encoding) == data


def test_encodings_with_freedom_of_layout():
    for data in SAMPLES:
        lines = encoded(data, "qp").split("\r\n")
        assert max(map(len, lines)) <= 76 and quopri.decodestring("\r\n".join(lines).encode()) == data
        assert decoded(binascii.b2a_qp(data, istext=False).decode(), "qp") == data

        header, *lines, last, end, _ = encoded(data, "uu").split("\r\n")
        assert (header, last, end) == ("begin 644 file.dat", "`", "end")
        assert b"".join(map(binascii.a2b_uu, lines)) == data
        body = "".join(binascii.b2a_uu(data[at:at + 45]).decode().rstrip() + "\n" for at in range(0, len(data), 45))
        assert decoded(f"text\nbegin 600 a b\n{body}end\n", "uu") == data

        for word in "qb":
            assert email.header.decode_header(encoded(data, word)) == [(data, "utf-8")]
        number = str(int.from_bytes(data, "big"))
        assert encoded(data, "decimal") == number and decoded(number, "decimal") == data.lstrip(b"\0")
        assert decoded(encoded(data, "eda"), "eda") == data


@pytest.mark.parametrize("encoding, data, text", [
    ("qp", b"From x \r\n.\tb\n", "=46rom x=20\r\n=2E\tb=0A"), ("q", b"a b,c?", "=?utf-8?Q?a_b=2Cc=3F?="),
    ("eda", b"\xff\xff\xff", "ZJ35."), ("base16", b"A", "QQ=="), ("nonsense", b"A", "QQ=="),
])
def test_written_forms(encoding, data, text):
    assert encoded(data, encoding) == text


@pytest.mark.parametrize("encoding, text, data", [
    ("base64", "QU&#13;\r\nJD=RUZH", b"ABC"), ("base32", "m y", b"f"), ("base58", "10", None),
    ("ascii85", " <~9jq o^z~>ignored", b"Man \0\0\0\0"), ("ascii85", "uuuuu", None), ("ascii85", "vvvvv", None),
    ("qp", "a= \r\nb \n \n=4\n=FFFFFFE9½41", b"ab\r\n \r\n=4\r\n\xe9\xc2\xbd41"), ("url", "a%2b+c%4", b"a+ c"),
    ("declist", "65, x66\n+67", b"ABC"), ("declist", "256", None), ("declist", "4294967361", None),
    ("uu", "begin 644 short\nM0V%T\n", b"Cat" + bytes(42)), ("uu", "#0V%T\n", None), ("eda", "zz", b"\x30"),
    ("q", "x =?latin1?Q?=E9_?= =?utf-8?b?w6k=?= y", "x é é y".encode()),
    ("q", "Is 1+1=? =?8bit?Q?yes?= =?utf-8?Q?cut", b"Is 1+1=? yes =?utf-8?Q?cut"),
])
def test_read_forms(encoding, text, data):
    assert decoded(text, encoding) == data


def test_decoders_survive_random_text():
    pieces = ["=", "?", "=?", "?=", "%", "\n", " ", "z", "u", "M", "1", "é", "\\u", "<~", "~>", "b",
              "begin 6 ", "=FFFFFF"]
    for seed in range(200):
        text = "".join(pieces[byte % len(pieces)] for byte in noise(seed % 40, seed))
        for encoding in (*WRITERS, "qp", "uu", "q", "eda", "decimal", "json"):
            assert len(decoded(text, encoding) or b"") <= 64 * len(text)
