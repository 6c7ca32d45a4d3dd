"""Just enough of TLS 1.2 and 1.3 with AES-128-GCM to play a peer that breaks the rules at a chosen point."""
import hashlib
import hmac
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, x25519
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

CHANGE_CIPHER_SPEC, ALERT, HANDSHAKE, DATA = 20, 21, 22, 23
HELLO_REQUEST, CLIENT_HELLO, SERVER_HELLO, ENCRYPTED_EXTENSIONS, CERTIFICATE, SERVER_KEY_EXCHANGE = 0, 1, 2, 8, 11, 12
CERTIFICATE_REQUEST, SERVER_HELLO_DONE, CERTIFICATE_VERIFY, CLIENT_KEY_EXCHANGE, FINISHED = 13, 14, 15, 16, 20
RSA_SUITE, DHE_SUITE, ECDHE_SUITE, TLS13_SUITE = b"\x00\x9c", b"\x00\x9e", b"\xc0\x2f", b"\x13\x01"
TLS12 = b"\x03\x03"
DH_PRIME = 2**1279 - 1


class AlertReceived(Exception):
    pass


def prefixed(width, data):
    return len(data).to_bytes(width, "big") + data


def extension(code, data):
    return code.to_bytes(2, "big") + prefixed(2, data)


def number(value):
    return value.to_bytes((value.bit_length() + 7) // 8, "big")


def hello_extensions(hello):
    """The extensions of a ClientHello by their codes."""
    rest = hello[34:]
    for width in (1, 2, 1):
        rest = rest[width + int.from_bytes(rest[:width], "big"):]
    found, rest = {}, rest[2:]
    while rest:
        end = 4 + int.from_bytes(rest[2:4], "big")
        found[int.from_bytes(rest[:2], "big")], rest = rest[4:end], rest[end:]
    return found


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

    def send_record(self, kind, data):
        if self.outgoing:
            sequence, nonce = self.outgoing.next()
            if self.tls13:
                header = bytes([DATA]) + TLS12 + (len(data) + 20).to_bytes(2, "big")
                kind, data = DATA, self.outgoing.cipher.encrypt(nonce, data + bytes([kind, 0, 0, 0]), header)
            else:
                header = sequence + bytes([kind]) + TLS12 + len(data).to_bytes(2, "big")
                data = sequence + self.outgoing.cipher.encrypt(nonce, data, header)
        self.connection.sendall(bytes([kind]) + TLS12 + prefixed(2, data))

    def receive_record(self):
        header = self.reader.read(5)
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

    def derive(self, premaster, client_random, server_random):
        self.master = prf(premaster, b"master secret" + client_random + server_random, 48)
        block = prf(self.master, b"key expansion" + server_random + client_random, 40)
        self.keys = {b"client": Direction(block[:16], block[32:36]), b"server": Direction(block[16:32], block[36:])}

    def send_finished(self, role):
        self.send_record(CHANGE_CIPHER_SPEC, b"\1")
        self.outgoing = self.keys[role]
        self.send(FINISHED, prf(self.master, role + b" finished" + self.digest(), 12))

    def receive_finished(self, role):
        assert self.receive_record() == b"\1"
        self.incoming = self.keys[role]
        expected = prf(self.master, role + b" finished" + self.digest(), 12)
        assert self.receive() == (FINISHED, expected)

    def serve(self, identity, suite=RSA_SUITE, chain=None, ask_for_certificate=False, random_end=b"", group=None):
        """A TLS 1.2 handshake. With DHE_SUITE it gives the length of the pre-master secret.

        `group` is a (prime, generator, public value) to sign in place of a sound one.
        """
        self.transcript = b""
        client_random, random = self.receive()[1][2:34], os.urandom(32 - len(random_end)) + random_end
        self.send(SERVER_HELLO, TLS12 + random + b"\0" + suite + b"\0")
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
        if suite == DHE_SUITE:
            premaster = number(pow(int.from_bytes(exchanged, "big"), secret, DH_PRIME))
        else:
            premaster = identity.key.decrypt(exchanged, padding.PKCS1v15())
        self.derive(premaster, client_random, random)
        self.receive_finished(b"client")
        self.send_finished(b"server")
        return len(premaster)

    def serve13(self, identity):
        share = x25519.X25519PrivateKey.generate()
        shared = share.exchange(x25519.X25519PublicKey.from_public_bytes(hello_extensions(self.receive()[1])[51][6:]))
        public = share.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
        extensions = extension(43, b"\3\4") + extension(51, b"\0\x1d" + prefixed(2, public))
        self.send(SERVER_HELLO, TLS12 + os.urandom(32) + b"\0" + TLS13_SUITE + b"\0" + prefixed(2, extensions))

        stage = mac(expand(mac(bytes(32), bytes(32)), b"derived", hashlib.sha256().digest()), shared)
        client, server = (expand(stage, side + b" hs traffic", self.digest()) for side in (b"c", b"s"))
        self.incoming, self.outgoing = (Direction(expand(secret, b"key", size=16), expand(secret, b"iv", size=12))
                                        for secret in (client, server))
        self.tls13 = True
        self.send(ENCRYPTED_EXTENSIONS, b"\0\0")
        self.send(CERTIFICATE, b"\0" + prefixed(3, prefixed(3, identity.der) + b"\0\0"))
        signed = b" " * 64 + b"TLS 1.3, server CertificateVerify\0" + self.digest()
        signature = identity.key.sign(signed, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())
        self.send(CERTIFICATE_VERIFY, b"\x08\x04" + prefixed(2, signature))
        self.send(FINISHED, mac(expand(server, b"finished"), self.digest()))
        self.receive()

    def connect(self, server, identity=None, secure_renegotiation=True):
        """A TLS 1.2 handshake as a client, with an RSA key exchange."""
        self.transcript = b""
        random, premaster = os.urandom(32), TLS12 + os.urandom(46)
        extensions = extension(10, b"\0\2\0\x17") + (extension(0xFF01, b"\0") if secure_renegotiation else b"")
        self.send(CLIENT_HELLO, TLS12 + random + b"\0" + prefixed(2, RSA_SUITE) + b"\1\0" + prefixed(2, extensions))
        server_random = self.receive()[1][2:34]
        while self.receive()[0] != SERVER_HELLO_DONE:
            pass
        if identity:
            self.send(CERTIFICATE, prefixed(3, b"".join(prefixed(3, link.der) for link in identity.chain)))
        self.send(CLIENT_KEY_EXCHANGE, prefixed(2, server.key.public_key().encrypt(premaster, padding.PKCS1v15())))
        if identity:
            signature = identity.key.sign(self.transcript, padding.PKCS1v15(), hashes.SHA256())
            self.send(CERTIFICATE_VERIFY, b"\4\1" + prefixed(2, signature))
        self.derive(premaster, random, server_random)
        self.send_finished(b"client")
        self.receive_finished(b"server")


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
