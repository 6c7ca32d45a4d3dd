"""SFtp against a scripted server that replies as no sound server does. Each call fails with a clear log line, or
copes; no local file outside the target folder is touched, no existing file is lost, and the session stays usable or
is closed."""
import os
import struct
import threading
import time

import paramiko
import pytest
from scripted_sftp import DATA, STATUS, Script, names, attrs, packet, scripted_sftp, status, string
from support import configured, fails, succeeds
from vantrel2 import SFtp

CONTENT = os.urandom(200_000)


def connect(port, **settings):
    sftp = configured(SFtp(), **{"IdleTimeoutMs": 10000, **settings})
    succeeds(sftp, sftp.Connect("127.0.0.1", port))
    succeeds(sftp, sftp.AuthenticatePw("user", "pw"))
    succeeds(sftp, sftp.InitializeSftp())
    return sftp


@pytest.fixture
def run():
    """Runs a script and gives a logged-in SFtp object on it."""
    servers = []

    def start(script, **settings):
        context = scripted_sftp(script)
        port = context.__enter__()
        servers.append(context)
        return connect(port, **settings)

    yield start
    for context in servers:
        context.__exit__(None, None, None)


class ShortReads(Script):
    def read(self, rid, handle, offset, length):
        data = self.files[self.handles[handle]]
        if offset >= len(data):
            return status(rid, 1)
        return packet(DATA, rid, string(data[offset:offset + min(length, 1000)]))


def test_short_replies_are_asked_again(run, tmp_path):
    sftp = run(ShortReads({"/f": CONTENT}))
    local = tmp_path / "f"
    succeeds(sftp, sftp.DownloadFileByName("/f", str(local)))
    assert local.read_bytes() == CONTENT


class LongReplies(Script):
    def read(self, rid, handle, offset, length):
        return packet(DATA, rid, string(b"x" * (length + 1)))


class RecordsReads(Script):
    def __init__(self, files):
        super().__init__(files)
        self.lengths = []

    def read(self, rid, handle, offset, length):
        self.lengths.append(length)
        return super().read(rid, handle, offset, length)


def test_a_mainframe_gets_larger_reads_and_the_verbose_log_says_so(run, tmp_path):
    script = RecordsReads({"/f": CONTENT})
    sftp = run(script, VerboseLogging=True)
    # Paths in the text or binary mode of the mainframe's server mark it.
    succeeds(sftp, sftp.OpenDir("/u/+mode=binary"))
    local = tmp_path / "f"
    succeeds(sftp, sftp.DownloadFileByName("/f", str(local)))
    assert local.read_bytes() == CONTENT
    assert "Using larger max FXP request size (32755) for IBM mainframe." in sftp.LastErrorText
    assert max(script.lengths) == 32755


def test_a_reply_longer_than_asked_fails(run, tmp_path):
    sftp = run(LongReplies({"/f": CONTENT}))
    local = tmp_path / "f"
    local.write_bytes(b"old")
    fails(sftp, sftp.DownloadFileByName("/f", str(local)), "more data than was asked for")
    assert local.read_bytes() == b"old"


class FailsMidFile(Script):
    def read(self, rid, handle, offset, length):
        if offset >= 100_000:
            return status(rid, 4, "disk went away")
        return super().read(rid, handle, offset, length)


def test_an_error_in_mid_file_fails_and_later_calls_get_their_own_replies(run, tmp_path):
    sftp = run(FailsMidFile({"/f": CONTENT, "/g": b"gee"}))
    local = tmp_path / "f"
    local.write_bytes(b"old")
    fails(sftp, sftp.DownloadFileByName("/f", str(local)))
    assert local.read_bytes() == b"old"
    assert sftp.LastStatusCode == 4
    # The replies to reads still in flight are passed over.
    assert sftp.IsConnected
    assert sftp.GetFileSize64("/g", True, False) == 3
    assert sftp.FileExists("/g", True) == 1


class GoesAway(Script):
    """Answers the first read or write, then sends DISCONNECT in place of the next reply and waits for the client to
    close the connection."""

    def go_away(self):
        transport = self.channel.get_transport()
        message = paramiko.Message()
        message.add_byte(bytes([1]))  # SSH_MSG_DISCONNECT
        message.add_int(11)  # by application
        message.add_string("going away")
        message.add_string("")
        transport._send_user_message(message)
        deadline = time.monotonic() + 20
        while transport.is_active() and time.monotonic() < deadline:
            time.sleep(0.05)
        raise EOFError

    def read(self, rid, handle, offset, length):
        return self.go_away() if offset > 0 else super().read(rid, handle, offset, length)

    def write(self, rid, handle, offset, data):
        return self.go_away() if offset > 0 else super().write(rid, handle, offset, data)


def logged_the_disconnect(sftp):
    """The call's log tells of the server's DISCONNECT, then its code and reason, and the connection is gone."""
    log = sftp.LastErrorText
    assert "Socket connection lost" not in log
    assert log.index("Received SSH disconnect.") < log.index("disconnectCode: 11") < log.index(
        "disconnectReason: going away")
    assert (sftp.DisconnectCode, sftp.DisconnectReason) == (11, "going away")
    assert not sftp.IsConnected


# A DISCONNECT in the middle of a transfer is logged as what it is, with the server's code and reason, and ends the
# connection. The file is small enough that every request is out before the DISCONNECT comes.
@pytest.mark.parametrize("transfer", [
    lambda sftp, local: sftp.DownloadFileByName("/f", local),
    lambda sftp, local: sftp.UploadFileByName("/u", local),
], ids=["download", "upload"])
def test_a_disconnect_mid_transfer_is_logged_with_its_code_and_reason(run, tmp_path, transfer):
    sftp = run(GoesAway({"/f": CONTENT[:100_000]}))
    local = tmp_path / "local"
    local.write_bytes(CONTENT[:100_000])
    fails(sftp, transfer(sftp, str(local)), "Received SSH disconnect.")
    logged_the_disconnect(sftp)
    assert local.read_bytes() == CONTENT[:100_000]


class HoldsWindow(GoesAway):
    """Grants a small window and, after the reply to the open of "/u" or to a stat of "/hold", reads no more, so that
    the window runs out: once the client has sent what fits, it gets DISCONNECT while it waits for more."""

    def hold_window(self, reply):
        self.channel.sendall(reply)
        deadline = time.monotonic() + 20
        # Data that waits unread gives no window back.
        while not self.channel.recv_ready() and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.3)
        return self.go_away()

    def open(self, rid, path, flags):
        reply = super().open(rid, path, flags)
        return self.hold_window(reply) if path == "/u" else reply

    def stat(self, rid, path):
        reply = super().stat(rid, path)
        return self.hold_window(reply) if path == "/hold" else reply


# A DISCONNECT that comes while a send waits for the server's window is logged as one too.
@pytest.mark.parametrize("window, call", [
    (32768, lambda sftp, local: sftp.UploadFileByName("/u", local)),
    (100, lambda sftp, local: sftp.DownloadFileByName("/hold", local)),
    # The stat of "/hold" is answered; the stat of the long path does not fit the window.
    (1024, lambda sftp, local: sftp.FileExists("/hold", True) != 1 or sftp.FileExists("/" + "x" * 1500, True) >= 0),
], ids=["upload", "download", "request"])
def test_a_disconnect_while_a_send_waits_for_window_is_logged_with_its_code_and_reason(run, tmp_path, window, call):
    script = HoldsWindow({"/hold": CONTENT})
    script.window = window
    sftp = run(script)
    local = tmp_path / "local"
    local.write_bytes(CONTENT)
    assert not call(sftp, str(local))
    logged_the_disconnect(sftp)
    assert local.read_bytes() == CONTENT


class Oversized(Script):
    def stat(self, rid, path):
        return struct.pack(">I", 4_000_001) + bytes([105]) + struct.pack(">I", rid)


def test_an_oversized_reply_drops_the_connection(run):
    sftp = run(Oversized({"/f": b"x"}))
    assert sftp.FileExists("/f", True) == -1
    assert "Invalid SFTP packet length." in sftp.LastErrorText
    assert not sftp.IsConnected


class StaleReply(Script):
    def stat(self, rid, path):
        return super().stat(rid + 7, path)


def test_a_reply_for_another_request_fails(run):
    sftp = run(StaleReply({"/f": b"x"}))
    assert sftp.GetFileSize64("/f", True, False) == -1
    assert "Received a reply for another request." in sftp.LastErrorText


class Truncated(Script):
    def stat(self, rid, path):
        return struct.pack(">I", 50) + bytes([105]) + struct.pack(">I", rid) + b"\0\0"

    def __init__(self, files):
        super().__init__(files)


def test_a_reply_cut_short_fails_without_hanging(run):
    sftp = run(Truncated({"/f": b"x"}), IdleTimeoutMs=1500)
    assert sftp.GetFileSize64("/f", True, False) == -1
    assert "timed out" in sftp.LastErrorText or "Failed to read" in sftp.LastErrorText


class WriteFails(Script):
    def write(self, rid, handle, offset, data):
        return status(rid, 4, "No space left on device")


def test_a_failed_write_fails_the_upload(run, tmp_path):
    sftp = run(WriteFails())
    local = tmp_path / "u"
    local.write_bytes(b"small")
    fails(sftp, sftp.UploadFileByName("/u", str(local)))
    assert sftp.LastStatusCode == 4


class CloseFails(Script):
    def close(self, rid, handle):
        return status(rid, 4, "write failed at close")


def test_a_failed_close_fails_the_upload(run, tmp_path):
    sftp = run(CloseFails())
    local = tmp_path / "u"
    local.write_bytes(b"small")
    fails(sftp, sftp.UploadFileByName("/u", str(local)))


class Codeless(Script):
    """Answers one kind of request with a status reply that stops before its code."""

    def __init__(self, request):
        super().__init__({"/f": b"x"})
        self.request = request

    def write(self, rid, handle, offset, data):
        return packet(STATUS, rid) if self.request == "write" else super().write(rid, handle, offset, data)

    def close(self, rid, handle):
        return packet(STATUS, rid) if self.request == "close" else super().close(rid, handle)

    def other(self, rid, kind, body):
        return packet(STATUS, rid) if self.request == "remove" else super().other(rid, kind, body)


# A status without its code is no success, whichever request it answers.
@pytest.mark.parametrize("request_kind, call", [("write", lambda sftp, local: sftp.UploadFileByName("/u", local)),
                                                ("close", lambda sftp, local: sftp.UploadFileByName("/u", local)),
                                                ("remove", lambda sftp, local: sftp.RemoveFile("/f"))])
def test_a_status_without_its_code_fails(run, tmp_path, request_kind, call):
    sftp = run(Codeless(request_kind))
    local = tmp_path / "u"
    local.write_bytes(b"small")
    fails(sftp, call(sftp, str(local)))
    assert sftp.LastStatusCode == 5


class Climbing(Script):
    def __init__(self, name):
        super().__init__({"/base/ok.txt": b"ok", f"/base/{name}": b"evil"})
        self.name = name

    def listing(self, path):
        return [("ok.txt", attrs(size=2, permissions=0o100644, mtime=1)), (self.name, attrs(size=4, permissions=0o100644, mtime=1))]


@pytest.mark.parametrize("name", ["../escape.txt", "..\\escape.txt", "a/b.txt", "nul\0.txt", ""])
def test_names_that_climb_fail_the_download(run, tmp_path, name):
    sftp = run(Climbing(name))
    target = tmp_path / "target"
    fails(sftp, sftp.SyncTreeDownload("/base", str(target), 0, True))
    assert not (tmp_path / "escape.txt").exists()
    assert not (target / "a").exists()


class DotEntries(Script):
    def listing(self, path):
        return [(".", attrs(permissions=0o40755)), ("..", attrs(permissions=0o40755))] + super().listing(path)


def test_dot_entries_are_passed_over(run, tmp_path):
    sftp = run(DotEntries({"/base/ok.txt": b"ok"}), IncludeDotDirs=True)
    target = tmp_path / "target"
    succeeds(sftp, sftp.SyncTreeDownload("/base", str(target), 0, True))
    assert sorted(os.listdir(target)) == ["ok.txt"]


class Endless(Script):
    def __init__(self, name, per_reply, extended):
        super().__init__()
        self.name = name
        self.per_reply = per_reply
        self.attrs = attrs(size=0, extended=extended)

    def readdir(self, rid, handle):
        self.sent = getattr(self, "sent", 0) + 1
        return names(rid, [(self.name.format(sent=self.sent, i=i), self.attrs) for i in range(self.per_reply)])


# Also when every name is one that the listing passes over, when few names are long ones, and when short names carry
# long attributes.
@pytest.mark.parametrize("name, per_reply, extended", [("n{sent}-{i}", 5000, ()), (".", 5000, ()),
                                                       ("{sent}-{i}-" + "x" * 30000, 60, ()),
                                                       ("n{sent}-{i}", 60, [("x@example.com", b"x" * 30000)])])
def test_an_endless_listing_fails(run, name, per_reply, extended):
    sftp = run(Endless(name, per_reply, extended))
    handle = succeeds(sftp, sftp.OpenDir("/d"))
    assert sftp.ReadDir(handle) is None
    assert "Too many directory entries" in sftp.LastErrorText
    assert "maxEntries: 1000000" in sftp.LastErrorText and "maxKeptBytes: 268435456" in sftp.LastErrorText


class EmptyNames(Script):
    def readdir(self, rid, handle):
        return names(rid, [])


def test_four_empty_name_replies_end_a_listing(run):
    sftp = run(EmptyNames())
    handle = succeeds(sftp, sftp.OpenDir("/d"))
    listing = succeeds(sftp, sftp.ReadDir(handle))
    assert listing.NumFilesAndDirs == 0


def test_keyboard_interactive_login_starts_sftp():
    with scripted_sftp(Script({"/f": b"x"})) as port:
        sftp = SFtp()
        succeeds(sftp, sftp.Connect("127.0.0.1", port))
        prompts = succeeds(sftp, sftp.StartKeyboardAuth("user"))
        assert "Password: " in prompts
        assert "success" in succeeds(sftp, sftp.ContinueKeyboardAuth("pw"))
        succeeds(sftp, sftp.InitializeSftp())
        assert sftp.GetFileSize64("/f", True, False) == 1


class EndsInsteadOfVersion(Script):
    def version(self, requested):
        raise EOFError


def test_a_channel_ended_before_the_version_reply_fails_and_drops_the_connection():
    with scripted_sftp(EndsInsteadOfVersion()) as port:
        sftp = configured(SFtp(), IdleTimeoutMs=10000)
        succeeds(sftp, sftp.Connect("127.0.0.1", port))
        succeeds(sftp, sftp.AuthenticatePw("user", "pw"))
        assert not sftp.InitializeSftp()
        log = sftp.LastErrorText
        # The second try with the other version range finds the connection gone.
        assert log.index("Failed to receive FXP_INIT reply") < log.index("Must first connect to the SSH server.")
        assert sftp.ForceV3 and not sftp.IsConnected


class ClosesAfterVersion(Script):
    def version(self, requested):
        self.closed = threading.Event()

        def close():
            self.channel.get_transport().close()
            self.closed.set()

        threading.Timer(0.3, close).start()
        return super().version(requested)


@pytest.mark.parametrize("options, alive", [("", False), ("NoMsgPeek", True)])
def test_is_connected_peeks_unless_told_not_to(run, options, alive):
    script = ClosesAfterVersion()
    sftp = run(script, UncommonOptions=options)
    assert script.closed.wait(20)
    time.sleep(0.3)
    assert sftp.IsConnected is alive


def scp_on(port):
    from vantrel2 import Scp, Ssh

    ssh = configured(Ssh(), ReadTimeoutMs=5000)
    succeeds(ssh, ssh.Connect("127.0.0.1", port))
    succeeds(ssh, ssh.AuthenticatePw("user", "pw"))
    scp = Scp()
    scp.UseSsh(ssh)
    return ssh, scp


@pytest.mark.parametrize("reply", [b"C0644 -5 x\n", b"C0644 5 x\nab", b"C0644 12", b"\x02fatal\n", b"hello from a login script\n"])
def test_bad_scp_replies_fail_and_keep_the_local_file(tmp_path, reply):
    with scripted_sftp(Script(), scp_reply=reply) as port:
        ssh, scp = scp_on(port)
        local = tmp_path / "keep"
        local.write_text("precious")
        fails(scp, scp.DownloadFile("/x", str(local)))
        assert local.read_text() == "precious"


@pytest.mark.parametrize("name", [b"..", b"a/b", b".", b""])
def test_scp_tree_with_climbing_names_fails(tmp_path, name):
    reply = [b"D0755 0 top\n", b"C0644 3 " + name + b"\n", b"abc\0", b"E\n"]
    with scripted_sftp(Script(), scp_reply=reply) as port:
        ssh, scp = scp_on(port)
        target = tmp_path / "target"
        fails(scp, scp.SyncTreeDownload("/top", str(target), 0, True))
        assert sorted(p.name for p in tmp_path.rglob("*")) in ([], ["target"])


class HomeRelative(Script):
    """Knows files only by "./" paths, as some servers resolve names."""

    def __init__(self, message="No such file"):
        super().__init__()
        self.message = message
        self.removed = []

    def other(self, rid, kind, body):
        if kind != 13:
            return super().other(rid, kind, body)
        path = body[4:4 + struct.unpack(">I", body[:4])[0]].decode()
        self.removed.append(path)
        return status(rid, 0) if path.startswith("./") else status(rid, 2, self.message)


@pytest.mark.parametrize("path, message, options, tried", [
    ("data/a.txt", "No such file", "", ["data/a.txt", "./data/a.txt"]),
    ("/data/a.txt", "No such file", "", ["/data/a.txt", "./data/a.txt"]),
    ("data/a.txt", "No such file", "NoHomeAutoFix", ["data/a.txt"]),
    ("data/a.txt", "Permission denied", "", ["data/a.txt"]),
])
def test_remove_retries_relative_to_home(run, path, message, options, tried):
    script = HomeRelative(message)
    sftp = run(script, UncommonOptions=options)
    result = sftp.RemoveFile(path)
    assert script.removed == tried
    assert result == (len(tried) == 2)


class Stalls(Script):
    """Sends the first piece of a file, then nothing until released."""

    def __init__(self, files):
        super().__init__(files)
        self.released = threading.Event()

    def read(self, rid, handle, offset, length):
        if offset > 0:
            self.released.wait(20)
        return super().read(rid, handle, offset, length)


def test_abort_current_ends_a_stalled_download_at_once(run, tmp_path):
    script = Stalls({"/big": CONTENT})
    sftp = run(script, IdleTimeoutMs=20000)
    threading.Timer(0.3, setattr, (sftp, "AbortCurrent", True)).start()
    started = time.monotonic()
    fails(sftp, sftp.DownloadFileByName("/big", str(tmp_path / "big")), "abort")
    script.released.set()
    assert time.monotonic() - started < 10 and not sftp.AbortCurrent
