"""SSH servers other than OpenSSH's on loopback: asyncssh on a thread, dropbear and ProFTPD's mod_sftp as programs.

Each lets the user in with the public keys of `peers.sshd.key_file("user", kind)`; asyncssh also takes a password.
Remote commands run in a shell, so "scp" is OpenSSH's own behind dropbear; ProFTPD answers SCP and SFTP itself.
"""
import asyncio
import contextlib
import getpass
import os
import shutil
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path

from peers.sshd import USER_KEY_KINDS, key_file
from peers.tcp import PortTaken, daemon, free_port


@dataclass
class Server:
    port: int
    user: str
    attempts: list  # asyncssh only: the users whose passwords came, in order


def _authorized_keys():
    return "".join(Path(f"{key_file('user', kind)}.pub").read_text() for kind in USER_KEY_KINDS)


@contextlib.contextmanager
def asyncssh_server(folder, passwords):
    """Gives a Server for asyncssh, which takes the passwords of `passwords` (user to password) and every user key, and
    runs "echo TEXT" and "exit N" in session channels."""
    import asyncssh

    folder = Path(folder)
    (folder / "authorized_keys").write_text(_authorized_keys())
    attempts = []

    class Logins(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            attempts.append(username)
            return passwords.get(username) == password

    async def run(process):
        words = (process.command or "").split(" ", 1)
        if words[0] == "echo":
            process.stdout.write(words[1] + "\n" if len(words) > 1 else "\n")
        process.exit(int(words[1]) if words[0] == "exit" else 0)

    loop = asyncio.new_event_loop()
    started = threading.Event()
    holder = {}

    async def start():
        holder["server"] = await asyncssh.listen(
            "127.0.0.1", 0, server_factory=Logins, server_host_keys=[str(key_file("host", "ed25519"))],
            authorized_client_keys=str(folder / "authorized_keys"), process_factory=run)
        started.set()

    thread = threading.Thread(target=lambda: (loop.run_until_complete(start()), loop.run_forever()), daemon=True)
    thread.start()
    assert started.wait(20), "asyncssh did not start"
    server = holder["server"]
    try:
        yield Server(server.sockets[0].getsockname()[1], getpass.getuser(), attempts)
    finally:
        loop.call_soon_threadsafe(server.close)
        loop.call_soon_threadsafe(loop.stop)
        thread.join(10)


@contextlib.contextmanager
def dropbear(folder):
    """Gives a Server for dropbear, which takes only the user keys. It reads them from the user's home folder, so it runs
    in a mount namespace of its own where that folder is a scratch one."""
    folder = Path(folder)
    home = folder / "home"
    (home / ".ssh").mkdir(parents=True)
    home.chmod(0o700)
    (home / ".ssh").chmod(0o700)
    (home / ".ssh" / "authorized_keys").write_text(_authorized_keys())
    (home / ".ssh" / "authorized_keys").chmod(0o600)
    # It offers every host-key algorithm that it was built with, so it needs a key of each kind that we may choose.
    host_keys = []
    for kind in ("ed25519", "rsa", "ecdsa"):
        host_keys += ["-r", folder / f"host_{kind}"]
        subprocess.run(["dropbearkey", "-t", kind, "-f", host_keys[-1]], check=True, capture_output=True)
    real_home = os.path.expanduser("~")
    for _ in range(3):
        port = free_port()
        command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"', home, real_home,
                   "/usr/sbin/dropbear", "-F", "-E", "-s", "-p", f"127.0.0.1:{port}", *host_keys,
                   "-P", folder / "dropbear.pid"]
        try:
            with daemon(command, port):
                yield Server(port, getpass.getuser(), [])
                return
        except PortTaken:
            continue
    raise AssertionError("dropbear did not listen on a port of its own")


# ProFTPD's packages conflict with vsftpd's, so they are unpacked into a folder of the build rather than installed; the
# libraries they need are in scripts/packages/test.txt.
_PROFTPD = Path(__file__).resolve().parents[2] / "build" / "peers" / "proftpd"

PROFTPD_SETTINGS = """
ServerType standalone
DefaultAddress 127.0.0.1
Port {port}
UseIPv6 off
User {user}
Group {group}
RootLogin on
RequireValidShell off
UseFtpUsers off
PidFile {folder}/proftpd.pid
ScoreboardFile {folder}/proftpd.scoreboard
DelayTable none
WtmpLog off
SystemLog {folder}/proftpd.log
ModulePath {modules}
LoadModule mod_sftp.c
<IfModule mod_auth_pam.c>
  AuthPAM off
</IfModule>
SFTPEngine on
SFTPLog {folder}/sftp.log
SFTPHostKey {folder}/host_rsa
SFTPAuthorizedUserKeys file:{folder}/authorized_keys
SFTPAuthMethods publickey
SFTPKeyBlacklist none
"""


def _unpacked_proftpd():
    program = _PROFTPD / "usr" / "sbin" / "proftpd"
    if not program.exists():
        downloads = _PROFTPD.with_name("proftpd-debs")
        downloads.mkdir(parents=True, exist_ok=True)
        subprocess.run(["apt-get", "download", "proftpd-core", "proftpd-mod-crypto"], cwd=downloads, check=True,
                       capture_output=True)
        for package in downloads.glob("*.deb"):
            subprocess.run(["dpkg", "-x", package, _PROFTPD], check=True)
    return program


@contextlib.contextmanager
def proftpd(folder):
    """Gives a Server for ProFTPD with mod_sftp, which takes the Ed25519 and RSA user keys."""
    import grp
    import pwd

    program = _unpacked_proftpd()
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    host_key = folder / "host_rsa"
    shutil.copy(key_file("host", "rsa"), host_key)
    host_key.chmod(0o600)
    subprocess.run(["ssh-keygen", "-q", "-p", "-m", "PEM", "-N", "", "-f", host_key], check=True, capture_output=True)
    # mod_sftp reads authorized keys in the form of RFC 4716.
    keys = [subprocess.run(["ssh-keygen", "-e", "-f", f"{key_file('user', kind)}.pub"], check=True, capture_output=True,
                           text=True).stdout for kind in ("ed25519", "rsa")]
    (folder / "authorized_keys").write_text("".join(keys))
    account = pwd.getpwuid(os.getuid())
    for _ in range(3):
        port = free_port()
        settings = folder / "proftpd.conf"
        settings.write_text(PROFTPD_SETTINGS.format(port=port, folder=folder, user=account.pw_name,
                                                    group=grp.getgrgid(account.pw_gid).gr_name,
                                                    modules=program.parents[1] / "lib" / "proftpd"))
        try:
            with daemon([program, "-n", "-q", "-c", settings], port):
                yield Server(port, account.pw_name, [])
                return
        except PortTaken:
            continue
    raise AssertionError("proftpd did not listen on a port of its own")
