import subprocess

import paramiko
from harness import job
from peers.sshd import ssh_command, sshd
from support import succeeds
from vantrel2 import Ssh, SshKey

BULK = 64 << 20
BULK_COMMAND = f"head -c {BULK} /dev/zero"


def our_login(server, max_packet=8192):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    ssh = Ssh()
    ssh.MaxPacketSize = max_packet
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, key))
    return ssh


def our_download(ssh):
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, BULK_COMMAND))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    return len(ssh.GetReceivedData(channel))


def their_download(client):
    _, stdout, _ = client.exec_command(BULK_COMMAND, bufsize=1 << 20)
    total = 0
    while chunk := stdout.read(1 << 20):
        total += len(chunk)
    return total


@job("64 MiB from a remote command on one channel", peer="paramiko", floor=2.0)
def download(folder):
    with sshd(folder) as server:
        # paramiko offers packets of 32 KiB; so do we here, where the default is 8 KiB.
        ssh = our_login(server, max_packet=32768)
        client = paramiko.SSHClient()
        client.set_missing_host_key_policy(paramiko.AutoAddPolicy())
        client.connect("127.0.0.1", server.port, server.user, key_filename=str(server.keys["ed25519"]),
                       look_for_keys=False, allow_agent=False)
        yield lambda: our_download(ssh), lambda: their_download(client)
        client.close()
        ssh.Disconnect()


@job("Connect, log in with Ed25519, run a command", peer="ssh", floor=1.0)
def one_command(folder):
    with sshd(folder) as server:
        def ours():
            ssh = our_login(server)
            output = ssh.QuickCommand("echo done", "ansi")
            ssh.Disconnect()
            return output

        def theirs():
            return subprocess.run(ssh_command(server, "ed25519", "echo done"), check=True, capture_output=True,
                                  text=True).stdout

        yield ours, theirs
