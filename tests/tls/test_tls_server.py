"""The server against independent and hostile clients."""
import concurrent.futures
import contextlib
import random
import socket
import ssl

import pytest
import scripted_peer as wire
import vantrel2
from cryptography.x509.oid import ExtendedKeyUsageOID
from peers import pki, tls
from scripted_peer import Peer, editing, omit, spoil
from support import succeeds
from tls_sockets import WAIT_MS, accepting, assert_echoes, connected, listening, new_socket, python_client

CLIENT_ROOT = pki.root("Clients")
CLIENT = CLIENT_ROOT.issue_ca().issue("Client", key=pki.shared_key())


@pytest.mark.parametrize("settings, client, version, suite", [
    ({}, {}, "TLS 1.2", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"),
    ({"SslProtocol": "TLS 1.0"}, {}, "TLS 1.0", "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"),
    ({"SslProtocol": "TLS 1.0 or lower"}, {"version": ssl.TLSVersion.TLSv1_1}, "TLS 1.1", "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"),
    ({"SslAllowedCiphers": "rc4, aes256"}, {"ciphers": "kRSA+AESGCM"}, "TLS 1.2", "TLS_RSA_WITH_AES_256_GCM_SHA384"),
])
def test_python_client(settings, client, version, suite):
    listener = listening(**settings)
    with accepting(listener, python_client(**client)) as accepted:
        assert_echoes(succeeds(listener, accepted))
        assert (listener.TlsVersion, listener.TlsCipherSuite) == (version, suite)
        assert accepted.GetMyCert().SubjectCN == "localhost"


@pytest.mark.parametrize("settings, client, message", [
    ({"SslProtocol": "TLS 1.2 or higher"}, {"version": ssl.TLSVersion.TLSv1_1}, "requires higher TLS version"),
    ({}, {"version": ssl.TLSVersion.TLSv1_3}, "Unable to select suitable cipher suite."),
    ({"client_ca": "CN=Clients"}, {}, "the client provided none"),
    ({"client_ca": "CN=Others"}, {"identity": CLIENT}, "does not match any acceptable CA DN"),
    ({"client_ca": "CN=Clients"}, {"identity": pki.root("Clients").issue(key=pki.shared_key())}, "not verified"),
    ({"client_ca": "CN=Clients"},
     {"identity": CLIENT_ROOT.issue_ca(purposes=[ExtendedKeyUsageOID.SERVER_AUTH]).issue("Client", key=pki.shared_key())},
     "issuer's extended key usage does not allow"),
])
def test_client_is_refused(settings, client, message):
    listener = listening(**settings)
    with tls.trusting(CLIENT_ROOT), accepting(listener, python_client(**client)) as accepted:
        assert accepted is None and message in listener.LastErrorText, listener.LastErrorText


@pytest.mark.parametrize("version", [ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_2])
def test_client_certificate_and_renegotiation(version):
    listener = listening(client_ca=" CN=Clients ")
    with tls.trusting(CLIENT_ROOT), accepting(listener, python_client(identity=CLIENT, version=version)) as accepted:
        assert succeeds(listener, accepted).NumReceivedClientCerts == 3
        assert accepted.GetReceivedClientCert(0).SubjectCN == "Client"
        succeeds(accepted, accepted.TlsRenegotiate())
        assert_echoes(accepted)


@pytest.mark.parametrize("edit, message", [
    (None, None),
    (editing(wire.CERTIFICATE_VERIFY, omit), "Expected CertifificateVerify"),
    (editing(wire.CERTIFICATE_VERIFY, spoil), "CertificateVerify signature"),
    (editing(wire.CERTIFICATE, omit), "the client provided none"),
    (editing(wire.CLIENT_KEY_EXCHANGE, lambda body: [b"\xff" + body[1:]]), "Invalid length"),
    (editing(wire.CLIENT_KEY_EXCHANGE, spoil), "GCM decrypt finalize failed."),
    (editing(wire.FINISHED, spoil), "client FINISHED message is invalid"),
])
def test_scripted_client(edit, message):
    listener = listening(client_ca="CN=Clients")
    with tls.trusting(CLIENT_ROOT), accepting(listener, lambda c: Peer(c, edit).connect(tls.localhost(), CLIENT)) as accepted:
        assert accepted is None and message in listener.LastErrorText if message else accepted, listener.LastErrorText


@pytest.mark.parametrize("scheme, edit, alert", [
    (b"\4\1", None, None),
    (b"\2\1", None, None),
    (b"\1\1", None, 47),
    (b"\6\1", None, 47),
    (b"\4\1", editing(wire.CERTIFICATE_VERIFY, spoil), 51),
], ids=["sha256", "sha1", "md5", "sha512", "spoiled"])
def test_client_signs_with_a_scheme_that_was_asked_for(scheme, edit, alert):
    alerts = []

    def client(connection):
        try:
            Peer(connection, edit).connect(tls.localhost(), CLIENT, scheme=scheme)
        except wire.AlertReceived as error:
            alerts.append(error.args[0])

    listener = listening(client_ca="CN=Clients")
    with tls.trusting(CLIENT_ROOT), accepting(listener, client) as accepted:
        assert (accepted is None) == bool(alert), listener.LastErrorText
    assert alerts == ([alert] if alert else [])


@pytest.mark.parametrize("place, message", [(-1, "Invalid block cipher padding"), (5, "Invalid MAC")])
def test_bad_padding_and_bad_mac_get_the_same_alert(place, message):
    alerts = []

    def client(connection):
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        secure = tls.client_context(tls.localhost(), ciphers="AES128-SHA").wrap_bio(incoming, outgoing, server_hostname="localhost")

        def run(step):
            while True:
                with contextlib.suppress(ssl.SSLWantReadError):
                    return step()
                connection.sendall(outgoing.read())
                incoming.write(connection.recv(65536)) or incoming.write_eof()

        run(secure.do_handshake)
        secure.write(bytes(12))
        record = bytearray(outgoing.read())
        # The last block is all padding, and the block before it is added to it.
        record[place if place > 0 else place - 16] ^= 0x80
        connection.sendall(record)
        with pytest.raises(ssl.SSLError) as error:
            run(secure.read)
        alerts.append(error.value.reason)

    with accepting(listening(), client) as accepted:
        assert not accepted.ReceiveString() and message in accepted.LastErrorText, accepted.LastErrorText
    assert alerts == ["SSLV3_ALERT_BAD_RECORD_MAC"]


def test_mutated_messages_do_no_harm():
    listener, change = listening(client_ca="CN=Clients"), wire.mutations(random.Random(2))
    with tls.trusting(CLIENT_ROOT):
        for kind in [wire.CLIENT_HELLO, wire.CERTIFICATE, wire.CLIENT_KEY_EXCHANGE, wire.CERTIFICATE_VERIFY] * 60:
            with accepting(listener, lambda c: Peer(c, editing(kind, change)).connect(tls.localhost(), CLIENT)):
                pass


def test_upgrade_of_an_accepted_connection():
    listener = new_socket(ClientIpAddress="127.0.0.1")
    succeeds(listener, listener.BindAndListen(0, 5))
    with accepting(listener, python_client()) as accepted:
        assert not accepted.ConvertToSsl() and "No server certificate has been specified." in accepted.LastErrorText
        assert not accepted.InitSslServer(vantrel2.Cert())
        succeeds(accepted, accepted.InitSslServer(tls.localhost().load()))
        succeeds(accepted, accepted.ConvertToSsl())
        assert_echoes(accepted)


def test_data_sent_during_a_renegotiation_is_kept():
    listener = listening()
    with concurrent.futures.ThreadPoolExecutor() as pool:
        port, accepted = listener.ListenPort, pool.submit(listener.AcceptNextConnection, WAIT_MS)
        sock, server = connected(port), accepted.result()
        server.SendString("early")
        received = pool.submit(server.ReceiveString)
        succeeds(sock, sock.TlsRenegotiate())
        sock.SendString("late")
        assert (sock.ReceiveString(), received.result()) == ("early", "late")


def test_a_close_notify_is_answered():
    """A receive that finds the peer's close_notify answers it before closing."""
    answers = []

    def client(connection):
        peer = Peer(connection)
        peer.connect(tls.localhost())
        peer.send_record(wire.ALERT, b"\x01\x00")
        try:
            peer.receive_record()
        except wire.AlertReceived as alert:
            answers.append(alert.args[0])

    with accepting(listening(), client) as accepted:
        assert not accepted.ReceiveBytes() and "Already received close-notify." in accepted.LastErrorText
    assert answers == [0]
