"""The client against servers that break the rules."""
import functools
import hashlib
import random
import socket
import threading
import types

import pytest
import scripted_peer as wire
from peers import pki, tls
from scripted_peer import Peer, editing, omit, repeat, spoil
from tls_sockets import WAIT_MS, assert_refused, connected, new_socket


def scripted(edit=None, method=Peer.serve, **options):
    return tls.Server(lambda connection: method(Peer(connection, edit), tls.localhost(), **options))


def in_hello(start, replacement):
    return editing(wire.SERVER_HELLO, lambda body: [body[:start] + replacement + body[start + len(replacement):]])


def with_extension(code, data):
    return editing(wire.SERVER_HELLO, lambda body: [body + wire.prefixed(2, wire.extension(code, data))])


@pytest.mark.parametrize("edit, reason, message", [
    (editing(wire.SERVER_KEY_EXCHANGE, omit), 102, "Expected ServerKeyExchange"),
    (editing(wire.SERVER_KEY_EXCHANGE, spoil), 100, "Failed to build ClientKeyExchange"),
    (editing(wire.CERTIFICATE, omit), 100, "No server certificate."),
    (editing(wire.CERTIFICATE, repeat), 102, "Expected ServerKeyExchange"),
    (editing(wire.FINISHED, spoil), 116, "FINISHED message is invalid (2)"),
    (in_hello(35, wire.RSA_SUITE), 102, "was not offered"),
    (in_hello(35, wire.TLS13_SUITE), 102, "was not offered"),
    (in_hello(37, b"\1"), 102, "compression method that was not offered"),
    (in_hello(26, b"DOWNGRD\0"), 103, "negotiating TLS 1.1 or below"),
    (in_hello(0, b"\4"), 105, "Unexpected major version"),
    (with_extension(43, b"\3"), 103, "Invalid supported_versions"),
    (with_extension(0xFF01, b"\1x"), 103, "verify data does not match"),
])
def test_tls12_handshake_is_refused(edit, reason, message):
    suites = "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256, TLS_AES_128_GCM_SHA256"
    with scripted(suite=wire.DHE_SUITE) as honest, scripted(edit, suite=wire.DHE_SUITE) as hostile:
        connected(honest.port, SslAllowedCiphers=suites)
        assert_refused(hostile.port, reason, message, SslAllowedCiphers=suites)


def test_tls12_marked_by_a_tls13_server_is_refused_when_tls13_was_offered():
    with scripted(random_end=b"DOWNGRD\1") as server:
        suites = "TLS_RSA_WITH_AES_128_GCM_SHA256, TLS_AES_128_GCM_SHA256"
        connected(server.port, SslProtocol="TLS 1.2", SslAllowedCiphers=suites)
        assert_refused(server.port, 107, "made it choose a lower version", SslAllowedCiphers=suites)


@pytest.mark.parametrize("edit, reason, message, alert", [
    (editing(wire.ENCRYPTED_EXTENSIONS, omit), 102, "Dequeued unexpected handshake message.", 10),
    (editing(wire.CERTIFICATE, omit), 102, "Expected server certificates", 10),
    (editing(wire.CERTIFICATE_VERIFY, omit), 102, "Dequeued unexpected handshake message.", 10),
    (editing(wire.CERTIFICATE_VERIFY, spoil), 0, "CertificateVerify signature", 51),
    (editing(wire.FINISHED, spoil), 0, "Finished verify data does not match", 51),
])
def test_tls13_handshake_is_refused(edit, reason, message, alert):
    with scripted(method=Peer.serve13) as honest, scripted(edit, Peer.serve13) as hostile:
        connected(honest.port, SslProtocol="TLS 1.3")
        assert_refused(hostile.port, reason, message, SslProtocol="TLS 1.3")
    assert repr(hostile.outcomes) == repr([wire.AlertReceived(alert)])


@pytest.mark.parametrize("kind, data, message", [
    (wire.DATA, b"injected", "application data during the handshake"),
    (wire.CHANGE_CIPHER_SPEC, b"\1", "received a ChangeCipherSpec before"),
    (wire.ALERT, b"\1", "alert is too short"),
    (wire.ALERT, b"\1\0", "close-notify during the handshake"),
    (99, b"x", "Invalid TLS record type."),
])
def test_record_out_of_place(kind, data, message):
    def serve(connection):
        def edit(message_kind, body):
            if message_kind == wire.SERVER_HELLO_DONE:
                peer.send_record(kind, data)
            return [(message_kind, body)]
        peer = Peer(connection, edit)
        peer.serve(tls.localhost())

    with tls.Server(serve) as server:
        assert_refused(server.port, 109, message)


def raw_record(kind, size):
    return lambda peer: peer.connection.sendall(bytes([kind]) + wire.TLS12 + wire.prefixed(2, bytes(size)))


@pytest.mark.parametrize("send, received, alert", [
    (lambda peer: peer.send_record(wire.DATA, b"x" * 16384, padding=0), 16384, 0),
    (lambda peer: peer.send_record(wire.DATA, b"x" * 16384, padding=1), 0, 22),
    (lambda peer: peer.send_record(wire.DATA, b"x" * 16000, padding=400), 0, 22),
    (raw_record(wire.DATA, 16384 + 256), 0, 20),
    (raw_record(wire.DATA, 16384 + 257), 0, 22),
    (lambda peer: peer.send_record(wire.HANDSHAKE, b"\4\xff\xff\xff" + bytes(1000)), 0, 50),
], ids=["full record", "padded beyond the limit", "padded within the ciphertext limit", "ciphertext at its limit",
        "ciphertext beyond its limit", "huge ticket"])
def test_tls13_records_after_the_handshake_are_bounded(send, received, alert):
    def serve(connection):
        peer = Peer(connection)
        peer.serve13(tls.localhost())
        send(peer)
        peer.receive_record()

    with tls.Server(serve) as server:
        sock = connected(server.port, SslProtocol="TLS 1.3")
        data = sock.ReceiveBytesN(received) if received else sock.ReceiveBytes()
        assert len(data) == received, sock.LastErrorText
        sock.Close(100)
    assert repr(server.outcomes) == repr([wire.AlertReceived(alert)])


def test_retry_without_tls13_stays_within_the_setting():
    def hang_up(connection):
        hello = Peer(connection).receive()[1]
        return len(hello), 43 in wire.hello_extensions(hello)

    for protocol, hellos in [("", [(508, True), (508, False)]), ("TLS 1.3", [(508, True)]), ("TLS 1.2", [(508, False)])]:
        with tls.Server(hang_up) as server:
            assert_refused(server.port, 103, "Failed to read beginning", SslProtocol=protocol)
        assert server.outcomes == hellos


def test_diffie_hellman_secret_with_a_leading_zero(monkeypatch):
    # The top byte of this prime is 1, so every other secret is a byte shorter.
    monkeypatch.setattr(wire, "DH_PRIME", 2**521 - 1)
    with scripted(suite=wire.DHE_SUITE) as server:
        for _ in range(30):
            connected(server.port)
    assert {65, 66} <= set(server.outcomes)


@pytest.mark.parametrize("group", [
    (0, 2, 5), (1, 2, 0), (2, 1, 1), (3, 2, 2), (4, 3, 2), (2**1279, 3, 5), (2**20000 - 1, 3, 5),
    (wire.DH_PRIME, 0, 5), (wire.DH_PRIME, 1, 5), (wire.DH_PRIME, 3, 0), (wire.DH_PRIME, 3, 1),
    (wire.DH_PRIME, 3, wire.DH_PRIME - 1), (wire.DH_PRIME, 3, wire.DH_PRIME + 5),
], ids=lambda group: f"{group[0].bit_length()}-bit p, g {group[1] % 10}, y {group[2] % 10}")
def test_a_signed_but_unusable_diffie_hellman_group_fails_cleanly(group):
    with scripted(suite=wire.DHE_SUITE, group=group) as server:
        sock = new_socket()
        assert not sock.Connect("localhost", server.port, True, WAIT_MS)
        assert sock.ConnectFailReason != 0, sock.LastErrorText


def test_timeout_inside_a_record_loses_nothing_and_forgery_ends_the_connection():
    timed_out = threading.Event()

    def serve(connection):
        peer, records = Peer(connection), []
        peer.serve(tls.localhost())
        peer.connection = type("Recorder", (), {"sendall": records.append})
        peer.send_record(wire.DATA, b"genuine")
        connection.sendall(records[0][:10])
        timed_out.wait(tls.PATIENCE)
        connection.sendall(records[0][10:] + records[0])
        peer.receive_record()

    with tls.Server(serve) as server:
        sock = connected(server.port)
        sock.MaxReadIdleMs = 50
        assert not sock.ReceiveString()
        sock.MaxReadIdleMs = WAIT_MS
        timed_out.set()
        assert sock.ReceiveString() == "genuine"
        assert not sock.ReceiveString() and "GCM decrypt finalize failed." in sock.LastErrorText
    assert server.outcomes[0].args == (20,)


# `extended` says whether the first and the second handshake take the extended master secret.
@pytest.mark.parametrize("genuine, first_edit, extended, message", [
    (True, None, (False, False), None),
    (False, None, (False, False), "certificate verification failed"),
    (True, with_extension(0xFF01, b"\0"), (False, False), "has no renegotiation_info"),
    (True, None, (True, True), None),
    (True, None, (True, False), "its new hello leaves it out"),
])
def test_renegotiation_is_checked(genuine, first_edit, extended, message):
    def serve(connection):
        peer = Peer(connection, first_edit)
        peer.serve(tls.localhost(), extended=extended[0])
        peer.edit = wire.unchanged
        peer.send(wire.HELLO_REQUEST, b"")
        peer.serve(tls.localhost() if genuine else pki.root().issue("localhost", key=pki.shared_key()),
                   extended=extended[1])
        peer.send_record(wire.DATA, b"after")

    with tls.Server(serve) as server, tls.trusting(tls.localhost().chain[-1]):
        sock = connected(server.port, RequireSslCertVerify=True)
        assert sock.ReceiveString() == ("" if message else "after"), sock.LastErrorText
        assert not message or message in sock.LastErrorText
    if extended == (True, False):
        assert server.outcomes[0].args == (40,), server.outcomes


@pytest.mark.parametrize("first, second, refused", [(True, True, False), (False, False, False), (True, False, True),
                                                    (False, True, True)],
                         ids=["extended", "classic", "extended then classic", "classic then extended"])
def test_a_session_resumes_only_with_the_master_secret_it_was_made_with(first, second, refused):
    session_id, masters = bytes(range(32)), []

    def serve(connection):
        peer = Peer(connection)
        if masters:
            return peer.resume(session_id, masters[0], second)
        peer.serve(tls.localhost(), session_id=session_id, extended=first)
        masters.append(peer.master)

    with tls.Server(serve) as server:
        sock = connected(server.port)
        sock.Close(WAIT_MS)
        if refused:
            assert_refused(server.port, 109, "The server resumes a session", sock)
        else:
            connected(server.port, sock).Close(WAIT_MS)
    resumption = server.outcomes[1]
    assert resumption.args == (40,) if refused else resumption is None, resumption


# A resumed session passes its extended master secret on: a renegotiation after it may not drop it.
@pytest.mark.parametrize("extended, message", [(True, None), (False, "its new hello leaves it out")])
def test_renegotiation_after_a_resumption_keeps_the_extended_master_secret(extended, message):
    session_id, masters = bytes(range(32)), []

    def serve(connection):
        peer = Peer(connection)
        if not masters:
            peer.serve(tls.localhost(), session_id=session_id, extended=True)
            masters.append(peer.master)
            return
        peer.resume(session_id, masters[0], True)
        peer.send(wire.HELLO_REQUEST, b"")
        peer.serve(tls.localhost(), extended=extended)
        peer.send_record(wire.DATA, b"after")

    with tls.Server(serve) as server:
        sock = connected(server.port)
        sock.Close(WAIT_MS)
        connected(server.port, sock)
        assert sock.ReceiveString() == ("" if message else "after"), sock.LastErrorText
        assert not message or message in sock.LastErrorText
    assert server.outcomes[1] is None if extended else server.outcomes[1].args == (40,), server.outcomes


@pytest.mark.parametrize("modulus_bits, exponent_bits, refused", [(16384, 17, False), (16384, 9000, True), (99999, 17, True)])
def test_certificate_with_a_huge_key(modulus_bits, exponent_bits, refused):
    key = pki.rsa.RSAPublicNumbers(2 ** (exponent_bits - 1) + 1, 2**modulus_bits - 1).public_key()
    extra = pki.root().issue_ca(key=types.SimpleNamespace(public_key=lambda: key))
    with scripted(chain=[tls.localhost(), extra]) as server:
        if refused:
            assert_refused(server.port, 109, "public key of a certificate is too large")
        else:
            connected(server.port)


def test_no_send_follows_one_that_stopped_inside_a_record():
    stalled = threading.Event()

    def serve(connection):
        stalled.wait(tls.PATIENCE)
        while connection.recv(1 << 20):
            pass

    with tls.Server(serve, tls.server_context()) as server:
        sock = connected(server.port)
        sock.MaxSendIdleMs = 50
        assert not sock.SendBytes(memoryview(bytes(64 << 20))) and sock.SendFailReason == 5
        stalled.set()
        sock.MaxSendIdleMs = WAIT_MS
        assert not sock.SendString("x") and "stopped inside a TLS record" in sock.LastErrorText


def test_failure_after_a_retry_request_is_retried_with_tls12():
    def serve(connection):
        peer = Peer(connection)
        if 43 not in wire.hello_extensions(connection.recv(512, socket.MSG_PEEK | socket.MSG_WAITALL)[9:]):
            return peer.serve(tls.localhost())
        peer.receive()
        extensions = wire.extension(43, b"\3\4") + wire.extension(51, b"\0\x17")
        retry = hashlib.sha256(b"HelloRetryRequest").digest()
        peer.send(wire.SERVER_HELLO, wire.TLS12 + retry + b"\0" + wire.TLS13_SUITE + b"\0" + wire.prefixed(2, extensions))
        peer.send_record(wire.CHANGE_CIPHER_SPEC, b"\1")
        peer.receive()

    with tls.Server(serve) as server:
        sock = connected(server.port)
        assert (sock.TlsVersion, sock.SslProtocol) == ("TLS 1.2", "DEFAULT")
        assert_refused(server.port, 129, "Client handshake failed.", SslProtocol="TLS 1.3 or higher")


@pytest.mark.parametrize("method, kinds", [
    (functools.partial(Peer.serve, suite=wire.DHE_SUITE, ask_for_certificate=True),
     [wire.SERVER_HELLO, wire.CERTIFICATE, wire.SERVER_KEY_EXCHANGE, wire.CERTIFICATE_REQUEST, wire.FINISHED]),
    (Peer.serve13, [wire.SERVER_HELLO, wire.ENCRYPTED_EXTENSIONS, wire.CERTIFICATE, wire.CERTIFICATE_VERIFY]),
])
def test_mutated_messages_do_no_harm(method, kinds):
    generator = random.Random(1)
    with tls.trusting(tls.localhost().chain[-1]):
        for kind in kinds:
            with scripted(editing(kind, wire.mutations(generator)), method) as server:
                for _ in range(60):
                    new_socket(RequireSslCertVerify=True).Connect("localhost", server.port, True, WAIT_MS)


@pytest.mark.parametrize("settings, count, first", [
    ({}, 38, "1301"),
    ({"SslAllowedCiphers": "Best-Practices"}, 30, "1301"),
    ({"SslProtocol": "TLS 1.0"}, 28, "1303"),
    ({"SslAllowedCiphers": "3des, unknown, aes128, 3des-cbc"}, 16, "c012"),
    ({"SslAllowedCiphers": "gcm", "UncommonOptions": "TLS_NO_ECDHE, TLS_NO_DHE"}, 4, "1301"),
])
def test_offered_suites(settings, count, first):
    with tls.Server(lambda connection: Peer(connection).receive()[1]) as server:
        assert_refused(server.port, 103, "Client handshake failed. (3)", **settings)
    assert server.outcomes[0][35:39].hex() == f"{2 * count:04x}{first}"


def test_tls12_hello_with_an_empty_extension_block_is_accepted():
    with scripted(editing(wire.SERVER_HELLO, lambda body: [body + b"\0\0"])) as server:
        connected(server.port)
