// Ssh: an SSH-2 client session with any number of channels: commands, shells, subsystems and forwarded ports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/method_frame.h"
#include "net/socket/cls_tcp.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_fields.h"
#include "net/ssh/ssh_session.h"

namespace vantrel {

class ClsSecureString;
class ClsSshKey;
class ClsStringArray;
class _vnOutput;
class _vnDataSource;

/// Whether the pattern occurs in the buffer from `start`; a wildcard pattern is matched against the whole text.
bool findMatchInBuffer(ByteView buffer, std::string_view pattern, bool wildcard, size_t start, bool caseSensitive,
                       LogBase& log);
/// Removes colour and attribute sequences, and the terminal-size probe, in place.
void stripTerminalColours(DataBuffer& buffer);

/// Connects the session directly, or over a new "direct-tcpip" channel of `carrier` when there is one, and gives the
/// connection's socket the options of `tcp`. Null on failure.
Ref<SshTransport> connectSshSession(SshSession& session, const Ref<SshTransport>& carrier, std::string_view hostname,
                                    int port, uint32_t carrierWaitMs, _clsTcp& tcp, SocketParams& sp, LogBase& log);

/// Channels are named by their client channel number. Data received on a channel stays in its buffers until a
/// getter takes it, also after the channel or the connection has ended.
class ClsSsh final : public ClsBase, public _clsTcp {
public:
    ClsSsh();
    ~ClsSsh() override;
    /// An open session is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    // Connection.
    bool Connect(std::string_view hostname, int port);
    bool ConnectThroughSsh(ClsSsh& ssh, std::string_view hostname, int port);
    void Disconnect();
    bool CheckConnection();
    bool get_IsConnected();
    bool SendIgnore();
    int GetChannelNumber(int index);
    bool GetChannelType(int index, std::string& out);
    bool SendReqXonXoff(int channel, bool flag);

    // Authentication.
    bool AuthenticatePw(std::string_view login, std::string_view password);
    bool AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password);
    bool AuthenticatePk(std::string_view login, ClsSshKey& key);
    bool AuthenticatePwPk(std::string_view login, std::string_view password, ClsSshKey& key);
    bool AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key);
    bool GetAuthMethods(std::string& out);
    bool StartKeyboardAuth(std::string_view login, std::string& xml);
    bool ContinueKeyboardAuth(std::string_view response, std::string& xml);
    bool ReKey();

    // Opening channels and requests.
    int OpenSessionChannel();
    int OpenDirectTcpIpChannel(std::string_view hostname, int port);
    int OpenCustomChannel(std::string_view channelType);
    bool SendReqPty(int channel, std::string_view termType, int widthInChars, int heightInChars, int widthInPixels,
                    int heightInPixels);
    bool SendReqX11Forwarding(int channel, int singleConnection, std::string_view authProt, std::string_view authCookie,
                              int screenNum);
    bool SendReqSetEnv(int channel, std::string_view name, std::string_view value);
    bool SendReqShell(int channel);
    bool SendReqExec(int channel, std::string_view commandLine);
    bool SendReqSubsystem(int channel, std::string_view subsystemName);
    bool SendReqSignal(int channel, std::string_view signalName);
    bool SendReqWindowChange(int channel, int widthInChars, int heightInRows, int pixWidth, int pixHeight);

    // Reading.
    int ChannelRead(int channel);
    int ChannelPoll(int channel, int pollTimeoutMs);
    int ChannelReadAndPoll(int channel, int pollTimeoutMs);
    int ChannelReadAndPoll2(int channel, int pollTimeoutMs, int maxNumBytes);
    bool ChannelReceiveUntilMatch(int channel, std::string_view matchPattern, std::string_view charset,
                                  bool caseSensitive);
    bool ChannelReceiveUntilMatchN(int channel, ClsStringArray& patterns, std::string_view charset, bool caseSensitive);
    bool ChannelReceiveToClose(int channel);

    // Received data.
    bool GetReceivedText(int channel, std::string_view charset, std::string& out);
    bool GetReceivedTextS(int channel, std::string_view substr, std::string_view charset, std::string& out);
    bool GetReceivedStderrText(int channel, std::string_view charset, std::string& out);
    bool PeekReceivedText(int channel, std::string_view charset, std::string& out);
    bool GetReceivedData(int channel, DataBuffer& out);
    bool GetReceivedDataN(int channel, int numBytes, DataBuffer& out);
    bool GetReceivedStderr(int channel, DataBuffer& out);
    int GetReceivedNumBytes(int channel);

    // Sending and state.
    bool ChannelSendData(int channel, ByteView data);
    bool ChannelSendString(int channel, std::string_view text, std::string_view charset);
    bool ChannelSendEof(int channel);
    bool ChannelSendClose(int channel);
    bool ChannelIsOpen(int channel);
    bool ChannelReceivedClose(int channel);
    bool ChannelReceivedEof(int channel);
    bool ChannelReceivedExitStatus(int channel);
    int GetChannelExitStatus(int channel);
    void ChannelRelease(int channel);
    int WaitForChannelMessage(int pollTimeoutMs);

    // Quick commands and terminal modes.
    bool QuickCommand(std::string_view command, std::string_view charset, std::string& out);
    int QuickCmdSend(std::string_view command);
    int QuickCmdCheck(int pollTimeoutMs);
    int QuickShell();
    bool SetTtyMode(std::string_view name, int value);
    void ClearTtyModes();

    // Properties.
    int get_AuthFailReason() const { return session_.authFailReason; }
    bool get_PasswordChangeRequested() const { return session_.passwordChangeRequested; }
    const std::string& get_UserAuthBanner() const { return session_.userAuthBanner; }
    void put_UserAuthBanner(std::string_view text) { session_.userAuthBanner = text; }
    uint32_t get_DisconnectCode() const { return session_.disconnectCode; }
    const std::string& get_DisconnectReason() const { return session_.disconnectReason; }
    std::string get_HostKeyFingerprint();
    std::string get_HostKeyAlg() const { return preferRsa_ ? "RSA" : "DSS"; }
    void put_HostKeyAlg(std::string_view value);
    int get_IdleTimeoutMs() const { return static_cast<int>(idleTimeoutMs_); }
    void put_IdleTimeoutMs(int ms);
    int get_ReadTimeoutMs() const { return static_cast<int>(readTimeoutMs_); }
    void put_ReadTimeoutMs(int ms);
    bool get_KeepSessionLog() const { return keepSessionLog_; }
    void put_KeepSessionLog(bool on);
    int get_NumOpenChannels();
    std::string get_SessionLog();
    void put_SoSndBuf(int size) override;
    void put_SoRcvBuf(int size) override;
    void put_TcpNoDelay(bool on) override;

    /// Other types run their traffic over this connection: a counted reference, or null.
    Ref<SshTransport> getSshTransport() const { return session_.transport(); }
    void put_StderrToStdout(bool on) { StderrToStdout = on; }

    // Internal operations that Scp and the quick methods share.
    int openSessionChannel(SocketParams& sp, LogBase& log);
    bool sendReqSetEnv(int channel, std::string_view name, std::string_view value, SocketParams& sp, LogBase& log);
    bool sendReqExec(int channel, std::string_view command, SocketParams& sp, LogBase& log);
    bool channelReceiveUntilCondition(int channel, uint32_t condition, SshReadParams& rp, SocketParams& sp,
                                      LogBase& log);
    int channelRead(int channel, SocketParams& sp, LogBase& log);
    bool channelReadNToOutput(int channel, int64_t count, _vnOutput& output, SocketParams& sp, LogBase& log);
    bool channelSendData(int channel, ByteView data, SocketParams& sp, LogBase& log);
    bool channelSendNFromSource(int channel, _vnDataSource& source, int64_t count, SocketParams& sp, LogBase& log);
    bool getReceivedData(int channel, DataBuffer& out, LogBase& log);
    bool getReceivedStderrText(int channel, std::string_view charset, std::string& out, LogBase& log);
    bool channelDataContainsChar(int channel, uint8_t byte);
    bool channelSendClose(int channel, SocketParams& sp, LogBase& log);
    bool channelReceivedClose(int channel, LogBase& log);
    bool channelReceivedEof(int channel, LogBase& log);
    void logServerVersion(LogBase& log);

    std::string ReqExecCharset = "ANSI";
    bool StderrToStdout = true;
    bool StripColorCodes = true;
    bool EnableCompression = false;
    bool CaretControl = false;
    int MaxPacketSize = 8192;
    std::string ClientIdentifier = "SSH-2.0-PuTTY_Release_0.70";
    std::string ForceCipher;
    std::string ServerIdentifier;
    uint32_t ChannelOpenFailCode = 0;
    std::string ChannelOpenFailReason;

private:
    /// The frame of a method that may use the network.
    struct Call : MethodFrame {
        Call(ClsSsh& ssh, std::string_view name, Header header = Header::Full);
        SocketParams params{progress()};
    };

    bool checkConnected(LogBase& log);
    /// The password and key logins, each logged under the public method that asked for it.
    bool authenticatePw(std::string_view method, std::string_view login, std::string_view password);
    bool authenticatePwPk(std::string_view method, std::string_view login, const std::string* password, ClsSshKey& key);
    bool connectInner(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log);
    bool connectWithRetries(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log);
    void disconnect(LogBase& log);
    /// After a failed read or request: a lost connection keeps its reason and drops the transport.
    void checkLostConnection(SocketParams& sp, bool receivedDisconnect, LogBase& log);
    /// A DISCONNECT drops the connection; a CLOSE lets the pool tidy up.
    void afterRead(const SshReadParams& rp, LogBase& log);
    std::shared_ptr<SshChannels> channels() const { return pool_.layer(); }
    std::unique_ptr<SshChannel> createChannel(std::string_view type) const;
    int openChannel(std::unique_ptr<SshChannel> channel, std::string_view successLine, SocketParams& sp, LogBase& log);
    /// The info of an open channel that has not received CLOSE, or "The channel is not open.".
    std::optional<SshChannelInfo> openChannelInfo(int channel, LogBase& log);
    SshReadParams readParams(int channel) const;
    /// For the wait for the reply to an open or a request: never longer than IdleTimeoutMs between messages.
    SshReadParams replyParams(int channel) const;
    /// Waits up to pollTimeoutMs for data on any channel: 1 with its number, 0 when the time ran out, below 0 on an
    /// error (then `receivedDisconnect` tells whether the server said DISCONNECT).
    int waitForAnyChannel(int pollTimeoutMs, uint32_t& number, bool& receivedDisconnect, SocketParams& sp,
                          LogBase& log);
    /// QuickCmdSend and QuickShell: a session channel of their own, or -1 with "Failed." logged.
    int openQuickChannel(SocketParams& sp, LogBase& log);
    int serverChannelNumber(int channel);
    void channelStatus(const SshChannel& channel, LogBase& log) const;
    int channelReadAndPoll(int channel, int pollTimeoutMs, int maxNumBytes, LogBase& log);
    bool receiveUntilMatch(int channel, std::span<const std::string> patterns, std::string_view charset,
                           bool caseSensitive, SocketParams& sp, LogBase& log);
    bool sendBytes(int channel, ByteView bytes, uint32_t chunkSize, SocketParams& sp, LogBase& log);
    /// The peer's maximum packet of an open channel that has not received CLOSE.
    std::optional<uint32_t> sendableChannel(int channel, LogBase& log);
    void applyCaretControl(DataBuffer& bytes) const;
    /// Sends one request on an open channel through `send` (layer, snapshot, read parameters, disconnected flag).
    /// Nothing when the channel is not open; a failed request gets the lost-connection handling.
    template <class Send>
    std::optional<bool> request(int channel, SocketParams& sp, LogBase& log, Send send);
    /// After a failed request, a lost connection is handled.
    bool finishRequest(bool sent, bool disconnected, SshReadParams& rp, SocketParams& sp, LogBase& log);
    bool decodeInto(ByteView bytes, std::string_view charset, std::string& out, LogBase& log);
    /// Returns the check-out, and lets the pool discard a closed channel that is now drained.
    void cleanupAfter(ChannelCheckout held);
    /// Open, closed or of an ended connection; "Channel is no longer open." when there is none.
    ChannelCheckout findChannel(int channel, LogBase& log, bool asError);
    bool setTtyMode(std::string_view name, int value, LogBase& log);

    SshSession session_;
    ChannelPool2 pool_;
    std::vector<int> quickChannels_;
    std::vector<TtyMode> ttyModes_{{"VERASE", 127}};
    uint32_t idleTimeoutMs_ = 30000;
    uint32_t readTimeoutMs_ = 0;
    bool keepSessionLog_ = false;
    bool preferRsa_ = true;
    bool bareLf_ = false;
    bool lostAfterIgnore_ = false;
};

}  // namespace vantrel
