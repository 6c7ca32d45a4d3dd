"""The server against scripted clients that break the rules of the handshake, one table for each rule.

After each case a client that keeps the rules must still get through on the same listener.
"""
import subprocess

import pytest
import scripted_peer as wire
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding
from peers import tls
from scripted_peer import (DHE_SUITE, ECDHE_SUITE, FALLBACK_SCSV, RENEGOTIATION_INFO, RENEGOTIATION_SCSV, RSA_SUITE,
                           SERVER_HELLO, SERVER_KEY_EXCHANGE, TLS10, TLS11, TLS12, Peer, client_hello, extension,
                           prefixed, u16_list)
from support import succeeds
from tls_sockets import accepting, assert_echoes, listening, python_client

GROUPS = (wire.SUPPORTED_GROUPS, u16_list(23))
POINTS = (wire.POINT_FORMATS, b"\1\0")
SECURE = (RENEGOTIATION_INFO, b"\0")
ALERT = "alert"
CBC_SUITE = b"\x00\x2f"


def answer(client, listener=None, **settings):
    """Runs `client(peer)` against the server. Gives what it returned, or the alert that ended it as (ALERT, code),
    and the server's log."""
    listener = listener or listening(**settings)
    outcome = []

    def run(connection):
        try:
            outcome.append(client(Peer(connection)))
        except wire.AlertReceived as alert:
            outcome.append((ALERT, alert.args[0]))
        except OSError as error:
            outcome.append(error)

    with accepting(listener, run):
        log = listener.LastErrorText
    still_serves(listener)
    return outcome[0], log


def still_serves(listener):
    with accepting(listener, python_client()) as accepted:
        assert_echoes(succeeds(listener, accepted))


def flight_of(body, **settings):
    """The server's answer to a ClientHello: its first flight by message kind, or (ALERT, code)."""
    return answer(lambda peer: peer.hello(body), **settings)[0]


def alert_for(body, **settings):
    """The alert that ends the server's answer, or SERVER_HELLO."""
    outcome = flight_of(body, **settings)
    return outcome[1] if isinstance(outcome, tuple) else SERVER_HELLO


def chosen_field(body, start, end, **settings):
    """The bytes of the ServerHello from `start` to `end`, or the alert that ended the server's answer."""
    outcome = flight_of(body, **settings)
    return outcome[1] if isinstance(outcome, tuple) else outcome[SERVER_HELLO][start:end]


@pytest.mark.parametrize("suite, extensions, answered", [
    (ECDHE_SUITE, [GROUPS, SECURE], {RENEGOTIATION_INFO}),
    (ECDHE_SUITE, [GROUPS, SECURE, POINTS], {RENEGOTIATION_INFO, wire.POINT_FORMATS}),
    (RSA_SUITE, [GROUPS, SECURE, POINTS], {RENEGOTIATION_INFO}),
    (ECDHE_SUITE, [GROUPS, POINTS], set()),
])
def test_only_offered_extensions_are_answered(suite, extensions, answered):
    flight = flight_of(client_hello([suite], extensions))
    assert set(wire.server_hello_extensions(flight[SERVER_HELLO])) == answered


def signed_part(suite, body):
    """The parameters of a ServerKeyExchange, and the rest."""
    if suite == ECDHE_SUITE:
        end = 4 + body[3]
    else:
        end = 0
        for _ in range(3):
            end += 2 + int.from_bytes(body[end:end + 2], "big")
    return body[:end], body[end:]


@pytest.mark.parametrize("suite", [DHE_SUITE, ECDHE_SUITE])
@pytest.mark.parametrize("schemes, chosen", [
    (None, 0x0201),
    ([0x0601, 0x0201, 0x0401], 0x0401),
    ([0x0603, 0x0804, 0x0501], 0x0501),
    ([0x0201], 0x0201),
    ([0x0804, 0x0403, 0x0101], 40),
])
def test_key_exchange_is_signed_with_a_scheme_that_the_client_lists(suite, schemes, chosen):
    extensions = [GROUPS] + ([(wire.SIGNATURE_ALGORITHMS, u16_list(*schemes))] if schemes else [])
    hello = client_hello([suite], extensions)
    flight = flight_of(hello)
    if chosen == 40:
        assert flight == (ALERT, 40)
        return
    parameters, signature = signed_part(suite, flight[SERVER_KEY_EXCHANGE])
    assert int.from_bytes(signature[:2], "big") == chosen
    digest = {2: hashes.SHA1(), 4: hashes.SHA256(), 5: hashes.SHA384()}[signature[0]]
    signed = hello[2:34] + flight[SERVER_HELLO][2:34] + parameters
    tls.localhost().key.public_key().verify(signature[4:], signed, padding.PKCS1v15(), digest)


@pytest.mark.parametrize("suites, extensions, chosen", [
    ([ECDHE_SUITE, DHE_SUITE, RSA_SUITE], [GROUPS, POINTS], ECDHE_SUITE),
    ([ECDHE_SUITE, DHE_SUITE, RSA_SUITE], [], DHE_SUITE),
    ([ECDHE_SUITE, RSA_SUITE], [(wire.SUPPORTED_GROUPS, u16_list(29, 30))], RSA_SUITE),
    ([ECDHE_SUITE, DHE_SUITE], [GROUPS, (wire.POINT_FORMATS, b"\1\1")], 47),
    ([ECDHE_SUITE, DHE_SUITE], [(wire.SUPPORTED_GROUPS, u16_list(22)), (wire.POINT_FORMATS, b"\1\1")], DHE_SUITE),
    ([ECDHE_SUITE, DHE_SUITE], [GROUPS, (wire.SIGNATURE_ALGORITHMS, u16_list(0x0403))], 40),
    ([ECDHE_SUITE, RSA_SUITE], [GROUPS, (wire.SIGNATURE_ALGORITHMS, u16_list(0x0804))], RSA_SUITE),
    ([ECDHE_SUITE], [], 40),
    ([wire.TLS13_SUITE], [GROUPS], 40),
])
def test_suite_is_one_whose_key_exchange_the_client_can_complete(suites, extensions, chosen):
    assert chosen_field(client_hello(suites, extensions), 35, 37) == chosen


@pytest.mark.parametrize("version, settings, outcome", [
    (TLS11, {}, 86),
    (TLS10, {"SslProtocol": "TLS 1.0 or lower"}, 86),
    (TLS12, {}, SERVER_HELLO),
    (TLS11, {"SslProtocol": "TLS 1.1"}, SERVER_HELLO),
])
def test_fallback_below_our_highest_version_is_refused(version, settings, outcome):
    assert alert_for(client_hello([CBC_SUITE, FALLBACK_SCSV], version=version), **settings) == outcome


SOUND_EXTENSIONS = [(wire.SERVER_NAME, prefixed(2, b"\0" + prefixed(2, b"localhost"))), GROUPS, POINTS,
                    (wire.SIGNATURE_ALGORITHMS, u16_list(0x0401)), SECURE]
MALFORMED_HELLOS = {
    "sound": client_hello([ECDHE_SUITE], SOUND_EXTENSIONS),
    "a byte after the extensions": client_hello(tail=b"\0"),
    "a byte in place of the extensions": client_hello()[:-2] + b"\0",
    "an extension beyond its block": client_hello(extensions=extension(23, b"")[:-1] + b"\1"),
    "a block that ends inside an extension": client_hello(extensions=extension(23, b"") + b"\0\1"),
    "a session id of 33 bytes": client_hello(session_id=bytes(33)),
    "no cipher suites": client_hello(suites=()),
    "an odd list of suites": client_hello(suites=(RSA_SUITE, b"\0")),
    "no compression method": client_hello(compression=b""),
    "an extension twice": client_hello(extensions=[(23, b""), (23, b"")]),
    "no signature algorithms": client_hello(extensions=[(wire.SIGNATURE_ALGORITHMS, u16_list())]),
    "an odd list of signature algorithms": client_hello(extensions=[(wire.SIGNATURE_ALGORITHMS, b"\0\3\4\1\2")]),
    "signature algorithms beyond their extension": client_hello(extensions=[(wire.SIGNATURE_ALGORITHMS, b"\0\4\4\1")]),
    "no groups": client_hello(extensions=[(wire.SUPPORTED_GROUPS, u16_list())]),
    "an odd list of groups": client_hello(extensions=[(wire.SUPPORTED_GROUPS, b"\0\3\0\x17\0")]),
    "no point formats": client_hello(extensions=[(wire.POINT_FORMATS, b"\0")]),
    "no server names": client_hello(extensions=[(wire.SERVER_NAME, prefixed(2, b""))]),
    "an empty server name": client_hello(extensions=[(wire.SERVER_NAME, prefixed(2, b"\0\0\0"))]),
    "two host names": client_hello(extensions=[(wire.SERVER_NAME, prefixed(2, b"\0\0\1a" * 2))]),
    "bytes after the server names": client_hello(extensions=[(wire.SERVER_NAME, prefixed(2, b"\0\0\1a") + b"a")]),
    "a renegotiation_info of the wrong length": client_hello(extensions=[(RENEGOTIATION_INFO, b"\2\0")]),
    "an extended_master_secret with a body": client_hello(extensions=[(wire.EXTENDED_MASTER_SECRET, b"\0")]),
}


@pytest.mark.parametrize("case", MALFORMED_HELLOS)
def test_hello_is_parsed_strictly(case):
    assert alert_for(MALFORMED_HELLOS[case]) == (SERVER_HELLO if case == "sound" else 50)


def padded_hello(size):
    """A sound ClientHello message of `size` bytes."""
    body = client_hello(extensions=[(21, bytes(size - 4 - len(client_hello()) - 4))])
    return bytes([wire.CLIENT_HELLO]) + prefixed(3, body)


def in_records(body, size=16384):
    """A ClientHello message with this body, cut into handshake records of `size` bytes."""
    return [(wire.HANDSHAKE, part) for part in wire.split(bytes([wire.CLIENT_HELLO]) + prefixed(3, body), size)]


# As long as each of its length fields can say: 131,396 bytes of body.
LARGEST_HELLO = client_hello([RSA_SUITE] + [b"\xfe\xfe"] * 32766, [(21, bytes(65531))], session_id=bytes(32),
                             compression=bytes(255))


def sent_in_records(*records):
    def client(peer):
        for kind, data in records:
            peer.send_record(kind, data)
        return peer.receive()[0]
    return client


@pytest.mark.parametrize("records, outcome", [
    ([(wire.HANDSHAKE, padded_hello(16384))], SERVER_HELLO),
    ([(wire.HANDSHAKE, padded_hello(16385)[:16385])], (ALERT, 22)),
    ([(wire.HANDSHAKE, part) for part in wire.split(padded_hello(60000), 16384)], SERVER_HELLO),
    (in_records(LARGEST_HELLO), SERVER_HELLO),
    (in_records(client_hello(extensions=[(0x4000 + code, b"") for code in range(16383)])), SERVER_HELLO),
    (in_records(client_hello(extensions=[(21, bytes(65500))])), SERVER_HELLO),
    (in_records(client_hello(extensions=SOUND_EXTENSIONS), 1), SERVER_HELLO),
    (in_records(LARGEST_HELLO, 1000), SERVER_HELLO),
    ([(wire.HANDSHAKE, b"\1" + (len(LARGEST_HELLO) + 1).to_bytes(3, "big") + bytes(16000))], (ALERT, 50)),
    ([(wire.HANDSHAKE, b"\1\xff\xff\xff" + bytes(16000))], (ALERT, 50)),
    ([(wire.HANDSHAKE, b"\x10\1\0\1" + bytes(16000))], (ALERT, 50)),
])
def test_records_and_messages_are_bounded_before_they_are_kept(records, outcome):
    assert answer(sent_in_records(*records))[0] == outcome


def after_handshake(*records):
    def client(peer):
        peer.connect(tls.localhost())
        for send in records:
            send(peer)
        return peer.receive_record()
    return client


def raw(kind, data):
    return lambda peer: peer.connection.sendall(bytes([kind]) + TLS12 + prefixed(2, data))


def protected(kind, data):
    return lambda peer: peer.send_record(kind, data)


@pytest.mark.parametrize("records, received, alert", [
    ([protected(wire.DATA, b"x" * 16384)], 16384, None),
    ([protected(wire.DATA, b"x" * 16385)], 0, 22),
    ([raw(wire.DATA, bytes(16384 + 2048))], 0, 20),
    ([raw(wire.DATA, bytes(16384 + 2049))], 0, 22),
    ([protected(wire.CHANGE_CIPHER_SPEC, b"\1")], 0, 10),
    ([protected(wire.HANDSHAKE, b"\1\xff\xff\xff" + bytes(1000))], 0, 50),
])
def test_records_after_the_handshake(records, received, alert):
    outcomes = []

    def client(connection):
        try:
            outcomes.append(after_handshake(*records)(Peer(connection)))
        except wire.AlertReceived as error:
            outcomes.append(error.args[0])

    listener = listening()
    with accepting(listener, client) as accepted:
        data = succeeds(listener, accepted).ReceiveBytesN(received) if received else accepted.ReceiveBytes()
        assert len(data) == received, accepted.LastErrorText
        if not alert:
            accepted.Close(100)
    assert not alert or outcomes == [alert]
    still_serves(listener)


def ephemeral(suite, value):
    """A key exchange whose ClientKeyExchange carries `value(sound value, prime)`; the prime is None for ECDHE."""
    return lambda peer: peer.connect_ephemeral(suite, value)


P_MINUS = {"0": lambda p: 0, "1": lambda p: 1, "p - 1": lambda p: p - 1, "p": lambda p: p, "p + 1": lambda p: p + 1}


@pytest.mark.parametrize("suite, value, outcome", [
    (DHE_SUITE, None, None),
    (DHE_SUITE, lambda sound, p: b"\0" + sound.rjust(len(wire.number(p)), b"\0"), 47),
    (DHE_SUITE, lambda sound, p: b"", 50),
    *[(DHE_SUITE, lambda sound, p, f=f: wire.number(f(p)) or b"\0", 47) for f in P_MINUS.values()],
    (DHE_SUITE, lambda sound, p: sound.rjust(len(wire.number(p)), b"\0"), None),
    (ECDHE_SUITE, None, None),
    (ECDHE_SUITE, lambda sound, p: b"\2" + sound[1:33], 47),
    (ECDHE_SUITE, lambda sound, p: b"\6" + sound[1:], 47),
    (ECDHE_SUITE, lambda sound, p: sound + b"\0", 47),
    (ECDHE_SUITE, lambda sound, p: sound[:-1] + bytes([sound[-1] ^ 1]), 47),
], ids=["dhe", "longer than p", "empty", *[f"dhe {name}" for name in P_MINUS], "padded to p", "ecdhe", "compressed",
        "hybrid", "long point", "off the curve"])
def test_client_key_exchange_values_are_checked(suite, value, outcome):
    result, log = answer(ephemeral(suite, value))
    assert result == ((ALERT, outcome) if outcome else None), log


@pytest.mark.parametrize("suite, change", [
    (DHE_SUITE, lambda body: [body[:-1]]),
    (DHE_SUITE, lambda body: [body + b"\0"]),
    (ECDHE_SUITE, lambda body: [body[:-1]]),
    (ECDHE_SUITE, lambda body: [b"\0"]),
], ids=["dhe shorter than its length", "dhe byte after", "ecdhe shorter than its length", "ecdhe empty"])
def test_client_key_exchange_is_parsed_strictly(suite, change):
    def client(peer):
        peer.edit = wire.editing(wire.CLIENT_KEY_EXCHANGE, change)
        peer.connect_ephemeral(suite)
    result, log = answer(client)
    assert result == (ALERT, 50), log


@pytest.mark.parametrize("methods, outcome", [(b"\1", 47), (b"\1\2\3", 47), (b"\1\0", SERVER_HELLO),
                                              (b"\0\1", SERVER_HELLO)])
def test_compression_methods_must_include_null(methods, outcome):
    assert alert_for(client_hello(compression=methods)) == outcome


def twice(kind):
    """An edit that also sends a ChangeCipherSpec before the message of that kind."""
    def edit(peer):
        def change(message_kind, body):
            if message_kind == kind:
                peer.send_record(wire.CHANGE_CIPHER_SPEC, b"\1")
            return [(message_kind, body)]
        return change
    return edit


def spoiled_finished(peer):
    return wire.editing(wire.FINISHED, wire.spoil)


@pytest.mark.parametrize("edit, alert", [
    (twice(wire.FINISHED), 10),
    (twice(wire.CLIENT_KEY_EXCHANGE), 10),
    (spoiled_finished, 51),
])
def test_change_cipher_spec_and_finished_out_of_order(edit, alert):
    def client(peer):
        peer.edit = edit(peer)
        peer.connect(tls.localhost())
    assert answer(client)[0] == (ALERT, alert)


def test_change_cipher_spec_with_another_value():
    def client(peer):
        peer.hello(client_hello())
        peer.send(wire.CLIENT_KEY_EXCHANGE, prefixed(2, bytes(256)))
        peer.send_record(wire.CHANGE_CIPHER_SPEC, b"\2")
        return peer.receive_record()
    assert answer(client)[0] == (ALERT, 10)


def alert_record(level, description):
    return bytes([wire.ALERT]) + TLS12 + b"\0\2" + bytes([level, description])


EMPTY_HANDSHAKE_RECORD = bytes([wire.HANDSHAKE]) + TLS12 + b"\0\0"


@pytest.mark.parametrize("count, fatal, completes, between", [
    (3, False, True, b""),
    (3, True, False, b""),
    (20_000, False, False, b""),
    (20_000, False, False, EMPTY_HANDSHAKE_RECORD),
])
def test_warnings_during_the_handshake_are_bounded(count, fatal, completes, between):
    def client(peer):
        peer.connection.sendall((alert_record(1, 112) + between) * count + (alert_record(2, 40) if fatal else b""))
        if not fatal:
            peer.connect(tls.localhost())

    log = answer(client)[1]
    assert ("Server handshake failed." not in log) == completes, log
    assert log.count("descrip:") == 1 + fatal and len(log) < 5000, log
    assert ("handshake failure" in log) == fatal
    assert completes or fatal or "Too many warning alerts in a row." in log


@pytest.mark.parametrize("version, settings, outcome", [
    (b"\4\3", {}, TLS12),
    (b"\3\7", {}, TLS12),
    (b"\4\3", {"SslProtocol": "TLS 1.0"}, TLS10),
    (b"\2\0", {}, 70),
    (TLS11, {"SslProtocol": "TLS 1.2 or higher"}, 70),
])
def test_version_is_negotiated(version, settings, outcome):
    assert chosen_field(client_hello([CBC_SUITE], version=version), 0, 2, **settings) == outcome


@pytest.mark.parametrize("version, settings, answered", [
    (TLS12, {}, True),
    (TLS11, {}, True),
    (TLS10, {"SslProtocol": "TLS 1.0"}, True),
    (wire.SSL30, {}, False),
])
def test_extended_master_secret_is_answered_from_tls_1_0_on(version, settings, answered):
    flight = flight_of(client_hello([CBC_SUITE], [(wire.EXTENDED_MASTER_SECRET, b"")], version=version), **settings)
    assert flight[SERVER_HELLO][:2] == version
    assert (wire.EXTENDED_MASTER_SECRET in wire.server_hello_extensions(flight[SERVER_HELLO])) == answered


@pytest.mark.parametrize("suite", [DHE_SUITE, ECDHE_SUITE])
def test_ephemeral_key_exchanges_take_the_extended_master_secret(suite):
    def client(peer):
        peer.connect_ephemeral(suite, extended=True)
        return peer.extended

    assert answer(client)[0] is True


def binding(peer):
    return prefixed(1, peer.finished[b"client"])


@pytest.mark.parametrize("first, second, renegotiates", [
    ({}, {}, True),
    ({"secure_renegotiation": False, "suites": (RSA_SUITE, RENEGOTIATION_SCSV)}, {}, True),
    ({"secure_renegotiation": False}, {"secure_renegotiation": False}, False),
    ({"secure_renegotiation": False}, {}, False),
    ({}, {"secure_renegotiation": False}, False),
    ({}, {"suites": (RSA_SUITE, RENEGOTIATION_SCSV)}, False),
    ({}, {"secure_renegotiation": b"\x0c" + bytes(12)}, False),
    ({"extended": True}, {"extended": True}, True),
    ({}, {"extended": True}, True),
    ({"extended": True}, {}, False),
])
def test_only_a_client_that_proves_the_last_handshake_renegotiates(first, second, renegotiates):
    outcomes = []

    def client(connection):
        peer = Peer(connection)
        peer.connect(tls.localhost(), **first)
        try:
            peer.connect(tls.localhost(), **second)
            peer.send_record(wire.DATA, b"after")
        except wire.AlertReceived as alert:
            outcomes.append(alert.args[0])

    listener = listening()
    with accepting(listener, client) as accepted:
        assert succeeds(listener, accepted).ReceiveString() == ("after" if renegotiates else ""), accepted.LastErrorText
    assert outcomes == ([] if renegotiates else [40])
    still_serves(listener)


def test_first_hello_with_renegotiation_data_is_refused():
    body = client_hello(extensions=[(RENEGOTIATION_INFO, prefixed(1, bytes(12)))])
    assert alert_for(body) == 40


def test_server_does_not_renegotiate_with_a_client_that_cannot_prove_it():
    def client(connection):
        Peer(connection).connect(tls.localhost(), secure_renegotiation=False)
        connection.recv(1)

    listener = listening()
    with accepting(listener, client) as accepted:
        assert not accepted.TlsRenegotiate() and "may not renegotiate" in accepted.LastErrorText
    still_serves(listener)


@pytest.mark.parametrize("command, expected", [
    (["openssl", "s_client", "-tls1_2", "-sigalgs", "RSA+SHA384", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"],
     "Peer signing digest: SHA384"),
    (["openssl", "s_client", "-tls1_2", "-sigalgs", "RSA-PSS+SHA256", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256:AES128-SHA"],
     "Cipher is AES128-SHA"),
    (["openssl", "s_client", "-tls1_2", "-groups", "X25519", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256:AES128-GCM-SHA256"],
     "Cipher is AES128-GCM-SHA256"),
    (["openssl", "s_client", "-tls1_1", "-fallback_scsv", "-cipher", "DEFAULT:@SECLEVEL=0"], "alert number 86"),
    (["openssl", "s_client", "-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"], "Protocol  : TLSv1.1"),
    (["gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-SIGN-ALL:+SIGN-RSA-SHA512"],
     "(RSA-SHA512)"),
    (["gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-GROUP-ALL:+GROUP-X25519:-KX-ALL:+ECDHE-RSA:+RSA"],
     "-(RSA)-(AES"),
    (["gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.1:%FALLBACK_SCSV"],
     "Inappropriate fallback"),
    (["openssl", "s_client", "-tls1_2", "-cipher", "AES128-GCM-SHA256"], "Extended master secret: yes"),
    (["openssl", "s_client", "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"], "Extended master secret: yes"),
    (["gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-RSA"],
     "Options: extended master secret, safe renegotiation"),
    (["gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_SESSION_HASH"],
     "Options: safe renegotiation,\n- Handshake was completed"),
], ids=["s_client sha384", "s_client pss only", "s_client x25519 only", "s_client fallback", "s_client tls 1.1",
        "gnutls sha512", "gnutls x25519 only", "gnutls fallback", "s_client extended master secret",
        "s_client extended master secret tls 1.0", "gnutls extended master secret", "gnutls without it"])
def test_independent_clients_with_restricted_settings(command, expected):
    listener = listening()
    address = ["-connect", f"127.0.0.1:{listener.ListenPort}"] if command[0] == "openssl" else ["-p", str(listener.ListenPort), "127.0.0.1"]
    with subprocess.Popen(command + address, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as peer:
        accepted = listener.AcceptNextConnection(tls.PATIENCE * 1000)
        peer.stdin.close()
        output = peer.stdout.read().decode(errors="replace")
    assert expected in output, output + listener.LastErrorText
    still_serves(listener)
