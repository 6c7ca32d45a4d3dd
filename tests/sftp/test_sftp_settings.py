"""SFtp settings and the calls that need no server."""
from support import configured, fails, succeeds
from vantrel2 import SFtp


def test_property_limits():
    sftp = configured(SFtp(), MaxPacketSize=100, UploadChunkSize=0, IdleTimeoutMs=-5)
    assert (sftp.MaxPacketSize, sftp.UploadChunkSize, sftp.IdleTimeoutMs) == (256, 32000, 0)
    sftp.UploadChunkSize = 1_000_000
    assert sftp.UploadChunkSize == 32000
    sftp.HostKeyAlg = "ssh-rsa"
    assert sftp.HostKeyAlg == "RSA"
    sftp.HostKeyAlg = "ecdsa"
    assert sftp.HostKeyAlg == "DSS"
    assert sftp.ForceV3 and not sftp.EnableCache


def test_add64_wraps():
    sftp = SFtp()
    assert sftp.Add64("9223372036854775807", "1") == "-9223372036854775808"
    assert sftp.Add64("  -5", "12abc") == "7"


def test_calls_before_connecting():
    sftp = SFtp()
    fails(sftp, sftp.InitializeSftp(), "Must first connect to the SSH server.")
    fails(sftp, sftp.RemoveFile("/x"), "Must first connect to the SSH server.")
    assert sftp.Eof("00") and "Handle is invalid." in sftp.LastErrorText
    assert sftp.LastReadFailed("00") and sftp.LastReadNumBytes("00") == 0
    fails(sftp, sftp.SendIgnore())
    assert sftp.AuthFailReason == 1


def test_connect_to_port_21_warns(tmp_path):
    sftp = configured(SFtp(), ConnectTimeoutMs=500)
    assert not sftp.Connect("127.0.0.1", 21)
    assert "SFTP is a subsystem of SSH" in sftp.LastErrorText
