// User authentication (RFC 4252): the "ssh-userauth" service, the "none" query, passwords and public keys. Every
// operation runs the whole exchange, from the service request when this connection has not yet made it; the owners
// remember success themselves.
#include <algorithm>

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "crypto/hash/digest.h"
#include "crypto/keys/public_key.h"
#include "crypto/keys/ssh_key_blobs.h"
#include "crypto/keys/ssh_message.h"
#include "json/last_json_data.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_fields.h"
#include "net/ssh/ssh_kex.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"
#include "net/ssh/ssh_userauth_parts.h"

namespace vantrel {
namespace {

using ssh_msg::kPasswordChangeRequest;
using ssh_msg::kServiceAccept;
using ssh_msg::kServiceRequest;
using ssh_msg::kUserAuthFailure;
using ssh_msg::kUserAuthPkOk;
using ssh_msg::kUserAuthRequest;
using ssh_msg::kUserAuthSuccess;
constexpr size_t kEd25519SignedDataLimit = 336;

DataBuffer authRequestStart(std::string_view user, std::string_view method) {
    DataBuffer message;
    message.appendChar(kUserAuthRequest);
    SshMessage::pack_string(user, message);
    SshMessage::pack_string("ssh-connection", message);
    SshMessage::pack_string(method, message);
    return message;
}

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool listHas(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The signature hash and the name under which the key signs.
struct UserKeyAlgorithm {
    std::string_view name;
    HashId hash;
};

std::optional<UserKeyAlgorithm> userKeyAlgorithm(const _vnPublicKey& key, uint32_t rsaVariant, LogBase& log) {
    if (key.isDsa()) {
        log.LogInfo("Using a DSA key.");
        return UserKeyAlgorithm{"ssh-dss", HashId::Sha1};
    }
    if (key.isRsa()) {
        log.LogInfo("Using an RSA key.");
        if (rsaVariant == 2) {
            log.LogInfo("Using rsa-sha2-256");
            return UserKeyAlgorithm{"rsa-sha2-256", HashId::Sha256};
        }
        if (rsaVariant == 3) {
            log.LogInfo("Using rsa-sha2-512");
            return UserKeyAlgorithm{"rsa-sha2-512", HashId::Sha512};
        }
        return UserKeyAlgorithm{"ssh-rsa", HashId::Sha1};
    }
    if (key.isEd25519()) {
        log.LogInfo("Using an Ed25519 key.");
        return UserKeyAlgorithm{"ssh-ed25519", HashId::None};
    }
    if (key.isEcc()) {
        const int bits = key.getBitLength();
        const UserKeyAlgorithm algorithm = bits <= 256   ? UserKeyAlgorithm{"ecdsa-sha2-nistp256", HashId::Sha256}
                                           : bits <= 384 ? UserKeyAlgorithm{"ecdsa-sha2-nistp384", HashId::Sha384}
                                                         : UserKeyAlgorithm{"ecdsa-sha2-nistp521", HashId::Sha512};
        log.LogInfo("Using an " + std::string(algorithm.name) + " key.");
        return algorithm;
    }
    log.LogError("Must be a DSA or RSA key.");
    return std::nullopt;
}

// The signature blob of RFC 4253 6.6, RFC 5656 3.1.2 and RFC 8709 over the signed data. Fails with a log line.
std::optional<DataBuffer> userKeySignature(const _vnPublicKey& key, const UserKeyAlgorithm& algorithm, ByteView data,
                                           LogBase& log) {
    JsonObject& report = lastJsonData(log);
    SignatureOptions how;
    how.hash = algorithm.hash;
    how.rawNumbers = true;
    DataBuffer blob;
    SshMessage::pack_string(algorithm.name, blob);
    if (key.isEd25519()) {
        if (data.size() > kEd25519SignedDataLimit) return log.fail("username too long.");
        report.updateString("public_key_type", "ed25519");
        auto signature = key.signData(data, how, log);
        if (!signature) return std::nullopt;
        SshMessage::pack_binString(signature->view(), blob);
        return blob;
    }
    auto signature = key.signData(data, how, log);
    if (key.isDsa()) {
        if (!signature) return log.fail("Failed to create DSA signature.");
        log.LogDataLong("dssSigLen", signature->size());
        report.updateString("public_key_type", "dsa");
        SshMessage::pack_binString(signature->view(), blob);
        return blob;
    }
    if (key.isEcc()) {
        if (!signature) return log.fail("Failed to create ECDSA signature.");
        report.updateString("public_key_type", algorithm.name);
        const size_t half = signature->size() / 2;
        DataBuffer numbers;
        SshMessage::pack_mpintBytes(signature->view().first(half), numbers);
        SshMessage::pack_mpintBytes(signature->view().subspan(half), numbers);
        SshMessage::pack_binString(numbers.view(), blob);
        return blob;
    }
    if (!signature) return log.fail("Failed to create RSA signature.");
    log.LogDataLong("rsaSigLen", signature->size());
    report.updateString("public_key_type", "rsa");
    SshMessage::pack_binString(signature->view(), blob);
    return blob;
}

}  // namespace

// The pieces that every method shares.

void reportAuthResult(LogBase& log, bool success, std::string_view reason) {
    JsonObject& report = lastJsonData(log);
    report.updateString("authResult", success ? "success" : "failed");
    report.updateString(success ? "authSuccessReason" : "authFailReason", reason);
}

std::optional<UserAuthFailure> parseUserAuthFailure(ByteView payload, LogBase& log) {
    SshReader in(payload);
    if (in.u8() != kUserAuthFailure) return log.fail("Error parsing userauth failure (1)");
    UserAuthFailure failure;
    for (const std::string_view name : in.parseNameList()) failure.methods.emplace_back(name);
    if (!in.ok()) return log.fail("Error parsing userauth failure (2)");
    failure.partialSuccess = in.parseBool();
    if (!in.ok()) return log.fail("Error parsing userauth failure (3)");
    return failure;
}

std::string UserAuthFailure::joined() const {
    std::string text;
    for (const std::string& name : methods) {
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

void SshTransport::logAuthFailureLines(const UserAuthFailure& failure) {
    logSessionMessage("TRAN* Partial success: ", failure.partialSuccess ? "1" : "0");
    logSessionMessage("TRAN* Auth list: ", failure.joined());
}

void SshTransport::userAuthNonSuccess(ByteView payload, LogBase& log) {
    const LogContextExitor context(log, "userAuthNonSuccess");
    const auto failure = parseUserAuthFailure(payload, log);
    if (!failure) {
        log.LogError("Failed to parse failed userauth response.");
        return;
    }
    log.LogDataLong("partialSuccess", failure->partialSuccess ? 1 : 0);
    log.LogData("authList", failure->joined());
    if (!failure->partialSuccess) log.LogInfo("This SSH server only accepts the authentication methods listed above.");
    logAuthFailureLines(*failure);
}

bool SshTransport::sendServiceRequest(std::string_view service, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "sendServiceRequest");
    log.LogData("svcName", service);
    DataBuffer message;
    message.appendChar(kServiceRequest);
    SshMessage::pack_string(service, message);
    if (!sendMessage("SERVICE_REQUEST", {}, message.view(), params, log)) {
        log.LogError("Error requesting service");
        log.LogData("ServiceName", service);
        return false;
    }
    log.LogData("SentServiceReq", service);
    return true;
}

bool SshTransport::readAuthReply(SshReadParams& read, SocketParams& params, LogBase& log) {
    // The limits are refreshed before each wait; the start tick stays that of the first.
    initReadParamsTimeouts(read);
    return readExpectedMessage(read, true, params, log);
}

bool SshTransport::requestUserAuthService(SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "requestUserAuthService");
    // Once per connection (RFC 4253 section 10): some servers refuse a second request for the same service.
    if (userAuthServiceAccepted_) return true;
    if (!sendServiceRequest("ssh-userauth", params, log)) {
        log.LogError("Failed to send ssh-userauth service request.");
        return false;
    }
    SshReadParams read;
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading service accept.");
        return false;
    }
    if (read.messageType != kServiceAccept) {
        log.LogError("Unexpected response to ssh-userauth service request.");
        log.LogData("msgType", msgTypeName(read.messageType));
        return false;
    }
    log.LogInfo("ssh-userauth service accepted.");
    userAuthServiceAccepted_ = true;
    return true;
}

bool SshTransport::sendNoneQuery(std::string_view user, SshReadParams& read, SocketParams& params, LogBase& log) {
    {
        const LogContextExitor context(log, "sendUserAuthQuery");
        const DataBuffer query = authRequestStart(user, "none");
        if (!sendMessage("USERAUTH_REQUEST (none)", {}, query.view(), params, log)) {
            log.LogError("Error requesting authentication methods");
            return false;
        }
    }
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading userauth response.");
        params.logSocketResults("userAuthResponse", log);
        return false;
    }
    return true;
}

bool SshTransport::getAuthMethods(std::string& methods, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "getAuthMethods");
    methods.clear();
    params.initFlags();
    if (!requestUserAuthService(params, log)) return false;
    SshReadParams read;
    if (!sendNoneQuery("test", read, params, log)) return false;
    if (read.messageType == kUserAuthSuccess) {
        log.LogInfo("No authentication is necessary...");
        onAuthenticated(log);
        return true;
    }
    if (read.messageType != kUserAuthFailure) {
        log.LogError("Failed while requesting auth methods.");
        return false;
    }
    const auto failure = parseUserAuthFailure(read.returnPayload.view(), log);
    if (!failure) return false;
    methods = failure->joined();
    log.LogData("AuthMethods", methods);
    return true;
}

// Passwords.

bool SshTransport::sshAuthenticatePw(std::string_view user, std::string_view password, int& failReason,
                                     bool& passwordChangeRequested, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "sshAuthenticatePw");
    failReason = 0;
    passwordChangeRequested = false;
    params.initFlags();
    if (!requestUserAuthService(params, log)) {
        failReason = 1;
        return false;
    }
    SshReadParams read;
    if (!sendNoneQuery(user, read, params, log)) {
        failReason = 1;
        return false;
    }
    JsonObject& report = lastJsonData(log);
    if (read.messageType == kUserAuthSuccess) {
        log.LogInfo("No authentication is necessary...");
        onAuthenticated(log);
        report.updateString("authMethods.method[0]", "none");
        return true;
    }
    if (read.messageType != kUserAuthFailure) {
        failReason = 4;
        log.LogError("Failed while requesting auth methods.");
        return false;
    }
    UserAuthFailure offered;
    if (auto failure = parseUserAuthFailure(read.returnPayload.view(), log)) {
        offered = std::move(*failure);
        log.LogData("AuthMethods", offered.joined());
        for (size_t i = 0; i < offered.methods.size(); ++i) {
            report.i = static_cast<int>(i);
            report.updateString("authMethods.method[i]", offered.methods[i]);
        }
    }

    const bool hasPassword = listHas(offered.methods, "password");
    const bool hasKeyboard = listHas(offered.methods, "keyboard-interactive");
    const bool keyboardInstead = password.empty() && hasKeyboard && !hasPassword;
    if (keyboardInstead) log.LogInfo("Password is empty. Choosing keyboard-interactive login instead.");
    if (!keyboardInstead && hasPassword) {
        const LogContextExitor method(log, "passwordAuth");
        report.updateString("chosenAuthMethod", "password");
        return passwordAuth(user, password, failReason, read, params, log);
    }
    if (hasKeyboard) {
        const LogContextExitor method(log, "keyboardInteractiveAuth");
        report.updateString("chosenAuthMethod", "keyboard-interactive");
        return keyboardAuthWithPassword(user, password, failReason, passwordChangeRequested, read, params, log);
    }
    log.LogError("No valid authentication methods found.");
    failReason = 3;
    reportAuthResult(log, false, "No valid authentication methods");
    return false;
}

bool SshTransport::passwordAuth(std::string_view user, std::string_view password, int& failReason, SshReadParams& read,
                                SocketParams& params, LogBase& log) {
    const auto change = splitPipePair(password);
    bool ansiRetry = false;
    for (;;) {
        const std::string userText = ansiRetry ? utf8ToAnsi(user) : std::string(user);
        DataBuffer request = authRequestStart(userText, "password");
        request.setSecure();
        if (change) {
            log.LogInfo("Sending old and new passwords to both change the password and authenticate.");
            SshMessage::pack_bool(true, request);
            SshMessage::pack_string(change->first, request);
            SshMessage::pack_string(change->second, request);
        } else {
            SshMessage::pack_bool(false, request);
            SshMessage::pack_string(ansiRetry ? utf8ToAnsi(password) : std::string(password), request);
        }
        if (!sendMessage("USERAUTH_REQUEST (password)", {}, request.view(), params, log)) {
            failReason = 1;
            log.LogError("Error sending login/password");
            return false;
        }
        log.LogInfo("Sent login/password");
        if (!readAuthReply(read, params, log)) {
            failReason = 1;
            log.LogError("Error reading password userauth response.");
            params.logSocketResults("userauth_response", log);
            return false;
        }
        switch (read.messageType) {
            case kUserAuthSuccess:
                log.LogInfo("Password authentication successful.");
                onAuthenticated(log);
                reportAuthResult(log, true, "Login and password are correct");
                return true;
            case kUserAuthFailure:
                if (const auto failure = parseUserAuthFailure(read.returnPayload.view(), log)) {
                    log.LogError("Authentication failed or partial success. (1)");
                    log.LogDataLong("PartialSuccess1", failure->partialSuccess ? 1 : 0);
                    log.LogData("AuthList", failure->joined());
                    logAuthFailureLines(*failure);
                    if (log.hasUncommonOption("KeyboardInteractiveFollowup") &&
                        containsSubstring(failure->joined(), "keyboard-interactive")) {
                        const LogContextExitor followup(log, "KeyboardInteractiveFollowup");
                        // The prompts are answered with the password; only USERAUTH_SUCCESS is a login.
                        int followupReason = 0;
                        bool changeAsked = false;
                        if (keyboardAuthWithPassword(user, password, followupReason, changeAsked, read, params, log)) {
                            log.LogInfo("Password authentication with keyboard-interactive followup successful.");
                            reportAuthResult(log, true, "Login and password are correct");
                            return true;
                        }
                    }
                    {
                        const LogContextExitor important(log, "important");
                        log.LogError("This is likely a simple invalid login and/or password error,");
                        log.LogError("meaning your application did not send the correct login and/or password.");
                    }
                    reportAuthResult(log, false,
                                     failure->partialSuccess
                                         ? "Login and password correct, but server requires different or additional "
                                           "authentication, such as publickey."
                                         : "Invalid login and/or password");
                }
                if (!change && !ansiRetry && (!isAscii(user) || !isAscii(password))) {
                    log.LogInfo("Retrying with ANSI login/password...");
                    ansiRetry = true;
                    continue;
                }
                failReason = 5;
                return false;
            case kPasswordChangeRequest:
                log.LogInfo("Password change request.");
                failReason = 7;
                reportAuthResult(log, false, "Password change request");
                return false;
            default:
                failReason = 4;
                log.LogError("Password authentication failed.");
                reportAuthResult(log, false, "Protocol error");
                return false;
        }
    }
}

// Public keys.

bool SshTransport::sshAuthenticatePk(std::string_view user, std::optional<std::string_view> password,
                                     const _vnPublicKey& key, int& failReason, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "sshAuthenticatePk");
    log.LogData("keyFingerprint", key.getSshFingerprint());
    failReason = 0;
    params.initFlags();
    if (!requestUserAuthService(params, log)) {
        failReason = 1;
        return false;
    }
    const auto algorithm = userKeyAlgorithm(key, kex_->chosen.userAuthRsaVariant, log);
    if (!algorithm) {
        failReason = 2;
        return false;
    }
    DataBuffer blob;
    if (!SshMessage::keyToPublicKeyBlob(key, blob, log) || blob.empty()) {
        log.LogError("Failed to get public key blob.");
        failReason = 2;
        return false;
    }

    SshReadParams read;
    if (!publicKeyAcceptable(user, algorithm->name, blob.view(), failReason, read, params, log)) return false;

    // RFC 4252 section 7: the session identifier, then the request up to the key blob.
    DataBuffer request = authRequestStart(user, "publickey");
    SshMessage::pack_bool(true, request);
    SshMessage::pack_string(algorithm->name, request);
    SshMessage::pack_binString(blob.view(), request);
    DataBuffer signedData;
    SshMessage::pack_binString(sessionId_.view(), signedData);
    signedData.append(request.view());
    const auto signature = userKeySignature(key, *algorithm, signedData.view(), log);
    if (!signature) {
        failReason = key.isEd25519() ? 0 : 2;
        return false;
    }
    SshMessage::pack_binString(signature->view(), request);
    if (!sendMessage("USERAUTH_REQUEST (publickey)", {}, request.view(), params, log)) {
        log.LogError("Error sending public-key with signature");
        failReason = 1;
        return false;
    }
    log.LogInfo("Sent public-key request with signature.");
    for (;;) {
        if (!readAuthReply(read, params, log)) {
            log.LogError("Error reading final public key auth response.");
            failReason = 1;
            return false;
        }
        if (read.messageType != kServiceAccept) break;
        log.LogInfo("Received unexpected SERVICE_ACCEPT.");
    }
    return afterSignedKeyReply(user, password, failReason, read, params, log);
}

bool SshTransport::publicKeyAcceptable(std::string_view user, std::string_view algorithmName, ByteView blob,
                                       int& failReason, SshReadParams& read, SocketParams& params, LogBase& log) {
    DataBuffer query = authRequestStart(user, "publickey");
    SshMessage::pack_bool(false, query);
    SshMessage::pack_string(algorithmName, query);
    SshMessage::pack_binString(blob, query);
    if (!sendMessage("USERAUTH_REQUEST (publickey)", {}, query.view(), params, log)) {
        log.LogError("Error sending public-key check");
        failReason = 1;
        return false;
    }
    log.LogInfo("Sent public-key request.");
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading public key auth response.");
        failReason = 1;
        return false;
    }
    if (read.messageType == kUserAuthPkOk) {
        log.LogInfo("OK to proceed with publickey authentication.");
    } else if (read.messageType == kUserAuthFailure) {
        const auto failure = parseUserAuthFailure(read.returnPayload.view(), log);
        if (failure) {
            log.LogData("AuthList", failure->joined());
            logAuthFailureLines(*failure);
        }
        if (failure && containsSubstringNoCase(failure->joined(), "publickey")) {
            log.LogInfo("Proceeding with publickey authentication...");
        } else {
            if (failure) {
                log.LogError("Authentication failed or partial success. (3)");
                log.LogDataLong("PartialSuccess3", failure->partialSuccess ? 1 : 0);
            }
            failReason = 3;
            reportAuthResult(log, false, "Publickey authentication not supported by the server");
            return false;
        }
    } else {
        log.LogError("Unable to proceed with publickey authentication.");
        failReason = 4;
        reportAuthResult(log, false, "Publickey authentication not supported by the server");
        return false;
    }
    return true;
}

bool SshTransport::afterSignedKeyReply(std::string_view user, std::optional<std::string_view> password, int& failReason,
                                       SshReadParams& read, SocketParams& params, LogBase& log) {
    if (read.messageType == kUserAuthSuccess) {
        log.LogInfo("Public-key authentication succeeded.");
        onAuthenticated(log);
        reportAuthResult(log, true, "Key is correct");
        return true;
    }
    if (read.messageType != kUserAuthFailure) {
        log.LogError("Publickey authentication failed.");
        log.LogData("msgType", msgTypeName(read.messageType));
        failReason = 4;
        reportAuthResult(log, false, "Protocol error");
        return false;
    }
    const auto failure = parseUserAuthFailure(read.returnPayload.view(), log);
    if (!failure) {
        log.LogError("Failed to parse user auth failure message.");
        failReason = 4;
        reportAuthResult(log, false, "Protocol error");
        return false;
    }
    log.LogError("Authentication failed or partial success. (4)");
    log.LogDataLong("PartialSuccess4", failure->partialSuccess ? 1 : 0);
    if (!failure->partialSuccess) {
        log.LogError(
            "When partial success is 0, it means you are NOT using the correct private key that corresponds to the "
            "public key installed in the SSH user account.");
    }
    log.LogData("AuthList", failure->joined());
    logAuthFailureLines(*failure);

    const bool orPassword = !failure->partialSuccess && log.hasUncommonOption("PubkeyOrPassword");
    if (password && orPassword) log.LogInfo("publickey not accepted, but continuing to authenticate the password...");
    if (!password || !(failure->partialSuccess || orPassword) ||
        !containsSubstringNoCase(failure->joined(), "password")) {
        log.LogError("Publickey authentication failed..");
        failReason = 5;
        reportAuthResult(log, false, "Key or username is incorrect");
        return false;
    }
    return passwordAfterKey(user, *password, failure->partialSuccess, failReason, read, params, log);
}

bool SshTransport::passwordAfterKey(std::string_view user, std::string_view password, bool keyAccepted, int& failReason,
                                    SshReadParams& read, SocketParams& params, LogBase& log) {
    lastJsonData(log).updateString("partialAuthResult",
                                   keyAccepted ? "publickey success. continue to authenticate with password..."
                                               : "publickey failed. continue to authenticate with password...");
    log.LogInfo("Continuing to authenticate with the password...");
    DataBuffer request = authRequestStart(user, "password");
    request.setSecure();
    SshMessage::pack_bool(false, request);
    SshMessage::pack_string(password, request);
    if (!sendMessage("USERAUTH_REQUEST (password)", {}, request.view(), params, log)) {
        log.LogError("Error sending login/password");
        failReason = 1;
        return false;
    }
    log.LogInfo("Sent login/password");
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading PWPK user auth response.");
        failReason = 1;
        return false;
    }
    if (read.messageType == kUserAuthSuccess) {
        log.LogInfo("Password authentication successful..");
        onAuthenticated(log);
        reportAuthResult(log, true, "Key and password are both correct");
        return true;
    }
    if (read.messageType == kUserAuthFailure) {
        // A partial success here means that the server wants yet another method: that is no login (RFC 4252
        // section 5.1), so it fails like any refusal.
        log.LogError("Received SSH2_MSG_USERAUTH_FAILURE response.");
        failReason = 5;
        userAuthNonSuccess(read.returnPayload.view(), log);
        reportAuthResult(log, false, "Password is incorrect");
        return false;
    }
    log.LogError("Password authentication failed.");
    failReason = 4;
    reportAuthResult(log, false, "Protocol error");
    return false;
}

}  // namespace vantrel
