"""vsftpd on loopback, confined to a scratch folder, with and without TLS.

Anonymous logins land in `server.root`; uploads, renames and deletes may happen below `server.files` ("pub"), which
belongs to the server's unprivileged user. With `tls` the server takes explicit TLS (AUTH TLS) on `port`, and a
second server takes implicit TLS on `implicit_port`; both want the data connections to resume the control connection's TLS
and to end with close_notify.
"""
import contextlib
import os
import pwd
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

from peers import tls as tls_peers
from peers.tcp import daemon, free_port

USER = "ftp"

SETTINGS = """
listen=YES
listen_address=127.0.0.1
listen_port={port}
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
anon_root={root}
no_anon_password=YES
ftp_username={user}
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port={pasv_low}
pasv_max_port={pasv_high}
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
use_localtime=NO
xferlog_enable=NO
dirlist_enable=YES
download_enable=YES
max_per_ip=0
max_clients=0
secure_chroot_dir={empty}
vsftpd_log_file={folder}/vsftpd.log
{tls}
"""

TLS_SETTINGS = """
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=NO
force_anon_data_ssl=NO
implicit_ssl={implicit}
rsa_cert_file={identity}
rsa_private_key_file={identity}
require_ssl_reuse=YES
strict_ssl_read_eof=YES
strict_ssl_write_shutdown=NO
ssl_ciphers=HIGH
ssl_tlsv1=YES
ssl_sslv2=NO
ssl_sslv3=NO
"""


@dataclass
class Server:
    root: Path
    port: int
    implicit_port: int = 0

    @property
    def files(self):
        return self.root / "pub"


def _settings(folder, name, port, root, tls_text):
    empty = folder / "empty"
    empty.mkdir(exist_ok=True)
    low = free_port(span=21)
    path = folder / f"{name}.conf"
    path.write_text(SETTINGS.format(port=port, root=root, user=USER, pasv_low=low, pasv_high=low + 20, empty=empty,
                                    folder=folder, tls=tls_text))
    # vsftpd refuses settings that others may write.
    path.chmod(0o600)
    return path


@contextlib.contextmanager
def vsftpd(folder, tls=False, identity=None):
    """Gives a Server whose root and files are in `folder`."""
    root = folder / "root"
    (root / "pub").mkdir(parents=True)
    # The anonymous root itself must not be writable by the server's user.
    os.chmod(root, 0o755)
    ftp = pwd.getpwnam(USER)
    os.chown(root / "pub", ftp.pw_uid, ftp.pw_gid)
    folder.chmod(0o755)
    server = Server(root, free_port())
    with contextlib.ExitStack() as stack:
        tls_text = ""
        if tls:
            identity_file = (identity or tls_peers.localhost()).write(folder / "identity.pem")
            tls_text = TLS_SETTINGS.format(implicit="NO", identity=identity_file)
            server.implicit_port = free_port()
            implicit = _settings(folder, "implicit", server.implicit_port, root,
                                 TLS_SETTINGS.format(implicit="YES", identity=identity_file))
            stack.enter_context(daemon(["/usr/sbin/vsftpd", implicit], server.implicit_port))
        explicit = _settings(folder, "explicit", server.port, root, tls_text)
        stack.enter_context(daemon(["/usr/sbin/vsftpd", explicit], server.port))
        yield server


def own(path):
    """Gives a file or folder below `files` to the server's user, so that it may replace or delete it."""
    ftp = pwd.getpwnam(USER)
    for item in [path, *path.rglob("*")] if path.is_dir() else [path]:
        os.chown(item, ftp.pw_uid, ftp.pw_gid)
