"""Scenery for the examples: certificates and a server, made by other programs. Nothing here uses vantrel2."""
import contextlib
import http.server
import json
import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time


@contextlib.contextmanager
def scratch_folder():
    """Makes a temporary folder the current one."""
    previous = os.getcwd()
    with tempfile.TemporaryDirectory() as folder:
        os.chdir(folder)
        try:
            yield
        finally:
            os.chdir(previous)


def openssl(command):
    subprocess.run(["openssl", *command.split()], check=True, capture_output=True)


def make_certificates(name):
    """Writes ca.pem, and NAME.pem with NAME.key issued by it."""
    new_certificate = "req -x509 -newkey rsa:2048 -nodes -days 2"
    openssl(f"{new_certificate} -subj /CN=Example-CA -keyout ca.key -out ca.pem")
    openssl(
        f"{new_certificate} -subj /CN={name} -keyout {name}.key -out {name}.pem -CA ca.pem -CAkey ca.key "
        f"-addext subjectAltName=DNS:{name} -addext basicConstraints=CA:FALSE"
    )


@contextlib.contextmanager
def https_server(answer):
    """Serves `answer` as JSON on loopback, under a certificate from ca.pem. Yields the server's URL."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = json.dumps(answer).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    make_certificates("localhost")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain("localhost.pem", "localhost.key")
    with http.server.HTTPServer(("127.0.0.1", 0), Handler) as server:
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.handle_error = lambda *arguments: None  # a client that refuses the certificate just hangs up
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            yield f"https://localhost:{server.server_port}"
        finally:
            server.shutdown()


def ssh_keygen(path):
    """Writes an Ed25519 key pair, PATH and PATH.pub, without a passphrase."""
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True)


SSHD_SETTINGS = """\
ListenAddress 127.0.0.1
Port {port}
HostKey {folder}/host_key
PidFile {folder}/sshd.pid
AuthorizedKeysFile {folder}/user_key.pub
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
Subsystem sftp internal-sftp
"""


@contextlib.contextmanager
def ssh_server():
    """Runs OpenSSH's sshd on loopback, for the current user, who logs in with user_key. Yields its port."""
    folder = os.getcwd()
    ssh_keygen("host_key")
    ssh_keygen("user_key")
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with open("sshd_config", "w") as settings:
        settings.write(SSHD_SETTINGS.format(port=port, folder=folder))
    if os.geteuid() == 0:
        os.makedirs("/run/sshd", exist_ok=True)  # sshd insists on it when it starts as root
    server = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", f"{folder}/sshd_config"], stderr=subprocess.PIPE)
    try:
        _wait_for_port(port)
        yield port
    finally:
        server.terminate()
        server.wait()


def _wait_for_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)
