#include "api/json/json_members.h"
#include "api/net/connection_members.h"
#include "api/runtime/task_members.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_array.h"
#include "frame/binding.h"
#include "frame/common_members.h"

namespace vantrel {

const PythonType sshType = type<ClsSsh>("Ssh", "An SSH client connection that carries commands, shells, subsystems and forwarded ports on its channels.", {
    logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), lastJsonDataMembers(),
    taskCallerMembers<ClsSsh>(), socksMembers(), httpProxyMembers(), socketBufferMembers(),
}, {
    tcpNoDelayMember(),
    connectTimeoutMsMember(),
    preferIpv6Member(),
    clientIpAddressMember(),
    clientPortMember(),

    action<&ClsSsh::Connect>("Connect(hostname, port)", "Connects to the SSH server and exchanges keys; port 0 means 22."),
    action<&ClsSsh::ConnectThroughSsh>("ConnectThroughSsh(ssh, hostname, port)", "Connects through a channel of another connected Ssh object; directly when it is not connected."),
    query<&ClsSsh::Disconnect>("Disconnect()", "Closes the connection. What the channels received stays readable."),
    query<&ClsSsh::CheckConnection>("CheckConnection()", "Whether the connection is alive.").withoutLock(),
    action<&ClsSsh::SendIgnore>("SendIgnore()", "Sends an IGNORE message, which keeps an idle connection alive."),
    query<&ClsSsh::GetChannelNumber>("GetChannelNumber(index)", "The number of the open channel at an index, or -1."),
    action<&ClsSsh::GetChannelType>("GetChannelType(index)", "The type of the open channel at an index, such as \"session\"."),
    query<&ClsSsh::SendReqXonXoff>("SendReqXonXoff(channelNum, clientCanDo)", "Not supported: always False."),

    action<&ClsSsh::AuthenticatePw>("AuthenticatePw(login, password)", "Logs in with a password."),
    action<&ClsSsh::AuthenticateSecPw>("AuthenticateSecPw(login, password)", "Logs in with a password held in SecureString objects."),
    action<&ClsSsh::AuthenticatePk>("AuthenticatePk(login, privateKey)", "Logs in with the private key of an SshKey."),
    action<&ClsSsh::AuthenticatePwPk>("AuthenticatePwPk(login, password, privateKey)", "Logs in with a key and a password, for a server that asks for both."),
    action<&ClsSsh::AuthenticateSecPwPk>("AuthenticateSecPwPk(login, password, privateKey)", "As AuthenticatePwPk, with SecureString objects."),
    action<&ClsSsh::GetAuthMethods>("GetAuthMethods()", "The login methods that the server offers, comma-separated. It disconnects."),
    action<&ClsSsh::StartKeyboardAuth>("StartKeyboardAuth(login)", "Starts a keyboard-interactive login, and gives the server's prompts as XML."),
    action<&ClsSsh::ContinueKeyboardAuth>("ContinueKeyboardAuth(response)", "Answers the prompts, and gives the next ones or the result as XML."),
    action<&ClsSsh::ReKey>("ReKey()", "Exchanges new keys, and returns when the exchange is over."),

    query<&ClsSsh::OpenSessionChannel>("OpenSessionChannel()", "Opens a session channel and returns its number, or -1."),
    query<&ClsSsh::OpenDirectTcpIpChannel>("OpenDirectTcpIpChannel(hostname, port)", "Opens a channel that the server connects to a host and port; its number, or -1."),
    query<&ClsSsh::OpenCustomChannel>("OpenCustomChannel(channelType)", "Opens a channel of a type that the server knows; its number, or -1."),
    action<&ClsSsh::SendReqPty>("SendReqPty(channelNum, termType, widthInChars, heightInChars, widthInPixels, heightInPixels)", "Asks for a pseudo-terminal, with the terminal modes of SetTtyMode."),
    query<&ClsSsh::SendReqX11Forwarding>("SendReqX11Forwarding(channelNum, singleConnection, authProt, authCookie, screenNum)", "Asks for X11 forwarding."),
    action<&ClsSsh::SendReqSetEnv>("SendReqSetEnv(channelNum, name, value)", "Sets an environment variable for the shell or command to come."),
    action<&ClsSsh::SendReqShell>("SendReqShell(channelNum)", "Starts a shell on the channel."),
    action<&ClsSsh::SendReqExec>("SendReqExec(channelNum, commandLine)", "Runs a command on the channel, in the ReqExecCharset."),
    action<&ClsSsh::SendReqSubsystem>("SendReqSubsystem(channelNum, subsystemName)", "Starts a subsystem, such as \"sftp\"."),
    action<&ClsSsh::SendReqSignal>("SendReqSignal(channelNum, signalName)", "Sends a signal, such as \"INT\", to the remote process."),
    query<&ClsSsh::SendReqWindowChange>("SendReqWindowChange(channelNum, widthInChars, heightInRows, pixWidth, pixHeight)", "Tells the server of a new terminal size."),

    query<&ClsSsh::ChannelRead>("ChannelRead(channelNum)", "Waits for traffic on the channel: the bytes now buffered, -1 on failure, -2 on a timeout."),
    query<&ClsSsh::ChannelPoll>("ChannelPoll(channelNum, pollTimeoutMs)", "As ChannelRead, waiting at most pollTimeoutMs."),
    query<&ClsSsh::ChannelReadAndPoll>("ChannelReadAndPoll(channelNum, pollTimeoutMs)", "Reads a burst: until nothing more comes within pollTimeoutMs."),
    query<&ClsSsh::ChannelReadAndPoll2>("ChannelReadAndPoll2(channelNum, pollTimeoutMs, maxNumBytes)", "As ChannelReadAndPoll, stopping once maxNumBytes are buffered."),
    action<&ClsSsh::ChannelReceiveUntilMatch>("ChannelReceiveUntilMatch(channelNum, matchPattern, charset, caseSensitive)", "Reads until the pattern ('*' matches anything) is in the received data."),
    action<&ClsSsh::ChannelReceiveUntilMatchN>("ChannelReceiveUntilMatchN(channelNum, matchPatterns, charset, caseSensitive)", "Reads until one of the patterns is in the received data."),
    action<&ClsSsh::ChannelReceiveToClose>("ChannelReceiveToClose(channelNum)", "Reads until the server closes the channel."),

    action<&ClsSsh::GetReceivedText>("GetReceivedText(channelNum, charset)", "Takes the received output as text."),
    action<&ClsSsh::GetReceivedTextS>("GetReceivedTextS(channelNum, substr, charset)", "Takes the received output up to and including a marker; nothing when it has not come."),
    action<&ClsSsh::GetReceivedStderrText>("GetReceivedStderrText(channelNum, charset)", "Takes the received error output as text."),
    action<&ClsSsh::PeekReceivedText>("PeekReceivedText(channelNum, charset)", "The received output as text, left in place."),
    action<&ClsSsh::GetReceivedData>("GetReceivedData(channelNum)", "Takes the received output."),
    action<&ClsSsh::GetReceivedDataN>("GetReceivedDataN(channelNum, numBytes)", "Takes at most so many bytes of the received output."),
    action<&ClsSsh::GetReceivedStderr>("GetReceivedStderr(channelNum)", "Takes the received error output."),
    query<&ClsSsh::GetReceivedNumBytes>("GetReceivedNumBytes(channelNum)", "How many bytes of output wait, or -1 for an unknown channel."),

    action<&ClsSsh::ChannelSendData>("ChannelSendData(channelNum, byteData)", "Sends bytes on the channel."),
    action<&ClsSsh::ChannelSendString>("ChannelSendString(channelNum, textData, charset)", "Sends text in a charset on the channel."),
    action<&ClsSsh::ChannelSendEof>("ChannelSendEof(channelNum)", "Tells the server that nothing more will be sent."),
    action<&ClsSsh::ChannelSendClose>("ChannelSendClose(channelNum)", "Closes the channel from this side."),
    query<&ClsSsh::ChannelIsOpen>("ChannelIsOpen(channelNum)", "Whether the channel is open in both directions."),
    query<&ClsSsh::ChannelReceivedClose>("ChannelReceivedClose(channelNum)", "Whether the server has closed the channel."),
    query<&ClsSsh::ChannelReceivedEof>("ChannelReceivedEof(channelNum)", "Whether the server has sent its end of data."),
    query<&ClsSsh::ChannelReceivedExitStatus>("ChannelReceivedExitStatus(channelNum)", "Whether the remote command's exit status has come."),
    query<&ClsSsh::GetChannelExitStatus>("GetChannelExitStatus(channelNum)", "The remote command's exit status; 0 until it has come."),
    query<&ClsSsh::ChannelRelease>("ChannelRelease(channelNum)", "Forgets the channel and whatever it still holds."),
    query<&ClsSsh::WaitForChannelMessage>("WaitForChannelMessage(pollTimeoutMs)", "Waits for a message on any channel: its number, -1 on a timeout, -2 on an error."),

    action<&ClsSsh::QuickCommand>("QuickCommand(command, charset)", "Runs a command and gives its output."),
    query<&ClsSsh::QuickCmdSend>("QuickCmdSend(command)", "Starts a command and returns its channel, or -1."),
    query<&ClsSsh::QuickCmdCheck>("QuickCmdCheck(pollTimeoutMs)", "The channel of a started command that has finished, -1 for none, -2 on an error."),
    query<&ClsSsh::QuickShell>("QuickShell()", "Opens a channel with a terminal and a shell; its number, or -1."),
    query<&ClsSsh::SetTtyMode>("SetTtyMode(name, value)", "Sets a terminal mode of RFC 4254 for later pseudo-terminal requests."),
    query<&ClsSsh::ClearTtyModes>("ClearTtyModes()", "Removes every terminal mode."),

    field<&ClsSsh::CaretControl>("CaretControl", "Whether ^C and the like in sent text become control bytes.").withoutLock(),
    field<&ClsSsh::ClientIdentifier>("ClientIdentifier", "The identification line sent at the next connect."),
    field<&ClsSsh::EnableCompression>("EnableCompression", "Whether compression is offered.").withoutLock(),
    field<&ClsSsh::ForceCipher>("ForceCipher", "Ciphers, comma-separated, offered in place of the built-in list."),
    property<&ClsSsh::get_HostKeyAlg, &ClsSsh::put_HostKeyAlg>("HostKeyAlg", "The preferred host key: \"RSA\" or \"DSS\"."),
    property<&ClsSsh::get_IdleTimeoutMs, &ClsSsh::put_IdleTimeoutMs>("IdleTimeoutMs", "The longest wait for the server's next bytes."),
    property<&ClsSsh::get_ReadTimeoutMs, &ClsSsh::put_ReadTimeoutMs>("ReadTimeoutMs", "The longest wait of a channel read; 0 for none.").withoutLock(),
    property<&ClsSsh::get_KeepSessionLog, &ClsSsh::put_KeepSessionLog>("KeepSessionLog", "Whether the messages of the connection are logged in SessionLog."),
    field<&ClsSsh::MaxPacketSize>("MaxPacketSize", "The largest packet that this side accepts on the channels it opens.").withoutLock(),
    field<&ClsSsh::ReqExecCharset>("ReqExecCharset", "The charset of the command lines of SendReqExec."),
    field<&ClsSsh::StderrToStdout>("StderrToStdout", "Whether error output is kept with the output.").withoutLock(),
    field<&ClsSsh::StripColorCodes>("StripColorCodes", "Whether terminal colour sequences are removed from received text.").withoutLock(),
    property<&ClsSsh::get_UserAuthBanner, &ClsSsh::put_UserAuthBanner>("UserAuthBanner", "The banner that the server sent at login."),
    property<&ClsSsh::get_AuthFailReason>("AuthFailReason", "Why the last login failed: 0 to 7.").withoutLock(),
    readOnlyField<&ClsSsh::ChannelOpenFailCode>("ChannelOpenFailCode", "The server's reason for refusing the last channel.").withoutLock(),
    readOnlyField<&ClsSsh::ChannelOpenFailReason>("ChannelOpenFailReason", "The server's description of that reason."),
    property<&ClsSsh::get_DisconnectCode>("DisconnectCode", "The reason code of the server's last DISCONNECT.").withoutLock(),
    property<&ClsSsh::get_DisconnectReason>("DisconnectReason", "The description of the server's last DISCONNECT."),
    property<&ClsSsh::get_HostKeyFingerprint>("HostKeyFingerprint", "The fingerprint of the server's host key; empty when not connected."),
    property<&ClsSsh::get_IsConnected>("IsConnected", "Whether the connection is alive.").withoutLock(),
    property<&ClsSsh::get_NumOpenChannels>("NumOpenChannels", "How many channels are open."),
    property<&ClsSsh::get_PasswordChangeRequested>("PasswordChangeRequested", "Whether the server asked for a new password.").withoutLock(),
    readOnlyField<&ClsSsh::ServerIdentifier>("ServerIdentifier", "The server's identification line."),
    property<&ClsSsh::get_SessionLog>("SessionLog", "The messages of the connection, with KeepSessionLog.").withoutLock(),
});

}  // namespace vantrel
