"""Seeds for the entries of entries/services.cpp and entries/stores.cpp; seeds.py takes them in."""
import base64
import functools
import json as json_module
import struct
import tempfile
from pathlib import Path

import vantrel2
from cryptography.hazmat.primitives import serialization
from jwcrypto import jwk
from websockets.extensions.permessage_deflate import PerMessageDeflate
from websockets.frames import Close, Frame, Opcode

HERE = Path(__file__).resolve().parent
IDENTITY = HERE / "identities/rsa.pem"


def ws_frames():
    """Frames of a client (masked) and of a server, fragmented, compressed and closed."""
    long_text = "é" * 70_000
    frames = [Frame(Opcode.TEXT, b"hello"), Frame(Opcode.BINARY, bytes(range(256)) * 2),
              Frame(Opcode.TEXT, b"frag", fin=False), Frame(Opcode.CONT, b"ment", fin=False), Frame(Opcode.CONT, b"!"),
              Frame(Opcode.PING, b"p"), Frame(Opcode.PONG, b""), Frame(Opcode.CLOSE, Close(1000, "bye").serialize()),
              Frame(Opcode.TEXT, long_text.encode())]
    for mask in (True, False):
        yield b"".join(frame.serialize(mask=mask) for frame in frames[:-1])
        yield frames[-1].serialize(mask=mask)
    deflate = PerMessageDeflate(False, False, 15, 15)
    yield b"".join(Frame(Opcode.TEXT, b"squeeze " * 40).serialize(mask=True, extensions=[deflate]) for _ in range(3))


def server_events():
    put = {"path": "/", "data": {"a": {"b": [1, 2]}, "n": 1.5, "t": True}}
    patch = {"path": "/a/x", "data": {"y": "z", "w": None}}
    yield (f"event: put\ndata: {json_module.dumps(put)}\n\nevent: patch\ndata: {json_module.dumps(patch)}\n\n"
           "event: keep-alive\ndata: null\n\nevent: put\ndata: {\"path\":\"/e\",\"data\":null}\n\n").encode()
    yield b": comment\nid: 7\nretry: 3000\nevent: message\ndata: one\ndata: two\n\nevent: cancel\ndata: null\n\n"
    yield b"event: put\r\ndata: {\"path\":\"/a/b/1\",\"data\":[{\"c\":{}}]}\r\n\r\nevent: auth_revoked\r\ndata: x\r\n\r\n"


def sasl_challenge():
    yield b"<1896.697170952@postoffice.example.net>"
    digest = ('realm="elwood.innosoft.com",nonce="OA6MG9tEQGm2hh",qop="auth,auth-int",algorithm=md5-sess,charset=utf-8',
              'nonce="3858f62230ac3c915f300c664312c63f",realm="a",realm="b",maxbuf=65536,cipher="rc4,des"',
              'rspauth=ea40f60335c427b5527b84dbabcdfffd')
    yield from (base64.b64encode(text.encode()) for text in digest)


def url():
    return [b"https://user:pa%3Ass@Www.Example.COM:8443/a/./b/../c%20d?x=1&y=%C3%BC#frag ../e?f",
            b"http://[::1]:8080/p?q HTTPS://[2001:db8::1]/",
            b"wss://example.com/chat //cdn.example.net/x.js",
            b"ftp://a.b.example.co.uk/%2e%2e/../file http://xn--bcher-kva.example/\xc3\xbc",
            b"example.com/no/scheme?only ?just=query"]


def s3_error():
    skewed = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>RequestTimeTooSkewed</Code><Message>The "
              "difference between the request time and the current time is too large.</Message>"
              "<RequestTime>20240305T140309Z</RequestTime><ServerTime>2024-03-05T14:21:40Z</ServerTime>"
              "<MaxAllowedSkewMilliseconds>900000</MaxAllowedSkewMilliseconds><RequestId>4442587FB7D0A2F9</RequestId>"
              "</Error>")
    yield skewed.encode()
    yield skewed.replace("20240305T140309Z", "Tue, 05 Mar 2024 15:03:09 GMT").encode()
    yield (b"<Error><Code>NoSuchKey</Code><Message>The specified key does not exist.</Message><Key>a/b</Key>"
           b"<RequestId>1</RequestId><HostId>h</HostId></Error>")


def jwk_set():
    keys = [jwk.JWK.generate(kty="RSA", size=1024, kid="r"), jwk.JWK.generate(kty="EC", crv="P-256", kid="e"),
            jwk.JWK.generate(kty="EC", crv="P-384"), jwk.JWK.generate(kty="OKP", crv="Ed25519", kid="d"),
            jwk.JWK.generate(kty="oct", size=256, kid="o")]
    for private in (True, False):
        members = [json_module.loads(key.export(private_key=private) if key.has_private or private else key.export())
                   for key in keys if private or key.has_public]
        yield json_module.dumps({"keys": members}).encode()
    with_certificate = json_module.loads(keys[0].export_public())
    with_certificate["x5c"] = [base64.b64encode(certificate_der()).decode()]
    yield json_module.dumps({"keys": [with_certificate]}).encode()


def certificate_der():
    from cryptography import x509
    return x509.load_pem_x509_certificate(IDENTITY.read_bytes()).public_bytes(serialization.Encoding.DER)


def service_account():
    key = serialization.load_pem_private_key(IDENTITY.read_bytes(), None)
    for form in (serialization.PrivateFormat.PKCS8, serialization.PrivateFormat.TraditionalOpenSSL):
        pem = key.private_bytes(serialization.Encoding.PEM, form, serialization.NoEncryption()).decode()
        yield json_module.dumps({
            "type": "service_account", "project_id": "p", "private_key_id": "0123", "private_key": pem,
            "client_email": "svc@p.iam.gserviceaccount.com", "client_id": "1",
            "token_uri": "https://oauth2.googleapis.com/token"}, indent=2).encode()


# Stores


def hashtable():
    yield b"a=1&b=2&c=%C3%BC+x&&d&=e&a=again&f=%zz"
    table = vantrel2.Hashtable()
    for key, value in (("a", "1 & <x>"), ("b", "7"), ("ü", "]]>"), ("", "empty key")):
        table.AddStr(key, value)
    table.ToXmlSb(builder := vantrel2.StringBuilder())
    yield builder.GetAsString().encode()
    yield b"<hashtable><e><k>a</k><v>1</v></e><e><k>b</k></e><e><v>x</v></e><e><k>c</k><v><i>n</i></v></e></hashtable>"


def cert_vault():
    vault = vantrel2.XmlCertVault()
    assert vault.AddPemFile(str(IDENTITY), "")
    yield vault.GetXml().encode()
    vault = vantrel2.XmlCertVault()
    vault.MasterPassword = "secret"
    cert = vantrel2.Cert()
    assert cert.LoadFromFile(str(HERE / "identities/ec.pem"))
    assert vault.AddCert(cert) and vault.AddPemFile(str(IDENTITY), "")
    yield vault.GetXml().encode()


def packed_xml():
    xml = vantrel2.Xml()
    text = "<a><b>hello hello hello ü</b><c x='1'>text &amp; more</c><d/></a>"
    assert xml.LoadXml(text)
    xml.GetChild(0).ZipContent()
    yield xml.GetXml().encode()
    xml.ZipTree()
    yield xml.GetXml().encode()
    assert xml.LoadXml(text)
    xml.ZipTree()
    yield xml.GetXml().encode()


def cookie_file():
    future, past = "Tue, 05 Mar 2030 14:03:09 GMT", "Tue, 05 Mar 2002 14:03:09 GMT"
    with tempfile.TemporaryDirectory() as folder:
        http = vantrel2.Http()
        http.CookieDir = folder
        documents = [
            f'<cookies><cookie key="example.com,/,sid" v="0" expire="{future}" secure="yes"><sid>abc</sid></cookie>'
            f'<cookie key=".example.com,/a,pref" v="1" maxAge="60"><pref>x=y</pref></cookie>'
            f'<cookie key="www.example.com,/a/b,old" expire="{past}"><old>1</old></cookie></cookies>',
            '<cookies><cookie key="example.com,/,a b"><a_b>1</a_b></cookie><cookie key=",,"/></cookies>']
        for document in documents:
            assert http.SetCookieXml("example.com", document)
            yield (Path(folder) / "example_com.xml").read_bytes()


def cache_file():
    with tempfile.TemporaryDirectory() as folder:
        cache = vantrel2.Cache()
        cache.AddRoot(folder)
        key = "https://example.com/a"
        stores = [lambda: cache.SaveToCacheNoExpire(key, "etag1", memoryview(b"payload")),
                  lambda: cache.SaveToCacheStr(key, "Tue, 05 Mar 2030 14:03:09 GMT", '"W/x"', memoryview(bytes(300))),
                  lambda: cache.SaveToCacheStr(key, "Tue, 05 Mar 2002 14:03:09 GMT", "", memoryview(b""))]
        for store in stores:
            assert store()
            yield next(Path(folder).iterdir()).read_bytes()


def cert_store_file():
    with tempfile.TemporaryDirectory() as folder:
        store = vantrel2.CertStore()
        assert store.CreateFileStore(f"{folder}/s.store")
        for name in ("rsa.pem", "ec.pem"):
            cert = vantrel2.Cert()
            assert cert.LoadFromFile(str(HERE / "identities" / name)) and store.AddCertificate(cert)
            yield Path(folder, "s.store").read_bytes()
    yield certificate_der()


def container_map():
    def record(name, flags, signature_bits, exchange_bits):
        return name.encode("utf-16-le").ljust(80, b"\0")[:80] + struct.pack("<BBHH", flags, 0, signature_bits,
                                                                            exchange_bits)
    yield record("le-1234", 3, 2048, 0) + record("x" * 40, 1, 0, 1024) + record("", 0, 0, 0)
    yield record("ü", 2, 256, 256) + b"tail"


# Proxies and name servers


def proxy_replies():
    """An option byte (0 SOCKS4, 1 SOCKS5, 2 HTTP CONNECT, 3 HTTP; 4 a login; 8 TLS; the HTTP logon above), the reply."""
    address, port = bytes([10, 0, 0, 1]), struct.pack(">H", 443)
    socks5 = b"\x05\x00\x00\x01" + address + port
    yield b"\x00" + b"\x00\x5a" + port + address
    yield b"\x00" + b"\x00\x5b" + port + address
    yield b"\x01" + b"\x05\x00" + socks5
    yield b"\x01" + b"\x05\x00" + b"\x05\x00\x00\x03\x0bexample.com" + port
    yield b"\x01" + b"\x05\x00" + b"\x05\x00\x00\x04" + bytes(15) + b"\x01" + port
    yield b"\x05" + b"\x05\x02" + b"\x01\x00" + socks5
    yield b"\x05" + b"\x05\xff"
    yield b"\x05" + b"\x05\x02" + b"\x01\x01"
    yield b"\x02" + b"HTTP/1.1 200 Connection established\r\nProxy-Agent: p/1\r\n\r\nafter the tunnel opened"
    yield b"\x02" + b"HTTP/1.0 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nforbidden"
    denied = b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: %s\r\nContent-Length: 0\r\n\r\n"
    yield b"\x06" + denied % b'Basic realm="p"' + b"HTTP/1.1 200 OK\r\n\r\n"
    challenge = next(iter(ntlm_messages()))
    yield b"\x16" + denied % (b"NTLM " + base64.b64encode(challenge)) + b"HTTP/1.1 200 OK\r\n\r\n"
    digest = b'Digest realm="p", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", qop="auth", algorithm=MD5, opaque="5c"'
    yield b"\x26" + denied % digest + b"HTTP/1.1 200 OK\r\n\r\n"
    yield b"\x03" + b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"


def ntlm_messages():
    engine = vantrel2.Ntlm()
    for name, value in (("Domain", "d"), ("UserName", "user"), ("Password", "secret"), ("TargetName", "t"),
                        ("DnsDomainName", "a.example"), ("NtlmVersion", 2), ("NetBiosComputerName", "PC"),
                        ("NetBiosDomainName", "D")):
        setattr(engine, name, value)
    yield base64.b64decode(engine.GenType2(engine.GenType1()))


def socks_requests():
    """An option byte (1 a login is needed, 2 it is wrong, 4 the connect fails), then what the client sends."""
    port, address = struct.pack(">H", 80), bytes([93, 184, 216, 34])
    request = b"\x05\x01\x00\x01" + address + port
    yield b"\x00" + b"\x04\x01" + port + address + b"user\0"
    yield b"\x04" + b"\x04\x01" + port + bytes([0, 0, 0, 1]) + b"\0example.com\0"
    yield b"\x00" + b"\x05\x01\x00" + request
    yield b"\x00" + b"\x05\x02\x00\x02" + b"\x05\x01\x00\x03\x0bexample.com" + port
    yield b"\x01" + b"\x05\x02\x00\x02" + b"\x01\x04user\x06secret" + request
    yield b"\x03" + b"\x05\x01\x02" + b"\x01\x04user\x05wrong"
    yield b"\x04" + b"\x05\x01\x00" + b"\x05\x01\x00\x04" + bytes(15) + b"\x01" + port
    yield b"\x00" + b"\x05\x01\x00" + b"\x05\x02\x00\x01" + address + port


def dns_answer():
    import dns.message
    import dns.rrset
    query = dns.message.make_query("example.com", "MX")
    answer = dns.message.make_response(query)
    answer.answer.append(dns.rrset.from_text("example.com.", 300, "IN", "MX", "10 mx1.example.com.",
                                             "5 mx0.example.net.", "10 mx2.example.com."))
    yield answer.to_wire()
    query = dns.message.make_query("s._domainkey.example.com", "TXT")
    answer = dns.message.make_response(query)
    key = '"v=DKIM1; k=rsa; p=MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQ" "DwIRP/UC3SBsEmGqZ9ZJW3/DkMoGeLnQg1fWn7/zYt"'
    answer.answer.append(dns.rrset.from_text("s._domainkey.example.com.", 60, "IN", "TXT", key, '"second"'))
    answer.answer.append(dns.rrset.from_text("s._domainkey.example.com.", 60, "IN", "CNAME", "other.example.com."))
    yield answer.to_wire()
    empty = dns.message.make_response(dns.message.make_query("example.com", "MX"))
    empty.set_rcode(3)
    yield empty.to_wire()


# Cards

(P11_INITIALIZE, P11_INFO, P11_SLOTS, P11_SLOT_INFO, P11_TOKEN_INFO, P11_MECHANISMS, P11_MECHANISM_INFO, P11_OPEN,
 P11_LOGIN, P11_LOGOUT, P11_FIND_INIT, P11_FIND, P11_OBJECT, P11_SIGN_INIT, P11_SIGN, P11_OTHER) = range(16)


def p11_answer(call, data=b"", result=0):
    return struct.pack(">BBH", call, result, len(data)) + data


def p11_object(handle, attributes):
    return p11_answer(P11_OBJECT, bytes([handle]) + b"".join(
        struct.pack(">IH", kind, len(value)) + value for kind, value in attributes))


def p11_numbers(*numbers):
    return b"".join(struct.pack(">I", number) for number in numbers)


def pkcs11_answers():
    """What a token with one RSA certificate and its key answers; then one that refuses the PIN, and an empty one."""
    from cryptography import x509

    ulong = functools.partial(struct.pack, "<Q")
    pem = IDENTITY.read_bytes()
    certificate = x509.load_pem_x509_certificate(pem)
    modulus = certificate.public_key().public_numbers().n.to_bytes(certificate.public_key().key_size // 8, "big")
    info = struct.pack("<2B32s6xQ32s2B6x", 2, 40, b"Example".ljust(32), 0, b"Answers".ljust(32), 1, 0)
    slot = struct.pack("<64s32sQ4B4x", b"Reader 0".ljust(64), b"Example".ljust(32), 7, 1, 0, 1, 0)
    token = struct.pack("<32s32s16s16s11Q4B16s4x", b"token".ljust(32), b"Example".ljust(32), b"model".ljust(16),
                        b"0123456789".ljust(16), 0x40D, 10, 0, 10, 0, 8, 4, 0, 0, 0, 0, 1, 0, 1, 0,
                        b"2024030514030900")
    common = [p11_answer(P11_INFO, info), p11_answer(P11_SLOTS, p11_numbers(0, 5)), p11_answer(P11_SLOT_INFO, slot),
              p11_answer(P11_TOKEN_INFO, token), p11_answer(P11_MECHANISMS, p11_numbers(1, 0xD, 0x40, 0x1041)),
              p11_answer(P11_MECHANISM_INFO, struct.pack("<3Q", 1024, 4096, 0x2800)), p11_answer(P11_OPEN, b"\x07")]
    objects = [p11_object(2, [(0, ulong(1)), (0x80, ulong(0)), (0x11, certificate.public_bytes(
                   serialization.Encoding.DER)), (0x101, certificate.subject.public_bytes()), (0x102, b"\x01")]),
               p11_object(4, [(0, ulong(3)), (0x100, ulong(0)), (0x120, modulus), (0x102, b"\x01"), (0x108, b"\x01")])]
    finds = [p11_answer(P11_FIND, p11_numbers(handle)) for handle in (2, 4, 4, 2, 4)]
    signature = p11_answer(P11_SIGN, bytes(range(256)) * (len(modulus) // 256) + bytes(len(modulus) % 256))
    yield b"".join(common + [p11_answer(P11_LOGIN)] + finds + objects + [signature, signature])
    yield b"".join(common + [p11_answer(P11_LOGIN, result=2), p11_answer(P11_LOGIN, result=6)] + finds + objects)
    yield b"".join(common[:2] + [p11_answer(P11_TOKEN_INFO, result=4), p11_answer(P11_SLOTS, result=5)])


(SC_CONTEXT, SC_READERS, SC_GROUPS, SC_CONNECT, SC_RECONNECT, SC_STATUS, SC_ATR, SC_STATUS_CHANGE, SC_TRANSMIT,
 SC_CONTROL, SC_ATTRIBUTE, SC_OTHER) = range(12)


def pcsc_answers():
    """A reader with a card that answers a SELECT and GET RESPONSE; then a service with no readers, and a card gone."""
    atr = bytes.fromhex("3B8F8001804F0CA000000306030001000000006A")
    readers = b"Example Reader 00 00\0Other Reader 01 00\0\0"
    common = [p11_answer(SC_CONTEXT), p11_answer(SC_READERS, readers), p11_answer(SC_GROUPS, b"SCard$DefaultReaders\0\0"),
              p11_answer(SC_STATUS_CHANGE, struct.pack(">IB", 0x22, len(atr)) + atr + struct.pack(">IB", 0x12, 0))]
    card = [p11_answer(SC_CONNECT, b"\2"), p11_answer(SC_STATUS, b"\5\2Example Reader 00 00\0"), p11_answer(SC_ATR, atr),
            p11_answer(SC_TRANSMIT, b"\x61\x1c"), p11_answer(SC_TRANSMIT, bytes(range(28)) + b"\x90\x00"),
            p11_answer(SC_ATTRIBUTE, atr), p11_answer(SC_ATTRIBUTE, b"Example\0"), p11_answer(SC_ATTRIBUTE, b"\1\0\x20\0"),
            p11_answer(SC_CONTROL, b"\x06\x04\x42\x33\x00\x12"), p11_answer(SC_RECONNECT, b"\1")]
    yield b"".join(common + card)
    yield b"".join([p11_answer(SC_CONTEXT), p11_answer(SC_READERS, result=4)])
    yield b"".join(common + [p11_answer(SC_CONNECT, result=2), p11_answer(SC_STATUS, result=3)])
