"""Ssh channels against OpenSSH's sshd: commands, their output and exit status, searches in what arrives, sending,
and what stays readable after a channel or the connection has ended."""
import hashlib
import threading
import time

import pytest
from peers.sshd import scripted, sshd
from peers.tcp import echo, serving
from sshd_login import destination, server, user_key  # noqa: F401 (fixtures)
from support import configured, fails, succeeds
from vantrel2 import Ssh, StringArray


def logged_in(server, **settings):
    ssh = configured(Ssh(), **settings)
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key(server)))
    return ssh


@pytest.fixture
def ssh(server):
    ours = logged_in(server, ReadTimeoutMs=20000)
    yield ours
    ours.Disconnect()


def run(ssh, command):
    """Starts a command on a new channel and waits for its CLOSE."""
    channel = ssh.OpenSessionChannel()
    assert channel >= 0 and ssh.LastMethodSuccess, ssh.LastErrorText
    succeeds(ssh, ssh.SendReqExec(channel, command))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    return channel


def test_quick_command_merges_stderr_in_arrival_order(ssh):
    assert ssh.QuickCommand("echo out; sleep 0.2; echo err >&2; sleep 0.2; echo end", "utf-8") == "out\nerr\nend\n"
    # Each command has its own channel; the numbers come from one counter.
    first, second = ssh.QuickCmdSend("true"), ssh.QuickCmdSend("true")
    assert second == first + 1


def test_exit_status_output_and_stderr_apart(ssh):
    ssh.StderrToStdout = False
    channel = run(ssh, "printf 'one\\ntwo\\n'; echo oops >&2; exit 7")
    assert ssh.ChannelReceivedExitStatus(channel) and ssh.GetChannelExitStatus(channel) == 7
    assert ssh.ChannelReceivedEof(channel) and ssh.ChannelReceivedClose(channel) and not ssh.ChannelIsOpen(channel)
    assert ssh.GetReceivedNumBytes(channel) == 8
    assert ssh.PeekReceivedText(channel, "utf-8") == "one\ntwo\n" == ssh.PeekReceivedText(channel, "utf-8")
    assert ssh.GetReceivedTextS(channel, "one\n", "utf-8") == "one\n"
    assert succeeds(ssh, ssh.GetReceivedTextS(channel, "missing", "utf-8")) == ""
    assert ssh.GetReceivedText(channel, "utf-8") == "two\n"
    assert ssh.GetReceivedStderrText(channel, "utf-8") == "oops\n"
    # Drained after its CLOSE, the channel is gone.
    assert ssh.NumOpenChannels == 0
    assert ssh.GetReceivedNumBytes(channel) == -1 and "Channel is no longer open." in ssh.LastErrorText
    assert ssh.ChannelRead(channel) == -1


def test_received_bytes_are_taken_in_pieces(ssh):
    channel = run(ssh, "printf 0123456789")
    assert bytes(ssh.GetReceivedDataN(channel, 3)) == b"012"
    assert bytes(ssh.GetReceivedDataN(channel, 0)) == b"" and ssh.LastMethodSuccess
    assert bytes(ssh.GetReceivedDataN(channel, -1)) == b"3456789"
    fails(ssh, ssh.GetReceivedTextS(run(ssh, "echo x"), "", "utf-8"), "Invalid substring or charset.")


def test_unread_output_of_one_command_survives_the_others(ssh):
    """Closed channels stay until their output is taken, whatever reads or clean-ups happen meanwhile."""
    kept = run(ssh, "echo first")
    assert ssh.QuickCommand("echo second", "utf-8") == "second\n"
    ssh.NumOpenChannels  # which tidies the pool up
    assert ssh.GetReceivedText(kept, "utf-8") == "first\n"


def test_output_stays_readable_after_disconnect(server):
    ssh = logged_in(server)
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "echo kept; exit 4"))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    ssh.Disconnect()
    assert not ssh.IsConnected
    fails(ssh, ssh.SendIgnore(), "Must first connect to the SSH server.")
    assert ssh.GetChannelExitStatus(channel) == 4
    assert ssh.GetReceivedText(channel, "utf-8") == "kept\n"


@pytest.mark.parametrize("pattern, case_sensitive", [
    ("login:", True),          # split over two messages
    ("LOGIN:", False),
    ("log*in", True),          # a wildcard matches across the split too
    ("*", True),
])
def test_receive_until_match(ssh, pattern, case_sensitive):
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "printf 'please log'; sleep 0.3; printf 'in: '; sleep 3"))
    succeeds(ssh, ssh.ChannelReceiveUntilMatch(channel, pattern, "utf-8", case_sensitive))
    assert ssh.PeekReceivedText(channel, "utf-8").startswith("please log")
    assert ssh.ChannelIsOpen(channel)


def test_receive_until_one_of_several_patterns_and_the_end(ssh):
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "echo access denied"))
    patterns = StringArray()
    patterns.Append("$ ")
    patterns.Append("*DENIED*")
    succeeds(ssh, ssh.ChannelReceiveUntilMatchN(channel, patterns, "utf-8", False))
    # A channel that has ended is not searched, even for what it holds.
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    fails(ssh, ssh.ChannelReceiveUntilMatch(channel, "access", "utf-8", True))
    assert ssh.ChannelReceiveToClose(channel) and "Channel already closed." in ssh.LastErrorText


def test_sending_more_than_both_windows_through_cat(ssh):
    """A duplex stream larger than the windows: cat echoes while we send, and nothing is lost or reordered."""
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "cat"))
    data = hashlib.shake_256(b"stream").digest(6 * 1024 * 1024)
    succeeds(ssh, ssh.ChannelSendData(channel, memoryview(data)))
    succeeds(ssh, ssh.ChannelSendEof(channel))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    assert bytes(ssh.GetReceivedData(channel)) == data


def test_caret_control_and_strings(ssh):
    ssh.CaretControl = True
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "od -An -tu1"))
    succeeds(ssh, ssh.ChannelSendString(channel, "^C^^^?^c^1^", "ansi"))
    succeeds(ssh, ssh.ChannelSendEof(channel))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    assert ssh.GetReceivedText(channel, "utf-8").split() == ["3", "30", "127", "94", "99", "94", "49", "94"]


def test_read_and_poll(ssh):
    channel = ssh.OpenSessionChannel()
    succeeds(ssh, ssh.SendReqExec(channel, "head -c 4000 /dev/zero; sleep 4"))
    # A threshold is no cap: the read that crosses it is kept whole.
    assert ssh.ChannelReadAndPoll2(channel, 2000, 10) >= 10
    assert ssh.ChannelReadAndPoll(channel, 300) == 4000
    assert ssh.ChannelPoll(channel, 0) == -2
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))
    assert ssh.ChannelRead(channel) == 4000


def test_quick_commands_in_the_background(ssh):
    assert ssh.QuickCmdCheck(0) == -2 and "No quick command channels exist." in ssh.LastErrorText
    slow, fast = ssh.QuickCmdSend("sleep 2; echo slow"), ssh.QuickCmdSend("echo fast")
    finished = -1
    while finished == -1:
        finished = ssh.QuickCmdCheck(500)
    assert finished == fast and ssh.GetReceivedText(fast, "utf-8") == "fast\n"
    assert ssh.QuickCmdCheck(0) == -1
    while (finished := ssh.QuickCmdCheck(500)) == -1:
        pass
    assert finished == slow and ssh.QuickCmdCheck(0) == -2


def test_shell_with_a_terminal(ssh):
    assert not ssh.SetTtyMode("ERASE", 1) and "Not a valid TTY mode name" in ssh.LastErrorText
    assert ssh.SetTtyMode(" echo ", 0)
    channel = ssh.QuickShell()
    assert channel >= 0, ssh.LastErrorText
    succeeds(ssh, ssh.ChannelSendString(channel, "echo sh$((6*7))ok; exit\n", "ansi"))
    succeeds(ssh, ssh.ChannelReceiveUntilMatch(channel, "sh42ok", "ansi", True))
    succeeds(ssh, ssh.SendReqWindowChange(channel, 100, 30, 0, 0))
    succeeds(ssh, ssh.ChannelReceiveToClose(channel))


def test_direct_tcpip_and_refused_channels(ssh):
    with serving(echo) as port:
        channel = ssh.OpenDirectTcpIpChannel("127.0.0.1", port)
        assert channel >= 0, ssh.LastErrorText
        assert ssh.GetChannelType(0) == "direct-tcpip" and ssh.GetChannelNumber(0) == channel
        succeeds(ssh, ssh.ChannelSendString(channel, "ping\n", "ansi"))
        succeeds(ssh, ssh.ChannelReceiveUntilMatch(channel, "ping\n", "ansi", True))
        succeeds(ssh, ssh.ChannelSendClose(channel))
        assert ssh.ChannelSendClose(channel) and "This channel is already closed." in ssh.LastErrorText
    assert ssh.OpenCustomChannel("no-such-kind@example.org") == -1
    assert ssh.ChannelOpenFailCode != 0 and ssh.ChannelOpenFailReason and "reasonCode" in ssh.LastErrorText
    assert ssh.OpenDirectTcpIpChannel("127.0.0.1", 1) == -1 and ssh.ChannelOpenFailCode == 2


def test_channel_calls_without_connection():
    ssh = Ssh()
    assert ssh.OpenSessionChannel() == -1 and not ssh.LastMethodSuccess and "Not connected." in ssh.LastErrorText
    assert "Must first connect to the SSH server." in ssh.LastErrorText
    assert ssh.GetChannelNumber(0) == -1 and ssh.WaitForChannelMessage(0) == -2
    assert not ssh.SendReqXonXoff(1, 1)
    assert bytes(ssh.GetReceivedStderr(5)) == b"" and ssh.LastMethodSuccess


def test_wait_for_any_channel(ssh):
    channel = ssh.OpenSessionChannel()
    assert ssh.WaitForChannelMessage(0) == -1 and not ssh.LastMethodSuccess
    succeeds(ssh, ssh.SendReqExec(channel, "sleep 0.2; echo late"))
    seen = ssh.WaitForChannelMessage(5000)
    assert seen == channel and ssh.LastMethodSuccess


def test_two_threads_share_one_connection(server):
    ssh = logged_in(server)
    outputs = []
    threads = [threading.Thread(target=lambda n=n: outputs.append(ssh.QuickCommand(f"echo {n}", "ansi"))) for n in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(outputs) == [f"{n}\n" for n in range(6)]


@pytest.mark.parametrize("settings", [{"rekey_limit": "256K"}, {"rekey_limit": "256K", "compression": True}],
                         ids=["rekeying", "rekeying-compressed"])
def test_duplex_stream_while_the_server_rekeys(tmp_path, settings):
    """Channel traffic in both directions goes on through key exchanges that the server starts as it goes."""
    with sshd(tmp_path, **settings) as server:
        ssh = logged_in(server, ReadTimeoutMs=30000, EnableCompression=settings.get("compression", False))
        channel = ssh.OpenSessionChannel()
        succeeds(ssh, ssh.SendReqExec(channel, "cat"))
        data = hashlib.shake_256(b"rekey").digest(3 * 1024 * 1024)
        succeeds(ssh, ssh.ChannelSendData(channel, memoryview(data)))
        succeeds(ssh, ssh.ChannelSendEof(channel))
        succeeds(ssh, ssh.ChannelReceiveToClose(channel))
        assert bytes(ssh.GetReceivedData(channel)) == data
        assert ssh.QuickCommand("echo after", "ansi") == "after\n"


def test_output_that_comes_before_the_reply_to_exec():
    """paramiko starts the command before it answers the request, so the output often comes first."""
    with scripted(users={"ann": "sesame"}) as server:
        ssh = Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
        succeeds(ssh, ssh.AuthenticatePw("ann", "sesame"))
        for number in range(8):
            assert ssh.QuickCommand(f"echo {number}", "utf-8") == f"{number}\n", ssh.LastErrorText


@pytest.mark.parametrize("pattern, found", [("done", True), ("absent", False)])
def test_output_that_comes_after_the_exit_status_is_still_searched(pattern, found):
    """The exit status may overtake the last of the output; only the end of the data ends a search, and it still
    ends it at once rather than at the read timeout."""
    with scripted(users={"ann": "sesame"}) as server:
        ssh = configured(Ssh(), ReadTimeoutMs=20000)
        succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
        succeeds(ssh, ssh.AuthenticatePw("ann", "sesame"))
        channel = ssh.OpenSessionChannel()
        succeeds(ssh, ssh.SendReqExec(channel, "exit-first all done"))
        started = time.monotonic()
        assert ssh.ChannelReceiveUntilMatch(channel, pattern, "utf-8", True) == found, ssh.LastErrorText
        assert time.monotonic() - started < 5 and "readTimeoutMs exceeded" not in ssh.LastErrorText
        assert ssh.ChannelReceivedExitStatus(channel) and ssh.GetReceivedText(channel, "utf-8") == "all done\n"


def test_a_channel_that_the_server_opens_is_refused():
    with scripted(users={"ann": "sesame"}) as server:
        ssh = Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
        succeeds(ssh, ssh.AuthenticatePw("ann", "sesame"))
        assert ssh.QuickCommand("open-back", "utf-8") == "refused 1\n", ssh.LastErrorText


def test_a_request_that_gets_no_reply_ends_at_the_idle_timeout():
    # With ReadTimeoutMs 0 the reply is awaited per message, and IdleTimeoutMs ends that wait.
    with scripted(users={"ann": "sesame"}) as server:
        ssh = Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
        succeeds(ssh, ssh.AuthenticatePw("ann", "sesame"))
        ssh.IdleTimeoutMs = 1000
        channel = ssh.OpenSessionChannel()
        fails(ssh, ssh.SendReqExec(channel, "answer-late"), "Error reading channel response.")
        assert not server.late_replies


def test_ssh_through_ssh(server, ssh):
    inner = Ssh()
    succeeds(inner, inner.ConnectThroughSsh(ssh, "127.0.0.1", server.port))
    succeeds(inner, inner.AuthenticatePk(server.user, user_key(server, "ecdsa")))
    assert inner.QuickCommand("echo inner", "ansi") == "inner\n"
    # The outer connection carries the inner one on a channel, and goes on with its own.
    assert ssh.QuickCommand("echo outer", "ansi") == "outer\n"
    inner.Disconnect()
    assert ssh.QuickCommand("echo still", "ansi") == "still\n"
    # An Ssh object that is not connected leaves the connection direct.
    direct = Ssh()
    succeeds(direct, direct.ConnectThroughSsh(Ssh(), "127.0.0.1", server.port))
