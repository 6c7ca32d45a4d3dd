"""The TLS client against nginx, and the server, beside Python's `ssl`."""
import concurrent.futures
import contextlib
import socket
import ssl

import peers.nginx
import vantrel2
from harness import job
from peers import tls
from support import configured, noise

HANDSHAKES = 50
BULK_SIZE = 64 << 20
PIECE_SIZE = 256 << 10


@contextlib.contextmanager
def nginx(folder, suite="TLS_AES_128_GCM_SHA256"):
    with peers.nginx.nginx(folder, f"ssl_conf_command Ciphersuites {suite};", tls.localhost("p256")) as site:
        yield site.tls_port


def our_connection(port):
    sock = configured(vantrel2.Socket(), TcpNoDelay=True)
    assert sock.Connect("127.0.0.1", port, True, 5000)
    return sock


def python_connector():
    context = configured(ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT), check_hostname=False, verify_mode=ssl.CERT_NONE)

    def connect(port):
        plain = socket.create_connection(("127.0.0.1", port))
        plain.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return context.wrap_socket(plain)
    return connect


@job(f"{HANDSHAKES} TLS 1.3 handshakes, each with an orderly close", peer="ssl", floor=0.9)
def handshakes(folder):
    connect = python_connector()

    def ours():
        for _ in range(HANDSHAKES):
            our_connection(port).Close(5000)

    def theirs():
        for _ in range(HANDSHAKES):
            with connect(port) as connection, contextlib.suppress(OSError):
                connection.unwrap()

    with nginx(folder) as port:
        yield ours, theirs


def download(folder, suite):
    request = "GET /bulk HTTP/1.1\r\nHost: localhost\r\n\r\n"
    with nginx(folder, suite) as port, python_connector()(port) as connection, connection.makefile("rb") as reader:
        (folder / "www/bulk").write_bytes(noise(BULK_SIZE))
        sock = our_connection(port)

        def ours():
            sock.SendString(request)
            sock.ReceiveUntilMatch("\r\n\r\n")
            return sum(len(sock.ReceiveBytesN(PIECE_SIZE)) for _ in range(BULK_SIZE // PIECE_SIZE))

        def theirs():
            connection.sendall(request.encode())
            while reader.readline().strip():
                pass
            return sum(len(reader.read(PIECE_SIZE)) for _ in range(BULK_SIZE // PIECE_SIZE))

        yield ours, theirs


@job("TLS 1.3 download of 64 MiB in 256 KiB reads, AES-GCM", peer="ssl", floor=0.9)
def download_aes(folder):
    yield from download(folder, "TLS_AES_128_GCM_SHA256")


@job("TLS 1.3 download of 64 MiB in 256 KiB reads, ChaCha20-Poly1305", peer="ssl", floor=0.9)
def download_chacha(folder):
    yield from download(folder, "TLS_CHACHA20_POLY1305_SHA256")


@job(f"{HANDSHAKES} TLS 1.2 handshakes of the server, ECDHE-RSA with the extended master secret", peer="ssl")
def server_handshakes(folder):
    client = tls.client_context(tls.localhost(), version=ssl.TLSVersion.TLSv1_2)

    def connect_all(port):
        for _ in range(HANDSHAKES):
            with socket.create_connection(("127.0.0.1", port)) as plain:
                client.wrap_socket(plain, server_hostname="localhost").close()
        return HANDSHAKES

    listener = configured(vantrel2.Socket(), ClientIpAddress="127.0.0.1", TcpNoDelay=True)
    assert listener.InitSslServer(tls.localhost().load()) and listener.BindAndListen(0, 5)

    def ours():
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            connected = pool.submit(connect_all, listener.ListenPort)
            for _ in range(HANDSHAKES):
                listener.AcceptNextConnection(5000).Close(100)
            return connected.result()

    with tls.Server(lambda connection: None, tls.server_context()) as server:
        yield ours, lambda: connect_all(server.port)
