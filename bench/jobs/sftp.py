import os
import subprocess

import paramiko
from harness import job
from peers.sshd import sshd
from support import succeeds
from vantrel2 import Scp, SFtp, Ssh, SshKey

BULK = 64 << 20


def key_of(server):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    return key


def our_sftp(server):
    sftp = SFtp()
    succeeds(sftp, sftp.Connect("127.0.0.1", server.port))
    succeeds(sftp, sftp.AuthenticatePk(server.user, key_of(server)))
    succeeds(sftp, sftp.InitializeSftp())
    return sftp


def our_scp(server):
    ssh = Ssh()
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, key_of(server)))
    scp = Scp()
    succeeds(scp, scp.UseSsh(ssh))
    return ssh, scp


def their_sftp(server):
    client = paramiko.SSHClient()
    client.set_missing_host_key_policy(paramiko.AutoAddPolicy())
    client.connect("127.0.0.1", server.port, server.user, key_filename=str(server.keys["ed25519"]),
                   look_for_keys=False, allow_agent=False)
    return client, client.open_sftp()


def openssh_options(server):
    return ["-q", "-F", "/dev/null", "-i", str(server.keys["ed25519"]), "-o", "StrictHostKeyChecking=no",
            "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes"]


def size_of(path):
    return os.path.getsize(path)


def bulk_file(folder):
    source = folder / "source.bin"
    source.write_bytes(os.urandom(BULK))
    return source


@job("SFTP download of 64 MiB to a file", peer="paramiko", floor=2.0)
def download(folder):
    source = bulk_file(folder)
    (folder / "sshd").mkdir()
    with sshd(folder / "sshd") as server:
        sftp = our_sftp(server)
        client, theirs = their_sftp(server)
        yield (lambda: sftp.DownloadFileByName(str(source), str(folder / "ours.bin")) and size_of(folder / "ours.bin"),
               lambda: theirs.get(str(source), str(folder / "theirs.bin")) or size_of(folder / "theirs.bin"))
        client.close()
        sftp.Disconnect()


@job("SFTP download of 64 MiB to a file", peer="sftp", floor=None)
def download_openssh(folder):
    source = bulk_file(folder)
    (folder / "sshd").mkdir()
    batch = folder / "batch"
    batch.write_text(f"get {source} {folder / 'theirs.bin'}\n")
    with sshd(folder / "sshd") as server:
        sftp = our_sftp(server)
        command = ["sftp", *openssh_options(server), "-P", str(server.port), "-b", str(batch), f"{server.user}@127.0.0.1"]
        yield (lambda: sftp.DownloadFileByName(str(source), str(folder / "ours.bin")) and size_of(folder / "ours.bin"),
               lambda: subprocess.run(command, check=True, capture_output=True) and size_of(folder / "theirs.bin"))
        sftp.Disconnect()


@job("SFTP upload of 64 MiB from a file", peer="paramiko", floor=2.0)
def upload(folder):
    source = bulk_file(folder)
    (folder / "sshd").mkdir()
    with sshd(folder / "sshd") as server:
        sftp = our_sftp(server)
        client, theirs = their_sftp(server)
        yield (lambda: sftp.UploadFileByName(str(folder / "ours.bin"), str(source)) and size_of(folder / "ours.bin"),
               lambda: theirs.put(str(source), str(folder / "theirs.bin")) and size_of(folder / "theirs.bin"))
        client.close()
        sftp.Disconnect()


@job("SCP download of 64 MiB to a file", peer="scp", floor=1.0)
def scp_download(folder):
    source = bulk_file(folder)
    (folder / "sshd").mkdir()
    with sshd(folder / "sshd") as server:
        ssh, scp = our_scp(server)
        command = ["scp", "-O", *openssh_options(server), "-P", str(server.port), f"{server.user}@127.0.0.1:{source}",
                   str(folder / "theirs.bin")]
        yield (lambda: scp.DownloadFile(str(source), str(folder / "ours.bin")) and size_of(folder / "ours.bin"),
               lambda: subprocess.run(command, check=True, capture_output=True) and size_of(folder / "theirs.bin"))
        ssh.Disconnect()


@job("SCP upload of 64 MiB from a file", peer="scp", floor=1.0)
def scp_upload(folder):
    source = bulk_file(folder)
    (folder / "sshd").mkdir()
    with sshd(folder / "sshd") as server:
        ssh, scp = our_scp(server)
        command = ["scp", "-O", *openssh_options(server), "-P", str(server.port), str(source),
                   f"{server.user}@127.0.0.1:{folder / 'theirs.bin'}"]
        yield (lambda: scp.UploadFile(str(source), str(folder / "ours.bin")) and size_of(folder / "ours.bin"),
               lambda: subprocess.run(command, check=True, capture_output=True) and size_of(folder / "theirs.bin"))
        ssh.Disconnect()
