"""Just enough of TLS 1.2 and 1.3 with AES-128-GCM to play a peer that breaks the rules at a chosen point."""
import hashlib
import hmac
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, x25519
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

CHANGE_CIPHER_SPEC, ALERT, HANDSHAKE, DATA = 20, 21, 22, 23
HELLO_REQUEST, CLIENT_HELLO, SERVER_HELLO, ENCRYPTED_EXTENSIONS, CERTIFICATE, SERVER_KEY_EXCHANGE = 0, 1, 2, 8, 11, 12
CERTIFICATE_REQUEST, SERVER_HELLO_DONE, CERTIFICATE_VERIFY, CLIENT_KEY_EXCHANGE, FINISHED = 13, 14, 15, 16, 20
RSA_SUITE, DHE_SUITE, ECDHE_SUITE, TLS13_SUITE = b"\x00\x9c", b"\x00\x9e", b"\xc0\x2f", b"\x13\x01"
RENEGOTIATION_SCSV, FALLBACK_SCSV = b"\x00\xff", b"\x56\x00"
SSL30, TLS10, TLS11, TLS12 = b"\x03\x00", b"\x03\x01", b"\x03\x02", b"\x03\x03"
SERVER_NAME, SUPPORTED_GROUPS, POINT_FORMATS, SIGNATURE_ALGORITHMS, RENEGOTIATION_INFO = 0, 10, 11, 13, 0xFF01
EXTENDED_MASTER_SECRET = 23
DH_PRIME = 2**1279 - 1


class AlertReceived(Exception):
    pass


def prefixed(width, data):
    return len(data).to_bytes(width, "big") + data


def extension(code, data):
    return code.to_bytes(2, "big") + prefixed(2, data)


def number(value):
    return value.to_bytes((value.bit_length() + 7) // 8, "big")


def split(data, size):
    """Pieces of `data` of `size` bytes, the last one shorter."""
    return [data[i:i + size] for i in range(0, len(data), size)]


def extensions_of(block):
    """The extensions of a block, without its length, by their codes."""
    found = {}
    while block:
        end = 4 + int.from_bytes(block[2:4], "big")
        found[int.from_bytes(block[:2], "big")], block = block[4:end], block[end:]
    return found


def hello_extensions(hello):
    """The extensions of a ClientHello by their codes."""
    rest = hello[34:]
    for width in (1, 2, 1):
        rest = rest[width + int.from_bytes(rest[:width], "big"):]
    return extensions_of(rest[2:])


def server_hello_extensions(hello):
    return extensions_of(hello[35 + hello[34] + 3 + 2:])


def suites_of(hello):
    """The cipher suites of a ClientHello, two bytes each."""
    rest = hello[35 + hello[34]:]
    listed = rest[2:2 + int.from_bytes(rest[:2], "big")]
    return [listed[i:i + 2] for i in range(0, len(listed), 2)]


def client_hello(suites=(RSA_SUITE,), extensions=(), version=TLS12, session_id=b"", compression=b"\0", tail=b""):
    """The body of a ClientHello. `extensions` are (code, data) pairs, or the bytes of the whole block."""
    block = extensions if isinstance(extensions, bytes) else b"".join(extension(*pair) for pair in extensions)
    return (version + os.urandom(32) + prefixed(1, session_id) + prefixed(2, b"".join(suites)) + prefixed(1, compression)
            + prefixed(2, block) + tail)


def u16_list(*values):
    """An extension's list of 16-bit codes, with its length."""
    return prefixed(2, b"".join(value.to_bytes(2, "big") for value in values))


def mac(key, data):
    return hmac.digest(key, data, "sha256")


def prf(secret, seed, size):
    out, chain = b"", seed
    while len(out) < size:
        chain = mac(secret, chain)
        out += mac(secret, chain + seed)
    return out[:size]


def expand(secret, label, context=b"", size=32):
    return mac(secret, size.to_bytes(2, "big") + prefixed(1, b"tls13 " + label) + prefixed(1, context) + b"\1")[:size]


def traffic_keys(*secrets):
    """The TLS 1.3 record keys of each traffic secret."""
    return [Direction(expand(secret, b"key", size=16), expand(secret, b"iv", size=12)) for secret in secrets]


class Direction:
    def __init__(self, key, iv):
        self.cipher, self.iv, self.sequence = AESGCM(key), iv, -1

    def next(self):
        """The sequence number and the nonce of the next record."""
        self.sequence += 1
        nonce = int.from_bytes(self.iv.ljust(12, b"\0"), "big") ^ self.sequence
        return self.sequence.to_bytes(8, "big"), nonce.to_bytes(12, "big")


class Peer:
    """`edit(kind, body)` gives the handshake messages, as (kind, body) pairs, to send in place of each one."""

    def __init__(self, connection, edit=None):
        self.connection, self.reader = connection, connection.makefile("rb")
        self.edit = edit or unchanged
        self.incoming = self.outgoing = None
        self.transcript = self.pending = b""
        self.tls13 = False
        self.finished = {b"client": b"", b"server": b""}

    def send_record(self, kind, data, padding=3):
        """In TLS 1.3 the content is followed by its type and `padding` zeros."""
        if self.outgoing:
            sequence, nonce = self.outgoing.next()
            if self.tls13:
                header = bytes([DATA]) + TLS12 + (len(data) + 17 + padding).to_bytes(2, "big")
                kind, data = DATA, self.outgoing.cipher.encrypt(nonce, data + bytes([kind]) + bytes(padding), header)
            else:
                header = sequence + bytes([kind]) + TLS12 + len(data).to_bytes(2, "big")
                data = sequence + self.outgoing.cipher.encrypt(nonce, data, header)
        self.connection.sendall(bytes([kind]) + TLS12 + prefixed(2, data))

    def receive_record(self):
        header = self.reader.read(5)
        if len(header) < 5:
            raise EOFError("the peer closed the connection")
        kind, data = header[0], self.reader.read(int.from_bytes(header[3:], "big"))
        if self.incoming:
            sequence, nonce = self.incoming.next()
            if self.tls13:
                plain = self.incoming.cipher.decrypt(nonce, data, header)
                kind, data = plain[-1], plain[:-1]
            else:
                data = self.incoming.cipher.decrypt(nonce, data[8:], sequence + header[:3] + (len(data) - 24).to_bytes(2, "big"))
        if kind == ALERT:
            raise AlertReceived(data[1])
        return data

    def send(self, kind, body):
        for kind, body in self.edit(kind, body):
            message = bytes([kind]) + prefixed(3, body)
            self.transcript += message
            self.send_record(HANDSHAKE, message)

    def receive(self):
        while len(self.pending) < (end := 4 + int.from_bytes(self.pending[1:4], "big")):
            self.pending += self.receive_record()
        message, self.pending = self.pending[:end], self.pending[end:]
        self.transcript += message
        return message[0], message[4:]

    def digest(self):
        return hashlib.sha256(self.transcript).digest()

    def derive(self, premaster, client_random, server_random, session_hash=None):
        """With a `session_hash` the master secret is the extended one of RFC 7627."""
        seed = b"extended master secret" + session_hash if session_hash else b"master secret" + client_random + server_random
        self.master = prf(premaster, seed, 48)
        self.expand(client_random, server_random)

    def expand(self, client_random, server_random):
        """The keys of AES-128-GCM from the master secret."""
        block = prf(self.master, b"key expansion" + server_random + client_random, 40)
        self.keys = {b"client": Direction(block[:16], block[32:36]), b"server": Direction(block[16:32], block[36:])}

    def send_finished(self, role):
        self.send_record(CHANGE_CIPHER_SPEC, b"\1")
        self.outgoing = self.keys[role]
        self.finished[role] = prf(self.master, role + b" finished" + self.digest(), 12)
        self.send(FINISHED, self.finished[role])

    def receive_finished(self, role):
        assert self.receive_record() == b"\1"
        self.incoming = self.keys[role]
        self.finished[role] = prf(self.master, role + b" finished" + self.digest(), 12)
        assert self.receive() == (FINISHED, self.finished[role])

    def hello(self, body):
        """Sends a ClientHello and gives the server's answer up to its ServerHelloDone, by message kind."""
        self.transcript, flight = b"", {}
        self.send(CLIENT_HELLO, body)
        while SERVER_HELLO_DONE not in flight:
            kind, body = self.receive()
            flight[kind] = body
        return flight

    def serve(self, identity, suite=RSA_SUITE, chain=None, ask_for_certificate=False, random_end=b"", group=None,
              session_id=b"", extended=False):
        """A TLS 1.2 handshake. With DHE_SUITE it gives the length of the pre-master secret.

        `group` is a (prime, generator, public value) to sign in place of a sound one. With `extended` the server
        takes the extended master secret when the client offers it.
        """
        self.transcript = b""
        client_hello = self.receive()[1]
        client_random, random = client_hello[2:34], os.urandom(32 - len(random_end)) + random_end
        extended = extended and EXTENDED_MASTER_SECRET in hello_extensions(client_hello)
        answers = prefixed(2, extension(EXTENDED_MASTER_SECRET, b"")) if extended else b""
        self.send(SERVER_HELLO, TLS12 + random + prefixed(1, session_id) + suite + b"\0" + answers)
        self.send(CERTIFICATE, prefixed(3, b"".join(prefixed(3, link.der) for link in chain or identity.chain)))
        if suite == DHE_SUITE:
            secret = int.from_bytes(os.urandom(16), "big")
            values = b"".join(prefixed(2, number(n)) for n in group or (DH_PRIME, 3, pow(3, secret, DH_PRIME)))
            signature = identity.key.sign(client_random + random + values, padding.PKCS1v15(), hashes.SHA256())
            self.send(SERVER_KEY_EXCHANGE, values + b"\4\1" + prefixed(2, signature))
        if ask_for_certificate:
            self.send(CERTIFICATE_REQUEST, b"\1\1\0\2\4\1" + prefixed(2, prefixed(2, identity.cert.issuer.public_bytes())))
        self.send(SERVER_HELLO_DONE, b"")
        if ask_for_certificate:
            self.receive()
        exchanged = self.receive()[1][2:]
        session_hash = self.digest() if extended else None
        if suite == DHE_SUITE:
            premaster = number(pow(int.from_bytes(exchanged, "big"), secret, DH_PRIME))
        else:
            premaster = identity.key.decrypt(exchanged, padding.PKCS1v15())
        self.derive(premaster, client_random, random, session_hash)
        self.receive_finished(b"client")
        self.send_finished(b"server")
        return len(premaster)

    def resume(self, session_id, master, extended):
        """An abbreviated TLS 1.2 handshake that takes up a session; the ServerHello says that its master secret is the
        extended one when `extended` is set."""
        self.transcript = b""
        client_random, random = self.receive()[1][2:34], os.urandom(32)
        answers = prefixed(2, extension(EXTENDED_MASTER_SECRET, b"")) if extended else b""
        self.send(SERVER_HELLO, TLS12 + random + prefixed(1, session_id) + RSA_SUITE + b"\0" + answers)
        self.master = master
        self.expand(client_random, random)
        self.send_finished(b"server")
        self.receive_finished(b"client")

    def serve13(self, identity):
        share = x25519.X25519PrivateKey.generate()
        shared = share.exchange(x25519.X25519PublicKey.from_public_bytes(hello_extensions(self.receive()[1])[51][6:]))
        public = share.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
        extensions = extension(43, b"\3\4") + extension(51, b"\0\x1d" + prefixed(2, public))
        self.send(SERVER_HELLO, TLS12 + os.urandom(32) + b"\0" + TLS13_SUITE + b"\0" + prefixed(2, extensions))

        stage = mac(expand(mac(bytes(32), bytes(32)), b"derived", hashlib.sha256().digest()), shared)
        client, server = (expand(stage, side + b" hs traffic", self.digest()) for side in (b"c", b"s"))
        self.incoming, self.outgoing = traffic_keys(client, server)
        self.tls13 = True
        self.send(ENCRYPTED_EXTENSIONS, b"\0\0")
        self.send(CERTIFICATE, b"\0" + prefixed(3, prefixed(3, identity.der) + b"\0\0"))
        signed = b" " * 64 + b"TLS 1.3, server CertificateVerify\0" + self.digest()
        signature = identity.key.sign(signed, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())
        self.send(CERTIFICATE_VERIFY, b"\x08\x04" + prefixed(2, signature))
        self.send(FINISHED, mac(expand(server, b"finished"), self.digest()))
        master = mac(expand(stage, b"derived", hashlib.sha256().digest()), bytes(32))
        application = [expand(master, side + b" ap traffic", self.digest()) for side in (b"c", b"s")]
        self.receive()
        self.incoming, self.outgoing = traffic_keys(*application)

    def connect_ephemeral(self, suite, value=None, extended=False):
        """A TLS 1.2 handshake with DHE_SUITE or ECDHE_SUITE on secp256r1. With `value(sound, prime)` the
        ClientKeyExchange carries its bytes in place of the sound public value (the prime is None for ECDHE). With
        `extended` it offers the extended master secret and uses it when the server answers with it."""
        extensions = [(SUPPORTED_GROUPS, u16_list(23)), (POINT_FORMATS, b"\1\0")]
        hello = client_hello([suite], extensions + [(EXTENDED_MASTER_SECRET, b"")] * extended)
        flight = self.hello(hello)
        self.extended = EXTENDED_MASTER_SECRET in server_hello_extensions(flight[SERVER_HELLO])
        parameters = ByteFields(flight[SERVER_KEY_EXCHANGE])
        if suite == DHE_SUITE:
            prime, generator, public = (int.from_bytes(parameters.take(2), "big") for _ in range(3))
            secret = int.from_bytes(os.urandom(32), "big")
            sound, premaster = number(pow(generator, secret, prime)), number(pow(public, secret, prime))
            width = 2
        else:
            parameters.fields(1, 2)
            own, prime, width = ec.generate_private_key(ec.SECP256R1()), None, 1
            sound = own.public_key().public_bytes(Encoding.X962, PublicFormat.UncompressedPoint)
            premaster = own.exchange(ec.ECDH(), ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), parameters.take(1)))
        self.send(CLIENT_KEY_EXCHANGE, prefixed(width, value(sound, prime) if value else sound))
        self.derive(premaster, hello[2:34], flight[SERVER_HELLO][2:34], self.digest() if self.extended else None)
        self.send_finished(b"client")
        self.receive_finished(b"server")

    def connect(self, server, identity=None, secure_renegotiation=True, suites=(RSA_SUITE,), scheme=b"\4\1",
                extended=False):
        """A TLS 1.2 handshake as a client, with an RSA key exchange. Its renegotiation_info proves the last handshake,
        unless `secure_renegotiation` is false or gives the extension's data. With an `identity` its CertificateVerify
        is signed with the `scheme` of RSA with PKCS#1 v1.5. With `extended` it offers the extended master secret and
        uses it when the server answers with it."""
        random, premaster = os.urandom(32), TLS12 + os.urandom(46)
        binding = prefixed(1, self.finished[b"client"]) if secure_renegotiation is True else secure_renegotiation
        extensions = extension(10, b"\0\2\0\x17") + (extension(0xFF01, binding) if secure_renegotiation else b"")
        extensions += extension(EXTENDED_MASTER_SECRET, b"") if extended else b""
        hello = TLS12 + random + b"\0" + prefixed(2, b"".join(suites)) + b"\1\0" + prefixed(2, extensions)
        server_hello = self.hello(hello)[SERVER_HELLO]
        server_random = server_hello[2:34]
        self.extended = EXTENDED_MASTER_SECRET in server_hello_extensions(server_hello)
        if identity:
            self.send(CERTIFICATE, prefixed(3, b"".join(prefixed(3, link.der) for link in identity.chain)))
        self.send(CLIENT_KEY_EXCHANGE, prefixed(2, server.key.public_key().encrypt(premaster, padding.PKCS1v15())))
        session_hash = self.digest() if self.extended else None
        if identity:
            digest = {1: hashes.MD5, 2: hashes.SHA1, 4: hashes.SHA256, 5: hashes.SHA384, 6: hashes.SHA512}[scheme[0]]
            signature = identity.key.sign(self.transcript, padding.PKCS1v15(), digest())
            self.send(CERTIFICATE_VERIFY, scheme + prefixed(2, signature))
        self.derive(premaster, random, server_random, session_hash)
        self.send_finished(b"client")
        self.receive_finished(b"server")


class ByteFields:
    """Reads length-prefixed fields off the front of a message."""

    def __init__(self, data):
        self.rest = data

    def take(self, width):
        """The next field whose length takes `width` bytes."""
        size = int.from_bytes(self.rest[:width], "big")
        field, self.rest = self.rest[width:width + size], self.rest[width + size:]
        return field

    def fields(self, *sizes):
        """Passes over fields of fixed sizes."""
        for size in sizes:
            self.rest = self.rest[size:]


def unchanged(kind, body):
    return [(kind, body)]


def editing(target, change):
    """An `edit` that sends the bodies `change(body)` in place of the message of one kind."""
    return lambda kind, body: [(kind, new) for new in change(body)] if kind == target else [(kind, body)]


def omit(body):
    return []


def repeat(body):
    return [body, body]


def spoil(body):
    return [body[:-1] + bytes([body[-1] ^ 1])]


def mutations(generator):
    """A `change` that cuts a message short or overwrites a byte near its start, where the lengths are."""
    def change(body):
        place = generator.randrange(min(len(body), generator.choice([12, 80, 2000])) or 1)
        if generator.random() < 0.3:
            return [body[:place]]
        return [body[:place] + bytes([generator.choice([0, 1, 0x7F, 0xFF, generator.randrange(256)])]) + body[place + 1:]]
    return change
