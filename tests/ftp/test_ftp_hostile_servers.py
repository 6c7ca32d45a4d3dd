"""Ftp2 against a scripted server: replies, listings and transfers that a careless client would trust."""
import contextlib
import functools
import threading
import time
import zlib

import pytest

import vantrel2
from scripted_ftp import ScriptedFtp
from support import configured, fails, succeeds


def connected(server, **settings):
    settings = {"Username": "user", "Password": "pw", **settings}
    ftp = configured(vantrel2.Ftp2(), Hostname="127.0.0.1", Port=server.port, IdleTimeoutMs=3000, ReadTimeout=3,
                     KeepSessionLog=True, **settings)
    succeeds(ftp, ftp.Connect())
    return ftp


def test_a_reply_beyond_the_cap_fails_and_closes():
    endless = lambda client, argument: client.send_raw(b"211-" + b"x" * 70000 + b"\r\n" + b" more\r\n" * 150000)
    with ScriptedFtp(STAT=endless) as server:
        ftp = connected(server)
        assert not ftp.Stat() and not ftp.LastMethodSuccess
        assert not ftp.IsConnected


@pytest.mark.parametrize("path", ["a\r\nDELE important", "a\nDELE important"])
def test_a_line_break_in_an_argument_sends_nothing(path):
    with ScriptedFtp() as server:
        ftp = connected(server)
        fails(ftp, ftp.DeleteRemoteFile(path), "may not hold a CR, an LF or a zero byte")
        assert not any("important" in command for command in server.commands)
        succeeds(ftp, ftp.Noop())


def test_secrets_stay_out_of_the_logs():
    with ScriptedFtp() as server:
        ftp = connected(server, Password="pw-secret")
        ftp.Quote("pass quoted-secret")
        ftp.SendCommand("ACCT account-secret")
        assert "pass quoted-secret" in server.commands
        for text in ftp.SessionLog, ftp.LastErrorText:
            assert not any(secret in text for secret in ("pw-secret", "quoted-secret", "account-secret")), text


def test_one_time_passwords_follow_rfc_2289():
    challenge = "331 Response to otp-{} {} {} required for skey."
    # RFC 2289, appendix C: "This is a test." with seed "TeSt" and count 0.
    for hash_name, expected in (("md5", "9E87 6134 D904 99DD "), ("md4", "D185 4218 EBBB 0B51 "),
                                ("sha1", "BB9E 6AE1 979D 8FF4 ")):
        for token in (f"otp-{hash_name}", f"OTP-{hash_name.upper()}"):
            with ScriptedFtp(USER=challenge.format(token[4:], 0, "TeSt")) as server:
                connected(server, Password="This is a test.")
                assert f"PASS {expected}" in server.commands, server.commands


def test_the_size_of_a_download_is_the_last_announced_and_the_data_is_read_whole():
    announce = lambda client, name: client.transfer_out(b"twelve bytes", "150 Opening a (0 bytes).txt (12 bytes).")
    with ScriptedFtp(RETR=announce) as server:
        ftp = connected(server)
        assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("a (0 bytes).txt"))) == b"twelve bytes"


def test_a_short_or_broken_download_fails(tmp_path):
    short = lambda client, name: client.transfer_out(b"short", "150 Opening x (100 bytes).")
    with ScriptedFtp(RETR=short) as server:
        ftp = connected(server)
        kept = tmp_path / "kept.bin"
        kept.write_bytes(b"old content")
        fails(ftp, ftp.GetFile("x", str(kept)), "less than expected")
        assert kept.read_bytes() == b"old content"
        # Where there was no file, what arrived stays, so that the download can be resumed.
        new = tmp_path / "new.bin"
        fails(ftp, ftp.GetFile("x", str(new)), "less than expected")
        assert new.read_bytes() == b"short"
        ftp.RestartNext = True
        ftp.GetFile("x", str(new))
        assert "REST 5" in server.commands

    broken = lambda client, name: client.transfer_out(zlib.compress(b"x" * 10000)[:-20])
    with ScriptedFtp(RETR=broken) as server:
        ftp = connected(server)
        succeeds(ftp, ftp.SetModeZ())
        succeeds(ftp, ftp.SetTypeAscii())
        fails(ftp, ftp.GetRemoteFileBinaryData("x"), "MODE Z")
        assert "TYPE A" in server.commands


def test_mode_z_survives_type_and_inflates():
    compressed = lambda client, name: client.transfer_out(zlib.compress(b"abc" * 5000))
    with ScriptedFtp(RETR=compressed, FEAT="211-Features:\r\n MODE Z\r\n211 End") as server:
        ftp = connected(server)
        assert ftp.HasModeZ
        succeeds(ftp, ftp.SetModeZ())
        succeeds(ftp, ftp.SetTypeBinary())
        assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("x"))) == b"abc" * 5000


def test_an_upload_needs_every_byte_and_a_final_success():
    early = lambda client, name: client.send("226 Stored already.")
    refused = lambda client, name: client.transfer_in(final="451 Disk full.")
    for reply, message in ((early, "before any data"), (refused, "did not confirm")):
        with ScriptedFtp(STOR=reply) as server:
            ftp = connected(server)
            fails(ftp, ftp.PutFileFromBinaryData("f", memoryview(b"data")), message)


def test_a_resumed_upload_without_a_size_stores_the_whole_file(tmp_path):
    with ScriptedFtp(SIZE="550 Unknown.") as server:
        server.files["f"] = b"par"
        ftp = connected(server)
        local = tmp_path / "f"
        local.write_bytes(b"partial and rest")
        ftp.RestartNext = True
        succeeds(ftp, ftp.PutFile(str(local), "f"))
        assert server.files["f"] == b"partial and rest"
        assert "STOR f" in server.commands and "APPE f" not in server.commands


@pytest.mark.parametrize("remote, message", [(b"x" * 16, "Already at end-of-file"),
                                             (b"x" * 40, "Failed to discard 1st N bytes.")])
def test_a_resumed_upload_with_nothing_left_to_send_fails_before_any_data(tmp_path, remote, message):
    with ScriptedFtp() as server:
        server.files["f"] = remote
        ftp = connected(server)
        local = tmp_path / "f"
        local.write_bytes(b"partial and rest")
        ftp.RestartNext = True
        fails(ftp, ftp.PutFile(str(local), "f"), message)
        assert server.files["f"] == remote
        assert "APPE f" not in server.commands and "STOR f" not in server.commands


def test_a_retry_after_425_sends_rest_again():
    attempts = []

    def retr(client, name):
        attempts.append(name)
        if len(attempts) == 1:
            client.data_connection().close()
            client.send("425 Address already in use.")
        else:
            client.transfer_out(b"0123456789"[client.rest:])

    with ScriptedFtp(RETR=retr) as server:
        ftp = connected(server)
        assert ftp.SendCommand("NextDownloadStartLoc 4") == "OK"
        assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("f"))) == b"456789"
        assert server.commands.count("RETR f") == 2 and server.commands.count("REST 4") == 2


def test_passive_addresses_and_switches():
    elsewhere = lambda client, argument: client.open_passive("203,0,113,9")
    with ScriptedFtp(PASV=elsewhere) as server:
        ftp = connected(server, PassiveUseHostAddr=False)
        # The first data connection tries the server's own address, and keeps to it when that works.
        succeeds(ftp, ftp.GetTextDirListing("*"))
        assert ftp.PassiveUseHostAddr
        ftp.PassiveUseHostAddr = False
        fails(ftp, ftp.GetTextDirListing("*"), "names another host")
    with ScriptedFtp(EPSV="500 No.", PASV="500 Please use EPSV.") as server:
        ftp = connected(server, UseEpsv=True)
        assert not ftp.GetTextDirListing("*")
        assert [command for command in server.commands if command in ("EPSV", "PASV")] == ["EPSV", "PASV", "EPSV"]


def test_mkd_alone_takes_already_exists_as_success():
    with ScriptedFtp(MKD="550 Directory already exists.", RNTO="550 File already exists.",
                     RNFR="350 Ready.") as server:
        ftp = connected(server)
        succeeds(ftp, ftp.CreateRemoteDir("d"))
        fails(ftp, ftp.RenameRemoteFile("a", "b"))


def test_pwd_undoes_doubled_quotes():
    with ScriptedFtp(PWD='257 "/say ""hi""/x" is current') as server:
        ftp = connected(server)
        assert succeeds(ftp, ftp.GetCurrentRemoteDir()) == '/say "hi"/x'


def test_mlsd_refused_falls_back_to_list_at_once():
    with ScriptedFtp(FEAT="211-Features:\r\n MLSD\r\n211 End", MLSD="500 Unknown command.") as server:
        server.listing = "-rw-r--r-- 1 u g 5 Jan 01 2020 a.txt\r\n"
        ftp = connected(server)
        assert ftp.GetDirCount() == 1 and ftp.GetFilename(0) == "a.txt"
        assert not ftp.AllowMlsd


def test_bsd_servers_are_filtered_by_the_call_pattern():
    with ScriptedFtp(SYST="215 UNIX Type: L8 Version: BSD-44") as server:
        server.listing = "".join(f"-rw-r--r-- 1 u g 5 Jan 01 2020 {name}\r\n" for name in ("a.tmp", "b.tmp", "keep.txt"))
        ftp = connected(server)
        assert ftp.DeleteMatching("*.tmp") == 2
        assert [c for c in server.commands if c.startswith("DELE")] == ["DELE a.tmp", "DELE b.tmp"]
        assert "LIST" in server.commands


@pytest.mark.parametrize("name", ["../evil.txt", "sub/evil.txt", ".."])
def test_listed_names_stay_in_the_target_folder(tmp_path, name):
    with ScriptedFtp() as server:
        server.listing = f"-rw-r--r-- 1 u g 5 Jan 01 2020 {name}\r\n-rw-r--r-- 1 u g 5 Jan 01 2020 good.txt\r\n"
        server.files = {name: b"bad!!", "good.txt": b"good!"}
        target = tmp_path / "target"
        target.mkdir()
        ftp = connected(server)
        assert not ftp.DownloadTree(str(target))
        assert not (tmp_path / "evil.txt").exists()
        assert ftp.MGetFiles("*", str(target)) in (-1, 2)
        assert not (tmp_path / "evil.txt").exists()
        assert all(path.resolve().is_relative_to(target) for path in target.rglob("*"))


def test_a_failed_listing_fails_the_walks():
    with ScriptedFtp(LIST="425 Cannot open.") as server:
        ftp = connected(server)
        assert ftp.MGetFiles("*", "/nonexistent") == -1
        assert not ftp.DeleteTree()


def test_a_directory_probe_comes_back_by_the_path_it_left():
    with ScriptedFtp(PWD='257 "/home/user"') as server:
        server.listing = "linkdir\r\nplain.txt\r\n"
        ftp = connected(server, PreferNlst=True)
        assert ftp.GetDirCount() == 2
        assert ftp.GetIsDirectory(0)
        assert "CWD /home/user" in server.commands and "CWD .." not in server.commands


def test_keep_alive_replies_must_all_be_successes():
    # A reply that comes before its command's turn: a NOOP answered after the transfer's final reply.
    def retr(client, name):
        client.transfer_out(b"abc", final="226 Done.\r\n500 NOOP refused.")

    with ScriptedFtp(RETR=retr) as server:
        ftp = connected(server)
        succeeds(ftp, ftp.GetRemoteFileBinaryData("x"))
        # The stray reply is drained before the next command, not taken for its answer.
        succeeds(ftp, ftp.Noop())


def test_private_data_refuses_the_clear():
    with ScriptedFtp(PBSZ="200 OK", PROT="534 Not with this server.") as server:
        ftp = connected(server, DataProtection="private")
        fails(ftp, ftp.GetTextDirListing("*"), "DataProtection is \"private\"")
        assert "PROT C" not in server.commands
    with ScriptedFtp(PBSZ="200 OK", PROT="200 Fallback to clear.") as server:
        ftp = connected(server, DataProtection="private")
        fails(ftp, ftp.GetTextDirListing("*"), "in the clear")


def test_xcrc_compares_the_upload():
    crc = format(zlib.crc32(b"checked data"), "08X")
    for answer, ok in ((crc, True), ("DEADBEEF", False)):
        with ScriptedFtp(FEAT="211-Features:\r\n XCRC\r\n211 End", XCRC=f"250 {answer}") as server:
            ftp = connected(server, AutoXcrc=True)
            done = ftp.PutFileFromBinaryData("f", memoryview(b"checked data"))
            assert done == ok and server.files["f"] == b"checked data"
            assert ok or "CRCs do not match" in ftp.LastErrorText


PROXY_LOGINS = {
    1: ["USER puser", "PASS ppass", "SITE target.example", "USER user", "PASS pw"],
    2: ["USER user@target.example:2121", "PASS pw"],
    3: ["USER puser", "PASS ppass", "USER user@target.example:2121", "PASS pw"],
    4: ["USER user@target.example:2121 puser", "PASS pw"],
    5: ["USER puser", "PASS ppass", "OPEN target.example", "USER user", "PASS pw"],
    6: ["USER puser@target.example", "USER user", "PASS pw"],
    7: ["USER puser", "PASS ppass", "SITE target.example:2121", "USER user", "PASS pw"],
    8: ["USER user@puser@target.example:2121", "PASS pw@ppass"],
    9: ["USER puser", "PASS ppass", "USER user", "PASS pw"],
}


@pytest.mark.parametrize("method", PROXY_LOGINS)
def test_proxy_logins(method):
    with ScriptedFtp(SITE="200 Connected.", OPEN="220 Connected.") as proxy:
        ftp = configured(vantrel2.Ftp2(), Hostname="target.example", Port=2121, Username="user", Password="pw",
                         ProxyMethod=method, ProxyHostname="127.0.0.1", ProxyPort=proxy.port, ProxyUsername="puser",
                         ProxyPassword="ppass", IdleTimeoutMs=3000)
        succeeds(ftp, ftp.Connect())
        assert proxy.commands[: len(PROXY_LOGINS[method])] == PROXY_LOGINS[method]
        assert "ppass" not in ftp.LastErrorText and "pw@" not in ftp.LastErrorText


def test_proxy_method_4_sends_the_proxy_password_as_account():
    with ScriptedFtp(PASS="332 Account please.", ACCT="230 In.") as proxy:
        ftp = configured(vantrel2.Ftp2(), Hostname="target.example", Username="user", Password="pw", ProxyMethod=4,
                         ProxyHostname="127.0.0.1", ProxyPort=proxy.port, ProxyUsername="puser", ProxyPassword="ppass")
        succeeds(ftp, ftp.Connect())
        assert proxy.commands[:3] == ["USER user@target.example puser", "PASS pw", "ACCT ppass"]


def test_determine_proxy_method_finds_the_one_that_works():
    def user(client, name):
        client.send("331 Password." if name in ("puser", "real") else "530 No.")

    def site(client, argument):
        client.send("200 Connected." if argument == "target.example" else "500 No.")

    with ScriptedFtp(USER=user, SITE=site) as proxy:
        ftp = configured(vantrel2.Ftp2(), Hostname="target.example", Username="real", ProxyHostname="127.0.0.1",
                         ProxyPort=proxy.port, ProxyUsername="puser", ProxyPassword="ppass", IdleTimeoutMs=3000)
        # Method 3 sends "real@target.example", which this proxy refuses; method 1 logs in and then sends SITE.
        assert ftp.DetermineProxyMethod() == 1 and ftp.ProxyMethod == 1


@pytest.mark.parametrize("reply, message", [("200\n", "too short"), ("200\r\n", "no status code"),
                                            ("2000 ok\r\n", "Failed to read FTP control channel reply.")])
def test_a_malformed_first_line_fails(reply, message):
    with ScriptedFtp(NOOP=lambda client, argument: client.send_raw(reply.encode())) as server:
        ftp = connected(server)
        assert not ftp.Noop()
        assert message in ftp.LastErrorText


def test_port_refused_with_421_turns_to_passive():
    with ScriptedFtp(PORT="421 No active mode here.") as server:
        ftp = connected(server, Passive=False)
        succeeds(ftp, ftp.GetTextDirListing("*"))
        assert ftp.Passive and "PASV" in server.commands
    with ScriptedFtp(PORT="500 Not here.") as server:
        ftp = connected(server, Passive=False)
        fails(ftp, ftp.GetTextDirListing("*"), "Try using passive mode instead.")
        assert not ftp.Passive


def test_listings_of_other_servers_reach_the_entries():
    with ScriptedFtp(FEAT="211-Features:\r\n UTF8\r\n211 End") as server:
        server.listing = "01-05-20  10:30AM  <DIR>  Logs\r\n12-31-99  12:15AM  1024 e\u0301t\u00e9 & <co>.txt\r\n"
        ftp = connected(server)
        assert ftp.GetDirCount() == 2
        assert ftp.GetIsDirectory(0) and not ftp.GetIsDirectory(1)
        assert ftp.GetFilename(1) == "\u00e9t\u00e9 & <co>.txt"
        assert ftp.GetSizeByName("\u00c9T\u00c9 & <CO>.TXT") == -1 and ftp.GetSizeByName("\u00e9t\u00e9 & <co>.txt") == 1024
        xml = succeeds(ftp, ftp.GetXmlDirListing("*"))
        assert "<name>\u00e9t\u00e9 &amp; &lt;co&gt;.txt</name>" in xml and '<dir lastModTime="20200105-103000"' in xml
        server.listing = "a.txt\r\nb&c.txt\r\n"
        assert succeeds(ftp, ftp.NlstXml("*")).endswith("<nlst>\r\n<e>a.txt</e>\r\n<e>b&amp;c.txt</e>\r\n</nlst>\r\n")


def test_text_in_other_charsets():
    with ScriptedFtp() as server:
        server.files["f"] = "ab".encode("utf-16-le")
        ftp = connected(server)
        assert succeeds(ftp, ftp.GetRemoteFileTextC("f", "utf-16")) == "ab"
        builder = vantrel2.StringBuilder()
        builder.Append("x")
        fails(ftp, ftp.PutFileSb(builder, "no-such-charset", 0, "g"), "invalidCharset")
        server.files["empty"] = b""
        assert succeeds(ftp, ftp.GetRemoteFileTextData("empty")) == ""


def test_greetings():
    with ScriptedFtp(greeting=["221 Goodbye.", "220 Welcome back."]) as server:
        ftp = connected(server)
        assert ftp.Greeting == "220 Welcome back."
    with ScriptedFtp(greeting="421 Too many users.") as server:
        ftp = configured(vantrel2.Ftp2(), Hostname="127.0.0.1", Port=server.port)
        fails(ftp, ftp.Connect(), "Failed to connect to FTP server.")
        assert ftp.ConnectFailReason == 200 and not ftp.IsConnected
    with ScriptedFtp(greeting="220 GIS FTP Server (java -1.2)") as server:
        connected(server)
        assert "TYPE I" not in server.commands
    with ScriptedFtp(greeting="220 tnftpd 2020") as server:
        ftp = connected(server)
        succeeds(ftp, ftp.GetTextDirListing("*"))
        assert "LIST ." in server.commands


def test_command_retries():
    def size(client, name):
        client.send("213 42" if name == "caf\xc3\xa9" else "550 No.")

    with ScriptedFtp(SIZE=size, DELE=lambda client, path: client.send("550 No." if path.startswith("/") else "250 Gone."),
                     MDTM="500 MDTM takes no time here.", SITE="200 Time set.") as server:
        ftp = connected(server)
        ftp.VerboseLogging = True
        assert ftp.GetSizeByName("caf\u00e9") == 42 and ftp.CommandCharset == "ansi"
        assert "sendingCommandQP: SIZE caf=E9" in ftp.LastErrorText
        succeeds(ftp, ftp.DeleteRemoteFile("/x"))
        assert server.commands[-2:] == ["DELE /x", "DELE x"]
        for _ in range(2):
            succeeds(ftp, ftp.SetRemoteFileDateTimeStr("Tue, 01 Jan 2019 12:00:00 GMT", "f"))
        assert server.commands.count("MDTM 20190101120000 f") == 1
        assert server.commands.count("SITE UTIME 20190101120000 f") == 2


def test_empty_listings():
    with ScriptedFtp(LIST="450 No files found.", NLST="450 No files found.") as server:
        ftp = connected(server)
        assert succeeds(ftp, ftp.GetTextDirListing("*.txt")) == ""
        # Without a wildcard a 450 is an error.
        assert ftp.GetDirCount() == -1
        fails(ftp, ftp.NlstXml("*.txt"))


def test_a_tree_upload_passes_over_a_refused_file(tmp_path):
    def stor(client, name):
        if name == "refused.txt":
            client.send("550 Permission denied.")
        else:
            client.server.files[name] = client.transfer_in()

    (tmp_path / "ok.txt").write_bytes(b"ok")
    (tmp_path / "refused.txt").write_bytes(b"no")
    with ScriptedFtp(STOR=stor) as server:
        ftp = connected(server)
        succeeds(ftp, ftp.PutTree(str(tmp_path)))
        assert server.files == {"ok.txt": b"ok"} and ftp.SyncedFiles == "ok.txt"
        assert ftp.MPutFiles(str(tmp_path / "*.txt")) == 1


def test_endless_preliminary_replies_end_the_connection():
    def endless(client, argument):
        client.send("425 Cannot open.")
        while True:
            client.send("150 Still waiting.")
            time.sleep(0.05)

    with ScriptedFtp(PASV=endless) as server:
        ftp = connected(server)
        assert not ftp.GetTextDirListing("*")
        assert "preliminary replies without end" in ftp.LastErrorText and not ftp.IsConnected


def test_a_server_that_never_stops_talking_is_left():
    def chatter(client, argument):
        client.send("200 OK")
        while True:
            client.send_raw(b"x" * 65536)

    with ScriptedFtp(NOOP=chatter) as server:
        ftp = connected(server)
        succeeds(ftp, ftp.Noop())
        # Drained before the command, or read as its reply: either way more than 1 MiB ends the connection.
        assert not ftp.Noop()
        assert any(text in ftp.LastErrorText for text in ("sends without being asked", "more than 1 MiB"))
        assert not ftp.IsConnected


def test_a_download_beyond_its_announced_size_fails():
    def flood(client, name):
        client.send("150 Opening x (10 bytes).")
        with contextlib.suppress(OSError), client.data_connection() as connection:
            while True:
                connection.sendall(b"y" * 65536)

    with ScriptedFtp(RETR=flood) as server:
        ftp = connected(server)
        ftp.GetRemoteFileBinaryData("x")
        assert not ftp.LastMethodSuccess and "more bytes than it announced" in ftp.LastErrorText


def test_abort_current_ends_a_stalled_download_at_once():
    released = threading.Event()

    def stall(client, name):
        client.send("150 Opening x (1000000 bytes).")
        with contextlib.suppress(OSError), client.data_connection() as connection:
            connection.sendall(b"z" * 1000)
            released.wait(20)

    with ScriptedFtp(RETR=stall) as server:
        ftp = connected(server)
        configured(ftp, ReadTimeout=20, IdleTimeoutMs=20000)
        threading.Timer(0.3, setattr, (ftp, "AbortCurrent", True)).start()
        started = time.monotonic()
        ftp.GetRemoteFileBinaryData("x")
        assert not ftp.LastMethodSuccess and "Data read aborted by application" in ftp.LastErrorText
        released.set()
        assert time.monotonic() - started < 10 and not ftp.AbortCurrent


def _flooding_listing(client, argument):
    client.send("150 Here comes the listing.")
    with contextlib.suppress(OSError), client.data_connection() as connection:
        line = b"-rw-r--r-- 1 u g 5 Jan 01 2020 " + b"n" * 200 + b"\r\n"
        while True:
            connection.sendall(line * 2000)
    client.send("426 Transfer aborted.")


def _stalled_listing(client, argument):
    client.send("150 Here comes the listing.")
    with contextlib.suppress(OSError), client.data_connection() as connection:
        connection.sendall(b"-rw-r--r-- 1 u g 5 Jan 01 2020 first.txt\r\n")
        time.sleep(2)
    client.send("226 Transfer complete.")


@functools.cache
def _bomb():
    return zlib.compress(b"-rw-r--r-- 1 u g 5 Jan 01 2020 a.txt\r\n" * (2 << 20), 9)


def _inflating_listing(client, argument):
    client.transfer_out(_bomb())


MLSD_FEAT = "211-Features:\r\n MLSD\r\n MODE Z\r\n211 End"


# Each listing command, a listing without end, one that stalls part way, and a small MODE Z one that inflates past
# the cap: each fails, the control connection stays usable, and nothing of the partial listing is kept.
@pytest.mark.parametrize("verb, call", [("LIST", lambda ftp: ftp.GetDirCount()),
                                        ("MLSD", lambda ftp: ftp.GetDirCount()),
                                        ("NLST", lambda ftp: ftp.NlstXml("*")),
                                        ("LIST", lambda ftp: ftp.GetTextDirListing("*"))])
@pytest.mark.parametrize("reply, message", [(_flooding_listing, "larger than 64 MiB"),
                                            (_stalled_listing, "did not arrive whole"),
                                            (_inflating_listing, "inflated data is larger than allowed")])
def test_a_listing_beyond_its_bound_or_cut_short_fails(verb, call, reply, message):
    with ScriptedFtp(FEAT=MLSD_FEAT, **{verb: reply}) as server:
        ftp = configured(connected(server, AllowMlsd=verb == "MLSD"), ReadTimeout=1)
        if reply is _inflating_listing:
            succeeds(ftp, ftp.SetModeZ())
        result = call(ftp)
        assert result == -1 if isinstance(result, int) else not ftp.LastMethodSuccess
        assert message in ftp.LastErrorText
        assert ftp.IsConnected
        assert any(command.startswith(verb) for command in server.commands)
        succeeds(ftp, ftp.Noop())
