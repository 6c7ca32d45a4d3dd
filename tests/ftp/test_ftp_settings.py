"""The settings of Ftp2 as their setters store them, without a server."""
import pytest

import vantrel2
from support import fails


@pytest.fixture
def ftp():
    return vantrel2.Ftp2()


def test_defaults(ftp):
    assert (ftp.Port, ftp.Username, ftp.Password, ftp.ListPattern, ftp.DataProtection) == (21, "anonymous", "anonymous@", "*", "control")
    assert ftp.Passive and ftp.PassiveUseHostAddr and ftp.AutoFix and ftp.AllowMlsd and ftp.LastMethodSuccess
    assert not (ftp.UseEpsv or ftp.AutoSetUseEpsv or ftp.Ssl or ftp.IsConnected)
    assert (ftp.ReadTimeout, ftp.IdleTimeoutMs, ftp.ProxyPort, ftp.NumFilesAndDirs) == (60, 60000, 21, -1)


@pytest.mark.parametrize("name, given, stored", [
    ("Hostname", " FTP://Example.COM/ ", "example.com"),
    ("ProxyHostname", "HTTP://Proxy.Example/", "proxy.example"),
    ("CommandCharset", " UTF8 ", "utf-8"),
    ("DataProtection", " Private ", "private"),
    ("DataProtection", "bogus", "control"),
    ("ForcePortIpAddress", "bind-10.0.0.7", "10.0.0.7"),
    ("CrlfMode", 7, 0),
    ("ListPattern", " *.txt ", "*.txt"),
    ("Port", 0, 21),
])
def test_setters(ftp, name, given, stored):
    setattr(ftp, name, given)
    assert getattr(ftp, name) == stored


def test_sizes_and_times(ftp):
    ftp.ProgressMonSize64 = 1 << 33
    assert ftp.ProgressMonSize == -1
    ftp.ProgressMonSize = 1234
    assert ftp.ProgressMonSize64 == 1234
    ftp.ReadTimeout = 7
    assert ftp.ReadTimeout == 7
    ftp.SyncedFiles = "  a\r\nb\r\n  "
    assert ftp.SyncedFiles == "a\r\nb"


def test_calls_without_a_connection(ftp):
    fails(ftp, ftp.ChangeRemoteDir("x"), "Not connected to an FTP server.")
    assert ftp.GetSslServerCert() is None and not ftp.LastMethodSuccess
    assert ftp.Disconnect() and ftp.LastMethodSuccess
    assert ftp.SetOption("microsoft-tls-1.2-workaround") and not ftp.SetOption("other")
    assert ftp.SendCommand("NextDownloadStartLoc 1000") == "OK"
    assert ftp.GetDirCount() == -1
