// One SSH-2 client connection (RFC 4253): the carrying connection, the identification lines, the key exchanges and
// the protection of every packet. Authentication is in ssh_userauth.cpp and the channels ride on SshChannelLayer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "core/locked_string.h"
#include "core/ref_counted.h"
#include "net/ssh/ssh_algorithms.h"
#include "net/ssh/ssh_read_params.h"

namespace vantrel {

class _clsTcp;
class _vnPublicKey;
class Socket2;
class SshKexState;
class SshPacketProtection;
class SshCompression;
struct UserAuthFailure;

/// What the owner copies in before it connects.
struct SshSettings {
    bool keepSessionLog = false;
    bool enableCompression = false;
    uint32_t idleTimeoutMs = 30000;  ///< kSshNoIdleLimit makes the read loop poll
    uint32_t readTimeoutMs = 30000;
    bool preferRsaHostKey = true;
    /// Set by the owner when its UncommonOptions hold "KEX_DH_GEX_REQUEST_OLD".
    bool oldGexRequest = false;
    uint32_t keepAliveIntervalMs = 0;
    std::string clientVersion = "SSH-2.0-PuTTY_Release_0.70";
    /// A name-list that replaces the offered ciphers when not empty.
    std::string forceCipher;
};

/// The largest packet_length that the reader accepts (RFC 4253 section 6.1 asks for at least 35000).
inline constexpr uint32_t kSshMaxPacketLength = 36864;
/// The most channel data that a channel may announce per packet, so that no packet the server is allowed to send
/// exceeds kSshMaxPacketLength, compressed or not.
inline constexpr uint32_t kSshMaxChannelPacket = 32768;

/// The idle timeout that makes each packet read a poll.
inline constexpr uint32_t kSshNoIdleLimit = 0xABCD0123;

/// The name of a message number for logs: "CHANNEL_DATA", or the decimal number.
std::string msgTypeName(unsigned type);
/// Held by Ref: the owner that connects it, and any object that runs channels over it. Every complete message
/// exchange holds mutex(); the channel layer takes its own lock inside it.
class SshTransport final : public RefCountedObject {
public:
    SshTransport();
    ~SshTransport() override;

    SshSettings settings;

    /// The recursive lock of the connection.
    std::recursive_mutex& mutex() const { return mutex_; }

    // Connecting.

    /// TCP (or the proxy of `tcp`), identification lines and the first key exchange, with the retries that a server
    /// may need: at most three connections.
    [[nodiscard]] bool connectAndSetup(std::string_view host, int port, _clsTcp& tcp, SocketParams& params,
                                       LogBase& log);
    /// For SSH through SSH: the bytes go over `carrier`, an already connected Socket2 (such as one whose stream is
    /// a "direct-tcpip" channel of another transport). Then sshSetupConnection.
    void useCarrier(Ref<Socket2> carrier);
    /// Identification lines and the first key exchange over the carrier in place.
    [[nodiscard]] bool sshSetupConnection(SocketParams& params, LogBase& log);
    /// Set when the server closed the connection while the client waited for its key-exchange reply.
    bool serverClosedDuringKex() const { return serverClosedDuringKex_; }

    // Messages.

    /// Sends one message. Between our KEXINIT and our NEWKEYS only transport messages go out; the others wait and
    /// follow our NEWKEYS in order. The caller holds mutex() (as every sender does).
    [[nodiscard]] bool sendMessage(std::string_view name, std::string_view extra, ByteView payload,
                                   SocketParams& params, LogBase& log);

    /// The read loop: handles the transport's own messages and re-keys, gives channel messages to the channel layer,
    /// and returns with any other message in `read.returnPayload`. With an awaited channel it returns after a message
    /// for that channel. False on a read failure, a timeout, an abort, a DISCONNECT or a failed key exchange.
    [[nodiscard]] bool readMessage(SshReadParams& read, SocketParams& params, LogBase& log);
    /// readMessage until a message arrives within read.totalTimeoutMs, optionally reading past WINDOW_ADJUSTs.
    [[nodiscard]] bool readExpectedMessage(SshReadParams& read, bool skipWindowAdjusts, SocketParams& params,
                                           LogBase& log);
    /// The idle and total limits of a wait from the settings.
    void initReadParamsTimeouts(SshReadParams& read) const;
    /// True when the total limit has passed, which then sets params.timedOut.
    bool checkTotalTimeout(SshReadParams& read, SocketParams& params) const;

    void setChannelLayer(std::shared_ptr<SshChannelLayer> layer);
    std::shared_ptr<SshChannelLayer> channelLayer() const;

    [[nodiscard]] bool sendIgnore(ByteView data, SocketParams& params, LogBase& log);
    /// CHANNEL_SUCCESS or CHANNEL_FAILURE to the server's channel number.
    [[nodiscard]] bool sendChannelReply(bool success, uint32_t serverChannel, SocketParams& params, LogBase& log);
    /// DISCONNECT "by application". It leaves the connection open.
    [[nodiscard]] bool sendDisconnect(SocketParams& params, LogBase& log);
    /// Sends an IGNORE when the keep-alive interval has passed since the last send.
    [[nodiscard]] bool sendKeepAliveIfDue(SocketParams& params, LogBase& log);

    /// A key exchange started by this side. It returns when the exchange is over; channel messages that arrive
    /// meanwhile are filed.
    [[nodiscard]] bool reKey(SocketParams& params, LogBase& log);

    // Authentication (RFC 4252, RFC 4256). Each runs the whole exchange, asking for the service only the first time on
    // a connection; the failure codes are those of AuthFailReason.

    [[nodiscard]] bool sshAuthenticatePw(std::string_view user, std::string_view password, int& failReason,
                                         bool& passwordChangeRequested, SocketParams& params, LogBase& log);
    /// With a password, a partial success of the key goes on with the password.
    [[nodiscard]] bool sshAuthenticatePk(std::string_view user, std::optional<std::string_view> password,
                                         const _vnPublicKey& key, int& failReason, SocketParams& params, LogBase& log);
    /// The methods that the server lists for the user "test".
    [[nodiscard]] bool getAuthMethods(std::string& methods, SocketParams& params, LogBase& log);
    /// These give the server's prompts, "<success>USERAUTH success</success>" or an "<error>" element.
    [[nodiscard]] bool startKeyboardAuth(std::string_view user, std::string& xml, SocketParams& params, LogBase& log);
    [[nodiscard]] bool continueKeyboardAuth(std::string_view responses, std::string& xml, SocketParams& params,
                                            LogBase& log);

    // The connection.

    bool isConnected(LogBase& log) const;
    /// Closes without waiting for more than 500 ms.
    void forceDisconnectSocket(LogBase& log);
    /// Closes, waiting at most the idle timeout.
    void disconnectSocket(SocketParams& params, LogBase& log);
    /// Null before connecting.
    Ref<Socket2> carrier() const;
    /// Bytes already read from the carrier that no packet has taken yet: a poll of the socket does not see them.
    bool hasBufferedInput() const;

    // What the owner reads.

    /// The host key as "ssh-rsa 2048 aa:bb:..." or, for ECDSA and Ed25519, in the form of SshKey's fingerprints.
    std::string hostKeyFingerprint() const;
    std::string serverVersion() const;
    SshAlgorithms algorithms() const;
    std::string authBanner() const;
    uint32_t disconnectCode() const { return disconnectCode_; }
    std::string disconnectReason() const;
    ByteView sessionId() const { return sessionId_.view(); }
    std::string sessionLog() const { return sessionLog_.getString(); }
    void clearSessionLog() { sessionLog_.setString({}); }
    /// USERAUTH_SUCCESS has come on this connection.
    bool isAuthenticated() const { return authenticated_; }
    void logSessionMessage(std::string_view prefix, std::string_view text, std::string_view suffix = "\r\n");

    /// The properties "serverversion", "hostname", "forcecipher" and "clientversion" by exact name, and any name
    /// that contains "fingerprint", "authbanner" or "disconnectreason".
    std::string getStringProp(std::string_view name) const;
    void setStringProp(std::string_view name, std::string_view value);
    bool stringPropContains(std::string_view name, std::string_view text) const;
    bool isWinSshdServer() const;
    bool isWeOnlyDoServer() const;

    /// Without the lock: the connection object changes it before each send on a channel.
    void setIdleTimeoutMs(uint32_t ms) { settings.idleTimeoutMs = ms; }

private:
    // Connecting (ssh_transport.cpp).
    void resetConnectionState();
    bool sshConnect(std::string_view host, int port, _clsTcp& tcp, SocketParams& params, LogBase& log);
    bool setupOnce(bool& retryOtherGex, bool& retryWithCompression, SocketParams& params, LogBase& log);
    bool sendVersion(SocketParams& params, LogBase& log);
    bool readServerVersion(SocketParams& params, LogBase& log);
    void adjustForServer(LogBase& log);

    // Packets (ssh_transport.cpp).
    bool sendPacket(std::string_view name, std::string_view extra, ByteView payload, SocketParams& params,
                    LogBase& log);
    bool readPacket(DataBuffer& payload, bool poll, uint32_t firstReadTimeoutMs, SocketParams& params, LogBase& log);
    bool fillInput(size_t count, bool poll, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    bool holdingBack() const;
    bool flushHeldBack(SocketParams& params, LogBase& log);
    void onConnectionLost(SocketParams& params, LogBase& log);
    std::string* stringProp(std::string_view name);

    // Key exchange (ssh_kex.cpp).
    bool runFirstKeyExchange(SocketParams& params, LogBase& log);
    bool sendKexInit(SocketParams& params, LogBase& log);
    bool handleKexMessage(unsigned type, ByteView payload, SocketParams& params, LogBase& log);
    bool startExchange(ByteView serverKexInit, SocketParams& params, LogBase& log);
    bool sendGexRequest(SocketParams& params, LogBase& log);
    bool handleGexGroup(ByteView payload, SocketParams& params, LogBase& log);
    bool sendDhInit(unsigned type, std::string_view name, SocketParams& params, LogBase& log);
    bool sendEcdhInit(SocketParams& params, LogBase& log);
    bool handleKexReply(ByteView payload, SocketParams& params, LogBase& log);
    void computeExchangeHash(LogBase& log);
    bool deriveKeys(LogBase& log);
    void switchOutgoingKeys(LogBase& log);
    bool handleNewKeys(SocketParams& params, LogBase& log);
    bool compressionInForce(uint32_t mode) const;
    /// In a strict first exchange a sequence number must not wrap; false, with the log line, when this one would.
    bool sequenceMayAdvance(uint32_t sequence, LogBase& log) const;

    // The read loop (ssh_read_loop.cpp).
    bool handleTransportMessage(unsigned type, ByteView payload, SshReadParams& read, SocketParams& params,
                                LogBase& log);
    bool handleDisconnect(ByteView payload, SshReadParams& read, SocketParams& params, LogBase& log);

    // Authentication (ssh_userauth.cpp, ssh_userauth_keyboard.cpp).
    /// Compression delayed until authentication starts now.
    void onAuthenticated(LogBase& log);
    bool requestUserAuthService(SocketParams& params, LogBase& log);
    bool sendServiceRequest(std::string_view service, SocketParams& params, LogBase& log);
    bool sendNoneQuery(std::string_view user, SshReadParams& read, SocketParams& params, LogBase& log);
    bool readAuthReply(SshReadParams& read, SocketParams& params, LogBase& log);
    void logAuthFailureLines(const UserAuthFailure& failure);
    void userAuthNonSuccess(ByteView payload, LogBase& log);
    bool passwordAuth(std::string_view user, std::string_view password, int& failReason, SshReadParams& read,
                      SocketParams& params, LogBase& log);
    /// The first step of a key login: asks whether the server takes this key, without a signature.
    bool publicKeyAcceptable(std::string_view user, std::string_view algorithmName, ByteView blob, int& failReason,
                             SshReadParams& read, SocketParams& params, LogBase& log);
    /// The server's answer to the signed key login in `read`; a refusal may go on with the password.
    bool afterSignedKeyReply(std::string_view user, std::optional<std::string_view> password, int& failReason,
                             SshReadParams& read, SocketParams& params, LogBase& log);
    bool passwordAfterKey(std::string_view user, std::string_view password, bool keyAccepted, int& failReason,
                          SshReadParams& read, SocketParams& params, LogBase& log);
    bool keyboardAuthWithPassword(std::string_view user, std::string_view password, int& failReason,
                                  bool& passwordChangeRequested, SshReadParams& read, SocketParams& params,
                                  LogBase& log);
    bool sendKeyboardRequest(std::string_view user, SocketParams& params, LogBase& log);
    bool sendInfoResponse(std::span<const std::string> responses, SocketParams& params, LogBase& log);
    bool sshKeyboardInteractive(std::span<const std::string> responses, std::vector<std::string>& prompts,
                                bool& finished, bool& passwordChangeRequested, SshReadParams& read,
                                SocketParams& params, LogBase& log);
    bool getKeyboardAuthResponse(bool final, std::string& xml, SshReadParams& read, SocketParams& params, LogBase& log);

    mutable std::recursive_mutex mutex_;
    Ref<Socket2> carrier_;
    std::shared_ptr<SshChannelLayer> channels_;
    mutable std::mutex channelsMutex_;
    _tsStringBuffer sessionLog_;

    std::string host_;
    int port_ = 22;
    std::string serverVersion_;
    std::string clientVersionSent_;
    std::string fingerprint_;
    std::string authBanner_;
    std::string disconnectReason_;
    uint32_t disconnectCode_ = 0;
    bool serverClosedDuringKex_ = false;
    bool shortHmacKey_ = false;
    bool isRekey_ = false;
    bool authenticated_ = false;
    /// The server accepted the "ssh-userauth" service on this connection.
    bool userAuthServiceAccepted_ = false;
    /// Both sides asked for the strict key exchange in their first KEXINIT.
    bool strictKex_ = false;
    SshAlgorithms algorithms_;

    std::unique_ptr<SshKexState> kex_;
    std::unique_ptr<SshPacketProtection> incoming_;
    std::unique_ptr<SshPacketProtection> outgoing_;
    std::unique_ptr<SshCompression> compression_;
    DataBuffer sessionId_;

    uint32_t incomingSequence_ = 0;
    uint32_t outgoingSequence_ = 0;
    uint64_t lastSendTickMs_ = 0;
    /// Bytes read from the connection and not yet taken; inputOffset_ marks where the next packet starts.
    DataBuffer input_;
    size_t inputOffset_ = 0;
    DataBuffer packet_;
    DataBuffer compressScratch_;
    /// Messages that waited for our NEWKEYS, with their names.
    std::vector<std::pair<std::string, DataBuffer>> heldBack_;
};

}  // namespace vantrel
