"""Sends a file over SFTP to a local sshd, after checking the server's host key, and reads it back."""
import getpass
from pathlib import Path

import vantrel2
from stage import scratch_folder, ssh_server


def check(obj, succeeded):
    if not succeeded:
        raise SystemExit(obj.LastErrorText)


with scratch_folder(), ssh_server() as port:
    Path("notes.txt").write_text("Meeting moved to Thursday.\n" * 1000)
    remote = f"{Path.cwd()}/uploaded/notes.txt"

    # The host key known in advance; here it is the file that the server was given.
    known = vantrel2.SshKey()
    check(known, known.FromOpenSshPublicKey(Path("host_key.pub").read_text()))

    sftp = vantrel2.SFtp()
    check(sftp, sftp.Connect("127.0.0.1", port))
    if sftp.HostKeyFingerprint != known.GenFingerprint():
        raise SystemExit(f"Unknown host key {sftp.HostKeyFingerprint}: not logging in.")
    print(f"Connected to the host key {sftp.HostKeyFingerprint}.")

    key = vantrel2.SshKey()
    check(key, key.FromOpenSshPrivateKey(Path("user_key").read_text()))
    check(sftp, sftp.AuthenticatePk(getpass.getuser(), key))
    check(sftp, sftp.InitializeSftp())

    check(sftp, sftp.CreateDir(str(Path(remote).parent)))
    check(sftp, sftp.UploadFileByName(remote, "notes.txt"))
    print(f"Uploaded {sftp.GetFileSize64(remote, True, False)} bytes to {remote}.")

    check(sftp, sftp.DownloadFileByName(remote, "back.txt"))
    assert Path("back.txt").read_bytes() == Path("notes.txt").read_bytes()
    print("The copy read back is the same, byte for byte.")
    sftp.Disconnect()
