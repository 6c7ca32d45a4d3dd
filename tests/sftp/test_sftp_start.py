"""The start of SFTP on a logged-in connection, against a scripted server: a refused channel or subsystem, and what
the server writes to its error stream meanwhile."""
import pytest
from scripted_sftp import Script, scripted_sftp
from support import configured, fails, succeeds
from vantrel2 import BinData, SFtp


def logged_in(port):
    sftp = configured(SFtp(), IdleTimeoutMs=10000)
    succeeds(sftp, sftp.Connect("127.0.0.1", port))
    succeeds(sftp, sftp.AuthenticatePw("user", "pw"))
    return sftp


@pytest.mark.parametrize("refusal, message, code, later", [
    ("refuses_channel", "Server says it is administratively prohibited.", 1, "Must first have an open SFTP channel"),
    ("refuses_subsystem", "Received FAILURE response to subsystem request.", 0,
     "The InitializeSftp method must first be called successfully."),
])
def test_a_refused_start_keeps_the_connection_for_another(refusal, message, code, later):
    script = Script({"/f": b"content"})
    setattr(script, refusal, True)
    with scripted_sftp(script) as port:
        sftp = logged_in(port)
        fails(sftp, sftp.InitializeSftp(), message)
        assert sftp.InitializeFailCode == code
        assert sftp.IsConnected
        fails(sftp, sftp.DownloadBd("/f", BinData()), later)

        setattr(script, refusal, False)
        succeeds(sftp, sftp.InitializeSftp())
        bd = BinData()
        succeeds(sftp, sftp.DownloadBd("/f", bd))
        assert bytes(bd.GetBinary()) == b"content"
        fails(sftp, sftp.InitializeSftp(), "InitializeSftp was already called once for this connection.")
        sftp.Disconnect()


class ErrorStreamFirst(Script):
    """Writes a long text to its error stream before it answers SSH_FXP_INIT, or instead."""

    answers = True

    def version(self, requested):
        self.channel.send_stderr(b"E" * 3000 + b"F" * 3000)
        if self.answers:
            return super().version(requested)
        self.channel.close()
        return b""


@pytest.mark.parametrize("answers", [True, False], ids=["answered", "channel closed"])
def test_the_error_stream_at_the_start_is_logged_in_part(answers):
    script = ErrorStreamFirst()
    script.answers = answers
    with scripted_sftp(script) as port:
        sftp = logged_in(port)
        result = sftp.InitializeSftp()
        log = sftp.LastErrorText
        assert result is answers, log
        assert "extendedDataReceived" in log and "E" * 3000 + "F" * 1000 in log, log
        assert "F" * 3000 not in log
        sftp.Disconnect()
