"""Ftp2 against vsftpd: plain, explicit and implicit TLS, passive and active, both directions, with resume."""
import ftplib
import os

import pytest

import vantrel2
from peers import tls
from peers.vsftpd import own, vsftpd
from support import configured, fails, link_trap, noise, succeeds

DATA = noise(3_000_001)
MODES = ["plain-passive", "plain-active", "explicit-passive", "explicit-active", "implicit-passive", "implicit-epsv"]


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    identity = tls.localhost()
    with vsftpd(tmp_path_factory.mktemp("vsftpd"), tls=True, identity=identity) as server, tls.trusting(identity.chain[-1]):
        (server.files / "data.bin").write_bytes(DATA)
        yield server


def client(server, mode="plain-passive", **settings):
    ftp = configured(vantrel2.Ftp2(), Hostname="localhost", Port=server.port, IdleTimeoutMs=10000, ReadTimeout=10,
                     KeepSessionLog=True)
    kind, data = mode.split("-")
    if kind == "explicit":
        configured(ftp, AuthTls=True, RequireSslCertVerify=True)
    if kind == "implicit":
        configured(ftp, Port=server.implicit_port, Ssl=True, RequireSslCertVerify=True)
    configured(ftp, Passive=data != "active", UseEpsv=data == "epsv", **settings)
    succeeds(ftp, ftp.Connect())
    succeeds(ftp, ftp.ChangeRemoteDir("pub"))
    return ftp


@pytest.mark.parametrize("mode", MODES)
def test_both_directions(server, tmp_path, mode):
    ftp = client(server, mode)
    assert ftp.SslServerCertVerified == (not mode.startswith("plain"))
    assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("data.bin"))) == DATA
    name = f"up-{mode}.bin"
    succeeds(ftp, ftp.PutFileFromBinaryData(name, memoryview(DATA[:100_000])))
    assert (server.files / name).read_bytes() == DATA[:100_000]
    local = tmp_path / "copy.bin"
    succeeds(ftp, ftp.GetFile("data.bin", str(local)))
    assert local.read_bytes() == DATA
    succeeds(ftp, ftp.Disconnect())
    assert not ftp.IsConnected


def test_a_file_upload_and_its_listing(server, tmp_path):
    ftp = client(server, "explicit-passive")
    local = tmp_path / "local.bin"
    local.write_bytes(DATA[:5000])
    succeeds(ftp, ftp.PutFile(str(local), "listed.bin"))
    ftp.ClearDirCache()
    assert ftp.GetSizeByName("listed.bin") == 5000
    names = [ftp.GetFilename(index) for index in range(ftp.GetDirCount())]
    assert "listed.bin" in names and "data.bin" in names
    index = names.index("data.bin")
    assert (ftp.GetSize64(index), ftp.GetIsDirectory(index), ftp.GetPermType(index)) == (len(DATA), False, "unix")
    assert "<name>data.bin</name>" in succeeds(ftp, ftp.GetXmlDirListing("*"))
    assert "<e>data.bin</e>" in succeeds(ftp, ftp.NlstXml("*"))


def test_resume_in_both_directions(server, tmp_path):
    ftp = client(server, "explicit-passive")
    local = tmp_path / "part.bin"
    local.write_bytes(DATA[:1_000_000])
    ftp.RestartNext = True
    succeeds(ftp, ftp.GetFile("data.bin", str(local)))
    assert local.read_bytes() == DATA
    assert "REST 1000000" in ftp.SessionLog

    (server.files / "partial.bin").write_bytes(DATA[:700_000])
    own(server.files / "partial.bin")
    whole = tmp_path / "whole.bin"
    whole.write_bytes(DATA)
    ftp.RestartNext = True
    succeeds(ftp, ftp.PutFile(str(whole), "partial.bin"))
    assert (server.files / "partial.bin").read_bytes() == DATA
    assert "APPE partial.bin" in ftp.SessionLog


def test_a_resumed_upload_of_a_missing_file_stores_it(server, tmp_path):
    ftp = client(server)
    local = tmp_path / "new.bin"
    local.write_bytes(b"fresh")
    ftp.RestartNext = True
    succeeds(ftp, ftp.PutFile(str(local), "fresh.bin"))
    assert (server.files / "fresh.bin").read_bytes() == b"fresh"
    assert "STOR fresh.bin" in ftp.SessionLog


def test_a_missing_remote_file_leaves_the_local_one(server, tmp_path):
    ftp = client(server)
    local = tmp_path / "keep.txt"
    local.write_bytes(b"precious")
    fails(ftp, ftp.GetFile("no-such-file", str(local)), "550")
    assert local.read_bytes() == b"precious"


def test_directories_and_names(server):
    ftp = client(server)
    succeeds(ftp, ftp.CreateRemoteDir("made"))
    assert succeeds(ftp, ftp.GetCurrentRemoteDir()) == "/pub"
    succeeds(ftp, ftp.PutFileFromTextData("made/a.txt", "a", "utf-8"))
    fails(ftp, ftp.RenameRemoteFile("made/none.txt", "made/b.txt"))
    succeeds(ftp, ftp.RenameRemoteFile("made/a.txt", "made/b.txt"))
    succeeds(ftp, ftp.DeleteRemoteFile("made/b.txt"))
    succeeds(ftp, ftp.RemoveRemoteDir("made"))
    assert not (server.files / "made").exists()
    assert ftp.Syst().startswith("UNIX") and "SIZE" in succeeds(ftp, ftp.Feat())


def test_the_password_is_masked(server):
    ftp = client(server, Password="hidden-word")
    ftp.Quote("PASS another-secret")
    for text in ftp.SessionLog, ftp.LastErrorText:
        assert "hidden-word" not in text and "another-secret" not in text
    assert "PASS ****" in ftp.SessionLog


def test_a_tree_goes_up_and_comes_back(server, tmp_path):
    source = tmp_path / "source"
    (source / "a" / "b").mkdir(parents=True)
    (source / "top.txt").write_bytes(b"top")
    (source / "a" / "mid.txt").write_bytes(b"mid")
    (source / "a" / "b" / "deep.bin").write_bytes(DATA[:10000])
    ftp = client(server)
    succeeds(ftp, ftp.CreateRemoteDir("tree"))
    succeeds(ftp, ftp.ChangeRemoteDir("tree"))
    succeeds(ftp, ftp.PutTree(str(source)))
    assert (server.files / "tree" / "a" / "b" / "deep.bin").read_bytes() == DATA[:10000]
    assert sorted(ftp.SyncedFiles.split("\r\n")) == ["a/b/deep.bin", "a/mid.txt", "top.txt"]

    target = tmp_path / "target"
    succeeds(ftp, ftp.DownloadTree(str(target)))
    assert (target / "a" / "b" / "deep.bin").read_bytes() == DATA[:10000]
    assert (target / "top.txt").read_bytes() == b"top"
    assert succeeds(ftp, ftp.GetCurrentRemoteDir()) == "/pub/tree"

    succeeds(ftp, ftp.SyncLocalTree(str(target), 1))
    assert ftp.SyncedFiles == ""
    xml = succeeds(ftp, ftp.DirTreeXml())
    assert '<dir name="a">' in xml and ">deep.bin</file>" in xml


def test_delete_tree_and_matching(server):
    ftp = client(server)
    for name in "del/x.tmp", "del/y.tmp", "del/keep.txt", "del/sub/z.tmp":
        path = server.files / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"1")
    own(server.files / "del")
    succeeds(ftp, ftp.ChangeRemoteDir("del"))
    assert ftp.DeleteMatching("*.tmp") == 2
    assert sorted(path.name for path in (server.files / "del").iterdir()) == ["keep.txt", "sub"]
    assert ftp.DeleteTree()
    assert list((server.files / "del").iterdir()) == []


def test_large_file_upload_in_chunks(server, tmp_path):
    local = tmp_path / "chunks.bin"
    local.write_bytes(DATA[:10])
    ftp = client(server)
    succeeds(ftp, ftp.LargeFileUpload(str(local), "chunks.bin", 4))
    assert (server.files / "chunks.bin").read_bytes() == DATA[:10]
    assert ftp.SessionLog.count("APPE chunks.bin") == 2
    empty = tmp_path / "empty.bin"
    empty.write_bytes(b"")
    succeeds(ftp, ftp.LargeFileUpload(str(empty), "empty.bin", 4))
    assert (server.files / "empty.bin").read_bytes() == b""


def test_determine_settings_reports_what_works(server):
    ftp = configured(vantrel2.Ftp2(), Hostname="localhost", UncommonOptions=f"FtpProbePorts={server.port},{server.implicit_port}")
    report = succeeds(ftp, ftp.DetermineSettings())
    assert f'<result port="{server.port}" mode="passive" connectType="nonsecure">Success</result>' in report
    assert 'connectType="auth tls" ccc="false">Success' in report
    assert f'<result port="{server.implicit_port}" mode="passive" connectType="implicit ssl">Success' in report
    assert "useHostAddr" not in report and "useEpsv" not in report
    assert ftp.Port == 21 and not ftp.AuthTls and ftp.AutoFix


def test_ftplib_sees_what_we_upload(server):
    ftp = client(server, "explicit-passive")
    succeeds(ftp, ftp.PutFileFromTextData("greeting.txt", "Grüße\n", "utf-8"))
    peer = ftplib.FTP()
    peer.connect("127.0.0.1", server.port)
    peer.login()
    chunks = []
    peer.retrbinary("RETR pub/greeting.txt", chunks.append)
    peer.quit()
    assert b"".join(chunks) == "Grüße\n".encode()


def test_tls_after_connect_only(server):
    ftp = configured(vantrel2.Ftp2(), Hostname="localhost", Port=server.port, KeepSessionLog=True, RequireSslCertVerify=True)
    succeeds(ftp, ftp.ConnectOnly())
    assert ftp.GetSslServerCert() is None
    succeeds(ftp, ftp.ConvertToTls())
    succeeds(ftp, ftp.LoginAfterConnectOnly())
    assert ftp.LoginVerified and ftp.SslServerCertVerified
    assert "localhost" in succeeds(ftp, ftp.GetSslServerCert()).SubjectCN
    assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("pub/data.bin"))) == DATA
    assert "PROT P" in ftp.SessionLog


# A link in the target, as a folder on the way or as the file written, is never followed: the download fails and the
# outside stays as it was.
@pytest.mark.parametrize("kind", ["sub", "top.txt"])
def test_a_tree_download_never_follows_a_link_in_the_target(server, tmp_path, kind):
    remote = server.files / f"trap-{kind}"
    outside = link_trap(remote, tmp_path / "local", kind)
    ftp = client(server)
    succeeds(ftp, ftp.ChangeRemoteDir(remote.name))
    fails(ftp, ftp.DownloadTree(str(tmp_path / "local")), "symbolic link")
    assert sorted(os.listdir(outside)) == ["top.txt"] and (outside / "top.txt").read_bytes() == b"outside"
