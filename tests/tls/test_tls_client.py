"""The client against independent servers."""
import concurrent.futures
import socket
import ssl

import pytest
import vantrel2
from peers import pki, tls
from support import noise, succeeds
from tls_sockets import WAIT_MS, assert_echoes, assert_refused, connected, new_socket

VERSIONS = {"TLS 1.0": ssl.TLSVersion.TLSv1, "TLS 1.1": ssl.TLSVersion.TLSv1_1, "TLS 1.2": ssl.TLSVersion.TLSv1_2,
            "TLS 1.3": ssl.TLSVersion.TLSv1_3}
AES_MODES = [f"AES_{mode}" for mode in ("128_GCM_SHA256", "256_GCM_SHA384", "128_CBC_SHA", "256_CBC_SHA", "128_CBC_SHA256")]
SUITES = {
    "rsa": ["TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256",
            *(f"TLS_ECDHE_RSA_WITH_{cipher}" for cipher in AES_MODES + ["AES_256_CBC_SHA384", "CHACHA20_POLY1305_SHA256"]),
            *(f"TLS_RSA_WITH_{cipher}" for cipher in AES_MODES + ["AES_256_CBC_SHA256"])],
    "p256": [f"TLS_ECDHE_ECDSA_WITH_{cipher}" for cipher in AES_MODES + ["AES_256_CBC_SHA384", "CHACHA20_POLY1305_SHA256"]],
}


def echo_server(key="rsa", version=None, **options):
    return tls.Server(tls.echo, tls.server_context(tls.localhost(key), version=VERSIONS.get(version), **options))


@pytest.mark.parametrize("key", ["rsa", "p256", "p384"])
@pytest.mark.parametrize("version", VERSIONS)
def test_every_version(version, key):
    with echo_server(key, version) as server:
        sock = connected(server.port)
        assert sock.TlsVersion == version
        assert_echoes(sock)
        assert sock.GetSslServerCert().SubjectCN == "localhost"


@pytest.mark.parametrize("key", SUITES)
def test_every_modern_suite(key):
    with echo_server(key) as server:
        for suite in SUITES[key]:
            sock = connected(server.port, SslAllowedCiphers=suite, SslProtocol="TLS 1.2" if "WITH" in suite else "")
            assert sock.TlsCipherSuite == suite
            assert_echoes(sock)


@pytest.mark.parametrize("version", ["TLS 1.2", "TLS 1.3"])
@pytest.mark.parametrize("curve", ["prime256v1", "secp384r1", "secp521r1"])
def test_server_that_insists_on_a_curve(curve, version):
    context = tls.server_context(version=VERSIONS[version])
    context.set_ecdh_curve(curve)
    with tls.Server(tls.echo, context) as server:
        sock = connected(server.port)
        assert sock.TlsVersion == version and "Retry without" not in sock.LastErrorText
        assert_echoes(sock)


def test_protocol_setting():
    sock = new_socket()
    for text, name in [(" tls12 OR higher", "TLS 1.2 or higher"), ("TLS 1.3 or lower", "TLS 1.3"), ("ssl 3.0", "SSL 3.0"),
                       ("SSL 3.0 or higher", "DEFAULT"), ("TLS 1.4", "DEFAULT")]:
        sock.SslProtocol = text
        assert sock.SslProtocol == name
    with echo_server() as server:
        assert connected(server.port, SslProtocol="TLS 1.2 or lower").TlsVersion == "TLS 1.2"
        assert connected(server.port, UncommonOptions="DisableTls13").TlsVersion == "TLS 1.2"
    with echo_server(version="TLS 1.2") as server:
        assert_refused(server.port, 107, "did not choose the exact version", SslProtocol="TLS 1.3 or higher")
    with echo_server(version="TLS 1.0") as server:
        assert_refused(server.port, 107, "not choose a high enough version", SslProtocol="TLS 1.1 or higher")


def test_results_of_a_handshake_that_ends_before_the_server_hello():
    def serve(listener):
        connection = listener.accept()[0]
        connection.recv(65536)
        connection.close()

    with echo_server() as server:
        sock = connected(server.port)
    sock.SslProtocol = "TLS 1.2"  # no retry without TLS 1.3
    with socket.create_server(("127.0.0.1", 0)) as listener, concurrent.futures.ThreadPoolExecutor() as pool:
        served = pool.submit(serve, listener)
        assert not sock.Connect("localhost", listener.getsockname()[1], True, WAIT_MS)
        served.result()
    assert (sock.TlsVersion, sock.TlsCipherSuite) == ("NONE", "NULL")


@pytest.mark.parametrize("host, settings, sent", [
    ("localhost", {}, None),
    ("localhost", {"UncommonOptions": "TlsAllowSniLocalhost", "SniHostname": "other.test"}, "localhost"),
    ("127.0.0.1", {"SniHostname": "other.test"}, "other.test"),
])
def test_server_name_and_alpn(host, settings, sent):
    names = []
    context = tls.server_context()
    context.sni_callback = lambda connection, name, context: names.append(name)
    context.set_alpn_protocols(["h2", "imap"])
    with tls.Server(lambda connection: connection.selected_alpn_protocol(), context) as server:
        connected(server.port, host=host, AlpnProtocol="imap", **settings).ReceiveBytes()
    assert (names, server.outcomes) == ([sent], ["imap"])


def test_no_server_name_for_an_ipv6_address():
    names = []
    context = tls.server_context()
    context.sni_callback = lambda connection, name, context: names.append(name)

    def serve(listener):
        with context.wrap_socket(listener.accept()[0], server_side=True) as connection:
            connection.sendall(b"hello\r\n")

    with socket.create_server(("::1", 0), family=socket.AF_INET6) as listener, \
            concurrent.futures.ThreadPoolExecutor() as pool:
        served = pool.submit(serve, listener)
        sock = connected(listener.getsockname()[1], host="::1")
        assert sock.ReceiveToCRLF() == "hello\r\n"
        served.result()
    assert names == [None]


@pytest.mark.parametrize("key, version", [("rsa", "TLS 1.0"), ("rsa", None), ("p256", "TLS 1.1"), ("p384", None)])
def test_client_certificate(key, version):
    root = pki.root()
    client = root.issue_ca().issue("Client", key=pki.shared_key(key))
    with echo_server(version=version, client_ca=root) as server:
        sock = new_socket()
        succeeds(sock, sock.SetSslClientCert(client.load()))
        assert_echoes(connected(server.port, sock))
        assert sock.TlsVersion == (version or "TLS 1.2")


def test_client_certificate_from_pem_or_pfx(tmp_path):
    root = pki.root()
    client = root.issue_ca().issue("Client")
    (tmp_path / "client.pfx").write_bytes(client.pfx())
    sources = [("SetSslClientCertPem", client.key_pem + client.chain_pem),
               ("SetSslClientCertPem", client.write(tmp_path / "client.pem")),
               ("SetSslClientCertPfx", str(tmp_path / "client.pfx"))]
    with echo_server(client_ca=root) as server:
        for method, source in sources:
            sock = new_socket()
            succeeds(sock, getattr(sock, method)(source, "secret"))
            assert_echoes(connected(server.port, sock))
    assert not sock.SetSslClientCertPem(client.chain_pem, "")
    assert not sock.SetSslClientCertPfx(str(tmp_path / "client.pfx"), "wrong")


@pytest.mark.parametrize("version", ["-tls1_2", "-tls1_3"])
def test_certificate_request_without_a_certificate(tmp_path, version):
    authority = pki.root("Wanted").write(tmp_path / "ca.pem", key=False)
    with tls.openssl_server(tmp_path, version, "-rev", "-verify", 1, "-CAfile", authority) as server:
        sock = connected(server.port)
        assert (sock.NumSslAcceptableClientCAs, sock.GetSslAcceptableClientCaDn(0)) == (1, "CN=Wanted")
        sock.SendString("abc\n")
        assert sock.ReceiveStringUntilByte(10).strip() == "cba"


def test_session_is_resumed():
    def report(connection):
        connection.sendall(b"%d" % connection.session_reused)
        connection.unwrap()

    with tls.Server(report, tls.server_context(version=ssl.TLSVersion.TLSv1_2)) as server:
        sock, answers = new_socket(), ""
        for options in ["", "", "TlsNoReuseSession"]:
            sock.UncommonOptions = options
            answers += connected(server.port, sock).ReceiveString()
            assert sock.GetSslServerCert().SubjectCN == "localhost"
            sock.Close(WAIT_MS)
        sock.UncommonOptions, sock.TlsPinSet = "", "sha256, base64, AAAA"
        assert_refused(server.port, 126, "TlsPinSet", sock)
        sock.TlsPinSet = ""
        answers += connected(server.port, sock).ReceiveString()
    assert answers == "0100"


def test_a_new_client_certificate_starts_a_new_session():
    def report(connection):
        connection.sendall(b"%d%s" % (connection.session_reused, connection.getpeercert()["subject"][0][0][1].encode()))
        connection.unwrap()

    root, sock, answers = pki.root(), new_socket(), []
    with tls.Server(report, tls.server_context(client_ca=root)) as server:
        for name in ["Ann", None, "Bob"]:
            if name:
                succeeds(sock, sock.SetSslClientCert(root.issue(name).load()))
            answers.append(connected(server.port, sock).ReceiveString())
            sock.Close(WAIT_MS)
    assert answers == ["0Ann", "1Ann", "0Bob"]


def test_renegotiation_by_the_client(tmp_path):
    for options, accepted in [(["-tls1_2", "-client_renegotiation"], True), (["-tls1_2"], False), (["-tls1_3"], False)]:
        with tls.openssl_server(tmp_path, "-rev", *options) as server:
            sock = connected(server.port)
            assert sock.TlsRenegotiate() == accepted, sock.LastErrorText
            sock.SendString("abc\n")
            assert succeeds(sock, sock.ReceiveStringUntilByte(10)).strip() == "cba"


def test_starting_and_dropping_tls_on_a_connection():
    def serve(plain):
        secure = tls.server_context().wrap_socket(plain, server_side=True)
        secure.sendall(secure.recv(100))
        with secure.unwrap() as plain:
            plain.sendall(b"in the clear")

    with tls.Server(serve) as server, tls.trusting(tls.localhost().chain[-1]):
        sock = new_socket(RequireSslCertVerify=True)
        succeeds(sock, sock.Connect("localhost", server.port, False, WAIT_MS))
        assert sock.GetSslServerCert() is None
        assert not sock.ConvertFromSsl() and sock.ReceiveFailReason == 3
        succeeds(sock, sock.ConvertToSsl())
        assert_echoes(sock, 100)
        succeeds(sock, sock.ConvertFromSsl())
        assert sock.ReceiveString() == "in the clear"


def test_sending_and_receiving_at_once():
    data = noise(8_000_000)
    with echo_server() as server, concurrent.futures.ThreadPoolExecutor() as pool:
        sock = connected(server.port)
        sent = pool.submit(sock.CloneSocket().SendBytes, memoryview(data))
        assert bytes(sock.ReceiveBytesN(len(data))) == data and sent.result()


def test_data_before_close_notify_is_delivered():
    def serve(connection):
        connection.sendall(b"last words")
        connection.unwrap()

    with tls.Server(serve, tls.server_context()) as server:
        sock = connected(server.port)
        assert sock.ReceiveString() == "last words"
        assert not sock.ReceiveBd(vantrel2.BinData()) and not sock.IsConnected
