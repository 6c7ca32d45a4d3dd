"""The client's retries with a lower version, its verdict on the server before its Finished, and what TLS 1.3 no longer
has."""
import contextlib
import hashlib
import socket

import pytest
import scripted_peer as wire
from peers import pki, tls
from scripted_peer import FALLBACK_SCSV, Peer
from tls_sockets import assert_refused, connected

ROOT = pki.root()


def retry_request(peer):
    """Answers a hello that offers TLS 1.3 with a HelloRetryRequest, and then falls silent."""
    peer.receive()
    extensions = wire.extension(43, b"\3\4") + wire.extension(51, b"\0\x17")
    request = hashlib.sha256(b"HelloRetryRequest").digest()
    peer.send(wire.SERVER_HELLO, wire.TLS12 + request + b"\0" + wire.TLS13_SUITE + b"\0" + wire.prefixed(2, extensions))
    peer.send_record(wire.CHANGE_CIPHER_SPEC, b"\1")
    peer.receive()


def hang_up(peer):
    """Cuts a hello that offers TLS 1.3 short, as something on the path may."""


def hang_up_after_choosing_tls13(peer):
    """Answers a hello with TLS 1.3, and hangs up before the encrypted part of its flight."""
    def stop(kind, body):
        if kind == wire.ENCRYPTED_EXTENSIONS:
            raise EOFError("cut short")
        return [(kind, body)]

    peer.edit = stop
    with contextlib.suppress(EOFError):
        peer.serve13(tls.localhost())


def tls13_refused_then(first, random_end):
    """A server that `first` mistreats every hello with TLS 1.3, and answers the others with TLS 1.2 and a random
    that ends with `random_end`. Its outcomes are the hellos, as (offers TLS 1.3, carries TLS_FALLBACK_SCSV), and then
    what its handshake gave."""
    def serve(connection):
        hello = connection.recv(512, socket.MSG_PEEK | socket.MSG_WAITALL)[9:]
        offers_tls13 = 43 in wire.hello_extensions(hello)
        hellos.append((offers_tls13, FALLBACK_SCSV in wire.suites_of(hello)))
        peer = Peer(connection)
        return first(peer) if offers_tls13 else peer.serve(tls.localhost(), random_end=random_end)

    hellos = []
    server = tls.Server(serve)
    server.hellos = hellos
    return server


@pytest.mark.parametrize("first", [hang_up, retry_request, hang_up_after_choosing_tls13])
@pytest.mark.parametrize("random_end, reason", [(b"", None), (b"DOWNGRD\1", 107), (b"DOWNGRD\0", 103)])
def test_a_retry_says_it_falls_back_and_checks_for_a_downgrade(first, random_end, reason):
    with tls13_refused_then(first, random_end) as server:
        if reason:
            assert_refused(server.port, reason, "TLS 1.")
        else:
            connected(server.port)
    assert server.hellos == [(True, False), (False, True)]
    if reason:
        assert repr(server.outcomes[-1]) == repr(wire.AlertReceived(47))


def test_a_hello_without_tls13_by_choice_is_no_fallback():
    with tls13_refused_then(hang_up, b"DOWNGRD\1") as server:
        connected(server.port, SslProtocol="TLS 1.2")
    assert server.hellos == [(False, False)]


def serving(identity, chain=None, version=None):
    method = Peer.serve13 if version == "TLS 1.3" else Peer.serve
    options = {} if version == "TLS 1.3" else {"chain": chain or identity.chain}
    return tls.Server(lambda connection: method(Peer(connection), identity, **options))


@pytest.mark.parametrize("version", ["TLS 1.2", "TLS 1.3"])
@pytest.mark.parametrize("identity, alert", [
    (lambda: ROOT.issue("localhost", key=pki.shared_key(), hosts=["localhost"]), None),
    (lambda: pki.root().issue("localhost", key=pki.shared_key(), hosts=["localhost"]), 48),
    (lambda: ROOT.issue("localhost", key=pki.shared_key(), hosts=["localhost"], valid=(-9, -2)), 45),
    (lambda: ROOT.issue("localhost", key=pki.shared_key(), hosts=["elsewhere.example"]), 42),
], ids=["trusted", "unknown issuer", "expired", "other host"])
def test_server_is_judged_before_the_client_finishes(version, identity, alert):
    with tls.trusting(ROOT), serving(identity(), version=version) as server:
        if alert:
            assert_refused(server.port, 106, "Server certificate verification failed.", RequireSslCertVerify=True,
                           SslProtocol=version)
        else:
            connected(server.port, RequireSslCertVerify=True, SslProtocol=version)
    alerts = [outcome.args[0] for outcome in server.outcomes if isinstance(outcome, wire.AlertReceived)]
    assert alerts == ([alert] if alert else []), server.outcomes


@pytest.mark.parametrize("protected, reason", [(False, None), (True, 127)])
def test_tls13_change_cipher_spec_travels_only_in_the_clear(protected, reason):
    def serve(connection):
        def edit(kind, body):
            if kind == wire.ENCRYPTED_EXTENSIONS:
                keys, peer.outgoing = peer.outgoing, peer.outgoing if protected else None
                peer.send_record(wire.CHANGE_CIPHER_SPEC, b"\1")
                peer.outgoing = keys
            return [(kind, body)]
        peer = Peer(connection, edit)
        return peer.serve13(tls.localhost())

    with tls.Server(serve) as server:
        if reason:
            assert_refused(server.port, reason, "Received a protected ChangeCipherSpec.", SslProtocol="TLS 1.3")
        else:
            connected(server.port, SslProtocol="TLS 1.3")
    assert repr(server.outcomes) == repr([wire.AlertReceived(10)] if reason else [None])
