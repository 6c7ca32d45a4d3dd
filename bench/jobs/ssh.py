import subprocess
import tempfile
from pathlib import Path

import paramiko

from harness import job
from peers.sshd import key_file, ssh_command, sshd
from support import succeeds
from vantrel2 import Ssh, SshKey

BULK = 64 << 20
SEND_BULK = f"head -c {BULK} /dev/zero"


def our_key():
    key = SshKey()
    succeeds(key, key.FromOpenSshPrivateKey(key_file("user", "ed25519").read_text()))
    return key


def logged_in(server, key):
    ssh = Ssh()
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, key))
    return ssh


def our_download(ssh):
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, SEND_BULK) and ssh.ChannelReceiveToClose(channel))
    received = len(ssh.GetReceivedData(channel))
    ssh.ChannelRelease(channel)
    return received


def their_download(client):
    _, stdout, _ = client.exec_command(SEND_BULK)
    return len(stdout.read())


@job("64 MiB from a remote command, connection kept", peer="paramiko", floor=2.0)
def download(folder):
    with sshd(folder) as server:
        ssh = logged_in(server, our_key())
        client = paramiko.SSHClient()
        client.set_missing_host_key_policy(paramiko.AutoAddPolicy())
        client.connect("127.0.0.1", server.port, server.user, key_filename=str(key_file("user", "ed25519")),
                       look_for_keys=False, allow_agent=False)
        yield (lambda: our_download(ssh)), (lambda: their_download(client))
        client.close()
        ssh.Disconnect()


@job("Connect, log in with an Ed25519 key, run one command", peer="ssh", floor=1.0)
def one_command(folder):
    with sshd(folder) as server:
        key = our_key()

        def ours():
            ssh = logged_in(server, key)
            out = succeeds(ssh, ssh.QuickCommand("echo ok", "utf-8"))
            ssh.Disconnect()
            return out

        def theirs():
            return subprocess.run(ssh_command(server, "ed25519", "echo", "ok"), capture_output=True, text=True).stdout

        yield ours, theirs
