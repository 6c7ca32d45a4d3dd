import contextlib
import socket
import subprocess
import sys
import time

import paramiko
from harness import job
from peers.sshd import ssh_command, sshd
from peers.tcp import daemon, free_port
from support import succeeds
from vantrel2 import Ssh, SshKey, SshTunnel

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


# A destination in a process of its own: it sends BULK bytes to whoever connects and closes.
SOURCE = f"""
import socket, sys, threading
def serve(connection, bulk=bytes({BULK})):
    connection.sendall(bulk)
    connection.close()
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],)).start()
"""


def drain(port):
    with socket.create_connection(("127.0.0.1", port)) as connection:
        total = 0
        while chunk := connection.recv(1 << 20):
            total += len(chunk)
    return total


@job("64 MiB through a forwarded port", peer="ssh -L", floor=1.0)
def forwarded(folder):
    source_port = free_port()
    with sshd(folder) as server, daemon([sys.executable, "-c", SOURCE, source_port], source_port):
        key = SshKey()
        assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
        tunnel = SshTunnel()
        succeeds(tunnel, tunnel.Connect("127.0.0.1", server.port))
        succeeds(tunnel, tunnel.AuthenticatePk(server.user, key))
        tunnel.DestHostname, tunnel.DestPort = "127.0.0.1", source_port
        succeeds(tunnel, tunnel.BeginAccepting(0))
        their_port = free_port()
        command = ssh_command(server, "ed25519")
        theirs = subprocess.Popen(command[:1] + ["-N", "-L", f"{their_port}:127.0.0.1:{source_port}"] + command[1:])
        try:
            for _ in range(100):
                with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", their_port)):
                    break
                time.sleep(0.05)
            yield lambda: drain(tunnel.ListenPort), lambda: drain(their_port)
        finally:
            theirs.terminate()
            theirs.wait()
            tunnel.StopAccepting(True)
            tunnel.CloseTunnel(True)
