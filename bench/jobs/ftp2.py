import contextlib
import ftplib
import itertools
import os

import pycurl

from harness import job
from peers.vsftpd import own, vsftpd
from support import configured, succeeds
from vantrel2 import Ftp2

BULK = 64 << 20


@contextlib.contextmanager
def server_with_file(folder):
    with vsftpd(folder / "server") as server:
        (server.files / "bulk.bin").write_bytes(os.urandom(BULK))
        ours = configured(Ftp2(), Hostname="127.0.0.1", Port=server.port)
        succeeds(ours, ours.Connect())
        succeeds(ours, ours.ChangeRemoteDir("pub"))
        theirs = ftplib.FTP()
        theirs.connect("127.0.0.1", server.port)
        theirs.login()
        theirs.cwd("pub")
        yield server, ours, theirs
        theirs.close()


def fetch_with_ftplib(theirs, path):
    with open(path, "wb") as file:
        theirs.retrbinary("RETR bulk.bin", file.write, blocksize=1 << 18)
    return os.path.getsize(path)


@job("FTP download of 64 MiB to a file, connection kept", peer="ftplib", floor=1.0)
def download(folder):
    with server_with_file(folder) as (server, ours, theirs):
        target = folder / "ours.bin"
        yield (lambda: ours.GetFile("bulk.bin", str(target)) and os.path.getsize(target),
               lambda: fetch_with_ftplib(theirs, folder / "theirs.bin"))


@job("FTP download of 64 MiB to a file, connection kept", peer="pycurl")
def download_pycurl(folder):
    with server_with_file(folder) as (server, ours, theirs):
        target = folder / "ours.bin"
        curl = pycurl.Curl()
        curl.setopt(pycurl.URL, f"ftp://127.0.0.1:{server.port}/pub/bulk.bin")

        def fetch():
            with open(folder / "curl.bin", "wb") as file:
                curl.setopt(pycurl.WRITEDATA, file)
                curl.perform()
            return os.path.getsize(folder / "curl.bin")

        yield (lambda: ours.GetFile("bulk.bin", str(target)) and os.path.getsize(target), fetch)
        curl.close()


@job("FTP upload of 64 MiB from a file, connection kept", peer="ftplib", floor=1.0)
def upload(folder):
    with server_with_file(folder) as (server, ours, theirs):
        source = server.files / "bulk.bin"
        rounds = itertools.count()

        def fresh(prefix):
            # Each round writes a new file: a STOR over the last round's copy waits for the disk to write that copy
            # back first, which swamps what the two clients do.
            name = f"{prefix}{next(rounds)}.bin"
            for old in server.files.glob(f"{prefix}*.bin"):
                old.unlink()
            return name

        def store_with_ours():
            name = fresh("ours")
            return ours.PutFile(str(source), name) and (server.files / name).stat().st_size

        def store_with_ftplib():
            name = fresh("theirs")
            with open(source, "rb") as file:
                theirs.storbinary(f"STOR {name}", file, blocksize=1 << 18)
            return (server.files / name).stat().st_size

        yield store_with_ours, store_with_ftplib
