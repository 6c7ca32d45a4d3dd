// Keyboard-interactive authentication (RFC 4256): answered with the password, or step by step by the application
// through the XML of startKeyboardAuth and continueKeyboardAuth.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/keys/ssh_message.h"
#include "json/last_json_data.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_fields.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"
#include "net/ssh/ssh_userauth_parts.h"
#include "xml/tree_node.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

using ssh_msg::kInfoRequest;
using ssh_msg::kInfoResponse;
using ssh_msg::kUserAuthFailure;
using ssh_msg::kUserAuthRequest;
using ssh_msg::kUserAuthSuccess;
/// More prompts than any server asks; the count is the server's claim.
constexpr uint32_t kMaxPrompts = 64;

constexpr std::string_view kSuccessXml = "<success>USERAUTH success</success>";

// "&", "<" and ">" as entity references; a reference already present stays as it is.
void appendEntitized(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            const size_t end = text.find(';', i);
            const std::string_view name = end == std::string_view::npos ? "" : text.substr(i + 1, end - i - 1);
            const bool isReference = !name.empty() && name.size() <= 8 &&
                                     (name == "amp" || name == "lt" || name == "gt" || name == "quot" ||
                                      name == "apos" || name.front() == '#');
            out += isReference ? "&" : "&amp;";
        } else {
            out += c;
        }
    }
}

// The fields of an info request; `onPrompt` sees each prompt. Error letters are those of the two readers.
struct InfoRequest {
    std::string_view name, instruction, language;
    uint32_t numPrompts = 0;
};

template <class OnPrompt>
bool readInfoRequest(ByteView payload, std::string_view letters, InfoRequest& request, OnPrompt onPrompt,
                     LogBase& log) {
    const auto failWith = [&](size_t index) {
        log.LogError("Error parsing userauth info request (" + std::string(1, letters[index]) + ")");
        return false;
    };
    SshReader in(payload);
    if (in.u8() != kInfoRequest) return failWith(0);
    request.name = in.parseString();
    if (!in.ok()) return failWith(1);
    request.instruction = in.parseString();
    if (!in.ok()) return failWith(2);
    request.language = in.parseString();
    if (!in.ok()) return failWith(3);
    request.numPrompts = in.u32();
    if (!in.ok() || request.numPrompts > kMaxPrompts) return failWith(4);
    log.LogData("name", request.name);
    log.LogData("instruction", request.instruction);
    log.LogData("language", request.language);
    log.LogDataLong("numPrompts", request.numPrompts);
    for (uint32_t i = 0; i < request.numPrompts; ++i) {
        const std::string_view prompt = in.parseString();
        if (!in.ok()) return failWith(5);
        const bool echo = in.parseBool();
        if (!in.ok()) return failWith(6);
        log.LogData("prompt", prompt);
        log.LogDataLong("echo", echo ? 1 : 0);
        onPrompt(i, prompt, echo);
    }
    return true;
}

}  // namespace

bool parseUserAuthInfoRequest(ByteView payload, std::vector<std::string>& prompts, bool& passwordChange, LogBase& log) {
    const LogContextExitor context(log, "parseUserAuthInfoRequest");
    passwordChange = false;
    InfoRequest request;
    const bool ok = readInfoRequest(
        payload, "1234567", request,
        [&](uint32_t, std::string_view prompt, bool) {
            prompts.emplace_back(prompt);
            if (containsSubstringNoCase(prompt, "Password change requested") ||
                containsSubstringNoCase(prompt, "new password"))
                passwordChange = true;
        },
        log);
    if (containsSubstringNoCase(request.instruction, "expired") ||
        containsSubstringNoCase(request.instruction, "new password"))
        passwordChange = true;
    return ok;
}

bool infoRequestToXml(ByteView payload, std::string& xml, uint32_t& numPrompts, LogBase& log) {
    const LogContextExitor context(log, "infoRequestToXml");
    numPrompts = 0;
    xml.clear();
    InfoRequest request;
    std::string prompts;
    const bool ok = readInfoRequest(
        payload, "abcdefg", request,
        [&](uint32_t i, std::string_view prompt, bool echo) {
            const std::string tag = "prompt" + std::to_string(i + 1);
            prompts += "\t<" + tag + " echo=\"" + (echo ? "1" : "0") + "\">";
            appendEntitized(prompts, prompt);
            prompts += "</" + tag + ">\r\n";
        },
        log);
    if (!ok) return false;
    numPrompts = request.numPrompts;
    xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<infoRequest numPrompts=\"" + std::to_string(numPrompts) +
          "\">\r\n\t<name>";
    appendEntitized(xml, request.name);
    xml += "</name>\r\n\t<instruction>";
    appendEntitized(xml, request.instruction);
    xml += "</instruction>\r\n" + prompts + "</infoRequest>\r\n";
    return true;
}

std::optional<std::vector<std::string>> parseKeyboardResponses(std::string_view text, LogBase& log) {
    std::vector<std::string> responses;
    if (text.find("<response") == std::string_view::npos) {
        responses.emplace_back(text);
        return responses;
    }
    const XmlHandle root = parseXmlSb(text, {.trim = false});
    if (!root || root->tagEquals("empty")) {
        log.LogInfo("badResponseXml");
        return std::nullopt;
    }
    const size_t count = root->getNumChildren();
    for (size_t i = 1; i <= count; ++i) {
        const TreeNode* child = root->getChildWithTag("response" + std::to_string(i));
        if (!child) {
            log.LogInfo("invalidResponseXml");
            return std::nullopt;
        }
        responses.push_back(child->getContent());
    }
    return responses;
}

bool SshTransport::sendKeyboardRequest(std::string_view user, SocketParams& params, LogBase& log) {
    DataBuffer request;
    request.appendChar(kUserAuthRequest);
    SshMessage::pack_string(user, request);
    SshMessage::pack_string("ssh-connection", request);
    SshMessage::pack_string("keyboard-interactive", request);
    SshMessage::pack_string("", request);
    SshMessage::pack_string("", request);
    if (!sendMessage("USERAUTH_REQUEST (keyboard-interactive)", {}, request.view(), params, log)) {
        log.LogError("Error sending keyboard-interactive");
        return false;
    }
    log.LogInfo("Sent keyboard-interactive request");
    return true;
}

bool SshTransport::sendInfoResponse(std::span<const std::string> responses, SocketParams& params, LogBase& log) {
    DataBuffer response;
    response.setSecure();
    response.appendChar(kInfoResponse);
    SshMessage::pack_uint32(static_cast<uint32_t>(responses.size()), response);
    for (const std::string& answer : responses) SshMessage::pack_string(answer, response);
    return sendMessage("USERAUTH_INFO_RESPONSE", {}, response.view(), params, log);
}

bool SshTransport::sshKeyboardInteractive(std::span<const std::string> responses, std::vector<std::string>& prompts,
                                          bool& finished, bool& passwordChangeRequested, SshReadParams& read,
                                          SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "sshKeyboardInteractive");
    prompts.clear();
    finished = true;
    if (!sendInfoResponse(responses, params, log)) {
        log.LogError("Error sending keyboard-interactive response");
        return false;
    }
    log.LogInfo("Sent keyboard-interactive response.");
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading keyboard interactive userauth response.");
        return false;
    }
    switch (read.messageType) {
        case kUserAuthSuccess:
            log.LogInfo("keyboard-interactive authentication successful");
            onAuthenticated(log);
            return true;
        case kInfoRequest: {
            finished = false;
            bool change = false;
            const bool ok = parseUserAuthInfoRequest(read.returnPayload.view(), prompts, change, log);
            if (change) passwordChangeRequested = true;
            return ok || !prompts.empty();
        }
        case kUserAuthFailure: userAuthNonSuccess(read.returnPayload.view(), log); return false;
        default: log.LogError("keyboard-interactive authentication failed..."); return false;
    }
}

bool SshTransport::keyboardAuthWithPassword(std::string_view user, std::string_view password, int& failReason,
                                            bool& passwordChangeRequested, SshReadParams& read, SocketParams& params,
                                            LogBase& log) {
    if (!sendKeyboardRequest(user, params, log)) {
        failReason = 1;
        return false;
    }
    if (!readAuthReply(read, params, log)) {
        failReason = 1;
        log.LogError("Error reading keyboard-interactive userauth response.");
        return false;
    }
    if (read.messageType == kUserAuthSuccess) {
        log.LogInfo("No password required for this user.");
        onAuthenticated(log);
        reportAuthResult(log, true, "No password required");
        return true;
    }
    if (read.messageType == kUserAuthFailure) {
        failReason = 5;
        userAuthNonSuccess(read.returnPayload.view(), log);
        reportAuthResult(log, false, "Incorrect password");
        return false;
    }
    if (read.messageType != kInfoRequest) {
        failReason = 4;
        log.LogError("Password authentication failed.");
        reportAuthResult(log, false, "Protocol error");
        return false;
    }
    std::vector<std::string> prompts;
    {
        const LogContextExitor context(log, "userAuthInfoRequest");
        bool change = false;
        if (!parseUserAuthInfoRequest(read.returnPayload.view(), prompts, change, log)) {
            failReason = 4;
            log.LogError("keyboard-interactive authentication failed (B)");
            reportAuthResult(log, false, "Protocol error");
            return false;
        }
        if (change) passwordChangeRequested = true;
    }
    const auto change = splitPipePair(password);
    bool finished = false;
    bool stepOk = true;
    while (stepOk && !finished) {
        std::vector<std::string> answers;
        answers.reserve(prompts.size());
        for (const std::string& prompt : prompts) {
            if (!change) {
                log.LogInfo("Sending password...");
                answers.emplace_back(password);
            } else if (containsSubstringNoCase(prompt, "new password") &&
                       !containsSubstringNoCase(prompt, "old password")) {
                log.LogInfo("Sending NEW password...");
                answers.emplace_back(change->second);
            } else {
                log.LogInfo("Sending OLD password...");
                answers.emplace_back(change->first);
            }
        }
        bool changeAsked = false;
        stepOk = sshKeyboardInteractive(answers, prompts, finished, changeAsked, read, params, log);
        for (std::string& answer : answers) secureClear(answer);
        if (changeAsked) passwordChangeRequested = true;
    }
    if (stepOk && finished) {
        log.LogInfo("keyboard-interactive authentication successful.");
        reportAuthResult(log, true, "Login and password are correct");
        return true;
    }
    failReason = 5;
    log.LogError("keyboard-interactive authentication failed (A)");
    reportAuthResult(log, false, "Incorrect password");
    return false;
}

// The application's side.

bool SshTransport::getKeyboardAuthResponse(bool final, std::string& xml, SshReadParams& read, SocketParams& params,
                                           LogBase& log) {
    const LogContextExitor context(log, "getKeyboardAuthResponse");
    xml.clear();
    if (!readAuthReply(read, params, log)) {
        log.LogError("Error reading keyboard auth response.");
        xml = read.receivedDisconnect && !disconnectReason_.empty() ? "<error>" + disconnectReason_ + "</error>"
                                                                    : "<error>Error reading response</error>";
        return false;
    }
    switch (read.messageType) {
        case kUserAuthSuccess:
            onAuthenticated(log);
            xml = kSuccessXml;
            return true;
        case kUserAuthFailure:
            userAuthNonSuccess(read.returnPayload.view(), log);
            xml = "<error>USERAUTH failure</error>";
            return false;
        case kInfoRequest: {
            const LogContextExitor request(log, "userAuthInfoRequest");
            uint32_t numPrompts = 0;
            const bool ok = infoRequestToXml(read.returnPayload.view(), xml, numPrompts, log);
            if (xml.empty()) {
                xml = "<error>Unable to parse info request</error>";
                return false;
            }
            if (ok && numPrompts == 0 && !final) {
                if (!sendInfoResponse({}, params, log)) {
                    log.LogError("Error sending final 0-count keyboard-interactive response");
                    return false;
                }
                log.LogInfo("Sent final keyboard-interactive response.");
                return getKeyboardAuthResponse(true, xml, read, params, log);
            }
            return ok;
        }
        default:
            log.LogError(read.receivedDisconnect ? "Disconnected from SSH server." : "Unknown failure");
            xml = "<error>errmsg</error>";
            return false;
    }
}

bool SshTransport::startKeyboardAuth(std::string_view user, std::string& xml, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "startKeyboardAuth");
    xml.clear();
    params.initFlags();
    if (!requestUserAuthService(params, log)) {
        xml = "<error>USERAUTH Service failure</error>";
        return false;
    }
    if (!sendKeyboardRequest(user, params, log)) {
        xml = "<error>Error sending request</error>";
        return false;
    }
    SshReadParams read;
    return getKeyboardAuthResponse(false, xml, read, params, log);
}

bool SshTransport::continueKeyboardAuth(std::string_view responses, std::string& xml, SocketParams& params,
                                        LogBase& log) {
    const std::lock_guard lock(mutex_);
    const LogContextExitor context(log, "continueKeyboardAuth");
    xml.clear();
    params.initFlags();
    auto answers = parseKeyboardResponses(responses, log);
    if (!answers) return false;
    const bool sent = sendInfoResponse(*answers, params, log);
    for (std::string& answer : *answers) secureClear(answer);
    if (!sent) {
        log.LogError("Error sending keyboard-interactive response");
        return false;
    }
    log.LogInfo("Sent keyboard-interactive response.");
    SshReadParams read;
    return getKeyboardAuthResponse(false, xml, read, params, log);
}

}  // namespace vantrel
