// Logging in: LOGIN and the SASL exchanges of AUTHENTICATE (RFC 3501 section 6.2, RFC 4616 PLAIN, RFC 2195 CRAM-MD5,
// RFC 2831 DIGEST-MD5, XOAUTH2 and NTLM), and LOGOUT. No secret reaches the session log, LastCommand or the log.
#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/process_settings.h"
#include "core/string_edit.h"
#include "mail/imap/imap_engine.h"
#include "net/auth/ntlm.h"
#include "net/auth/sasl.h"
#include "net/socket/socket_params.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

/// Whether a tagged completion, after the tag and its blanks, says OK.
bool saysOk(std::string_view line) {
    // The first blank ends the tag, so "A001 OK done" is judged by "OK done". A line without a
    // blank has no status and counts as not OK.
    const size_t blank = line.find(' ');
    if (blank == line.npos) return false;
    return trimmedLeft(line.substr(blank + 1), " ").starts_with("OK");
}

std::string withoutLineEnd(std::string_view line) {
    return std::string(trimmedRight(line, "\r\n"));
}

}  // namespace

// Sends a line without writing it to the session log or lastCommand; the callers log what they
// choose to show. The copy with the line end is wiped whether or not the send worked, but `line`
// itself stays the caller's to wipe.
bool _vnImap::sendSecretLine(std::string_view line, SocketParams& params, LogBase& log) {
    std::string bytes(line);
    bytes += "\r\n";
    const bool sent = sendCommand(bytes, params, log);
    secureClear(bytes);
    return sent;
}

namespace {

/// Reads responses of an exchange: untagged ones are collected in `untagged`, and the first continuation request or
/// tagged line is given back.
bool readExchangeLine(_vnImap& engine, std::string_view tag, std::string& line, std::string& untagged,
                      SocketParams& params, LogBase& log) {
    // The blank keeps a tag such as A00 from matching a line tagged A001.
    const std::string tagSpace = std::string(tag) + " ";
    // `untagged` grows over the steps of one exchange, so its bound counts from what it already holds.
    ImapAnswerBudget budget;
    budget.lineBytes = untagged.size();
    for (;;) {
        if (!engine.readResponse(line, params, log, &budget)) return false;
        // The line that ends the wait is not added to `untagged`. Callers must look at it
        // themselves, as it may be a request to go on or a tagged refusal.
        if (line.starts_with("+") || line.starts_with(tagSpace)) return true;
        untagged += line;
    }
}

}  // namespace

// Opens every AUTHENTICATE exchange here except XOAUTH2, which sends its token along with the
// command. The password is wiped when the command is not sent or not answered. After `answered` it
// is still intact, because the caller needs it for the next message and then has to wipe it. With
// `shown` false the command stays out of the session log and the progress reports.
_vnImap::AuthStart _vnImap::beginAuthenticate(std::string_view tag, std::string_view mechanism, bool shown,
                                              XString& password, std::string& line, std::string& untagged,
                                              SocketParams& params, LogBase& log) {
    // The command holds only the tag and the mechanism, so it can be stored whole. sendFinal later
    // reads the tag back from this string.
    lastCommand = std::string(tag) + " AUTHENTICATE " + std::string(mechanism);
    if (shown) sessionLogRequest(lastCommand + "\r\n");
    if (!sendCommand(lastCommand + "\r\n", params, log)) {
        closeQuietly();
        password.secureClear();
        return AuthStart::notSent;
    }
    if (shown) reportSent(lastCommand, params, log);
    if (!readExchangeLine(*this, tag, line, untagged, params, log)) {
        password.secureClear();
        return AuthStart::unanswered;
    }
    // This says only that a line came. It may be a tagged NO or BAD, so each caller tests for "+"
    // next.
    return AuthStart::answered;
}

// Sends user and password in one command. Two strings are built side by side: `visible`, which
// ends after the user name and goes to the logs, and `line`, which adds the password and goes only
// to the socket.
bool _vnImap::loginImap(std::string_view user, XString& password, ImapResultSet& results, SocketParams& params,
                        LogBase& log) {
    LogContextExitor context(log, "loginImap");
    // The count belongs to a mailbox selected earlier and means nothing for a new login.
    numMessages = 0;
    if (!requireConnection(log)) return false;
    connection_->logConnectionType(log);
    // A line break inside an argument would end the command early and make the server read the
    // rest as another command. The test comes before a tag is drawn, so a rejected login sends
    // nothing.
    if (!isSafeImapArgument(user) || !isSafeImapArgument(password.getUtf8())) {
        password.secureClear();
        return log.fail("The login name or password holds a line break or a NUL byte; nothing is sent.");
    }
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand("LOGIN");
    const std::string visible = tag + " LOGIN " + imapQuoted(user);
    sessionLogRequest(visible);
    if (log.verbose()) log.LogData("ImapCmdSent", visible);
    // A fixed word stands where the password would be, so that whoever reads lastCommand sees the
    // shape of the command only.
    lastCommand = visible + " \"<password>\"";
    std::string line = visible + " " + imapQuoted(password.getAnsi());
    // From here on only `line` is needed. Wiping the password now spares the failure exits below
    // from doing it.
    password.secureClear();
    const bool sent = sendSecretLine(line, params, log);
    // The wipe comes before `sent` is tested, so that the failing exit is covered too.
    secureClear(line);
    if (!sent) return log.fail("Failed to send LOGIN command");
    params.progress.progressInfo("ImapCmdSent", tag + " LOGIN ...");
    return getCompleteResponse(tag, results, params, log);
}

// Sends the command alone, waits for the continuation request, then sends the three parts of the
// login as one Base64 line and collects the final answer into `results`.
bool _vnImap::authenticatePlain(std::string_view authzId, std::string_view user, XString& password,
                                ImapResultSet& results, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "authenticatePlain");
    sessionLogInfo("(Authenticating w/PLAIN)");
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand("AUTHENTICATE");
    std::string line;
    std::string untagged;
    const AuthStart start = beginAuthenticate(tag, "PLAIN", true, password, line, untagged, params, log);
    if (start != AuthStart::answered) {
        // The number in the message names the step that failed: 1 for the command not sent, 2 for
        // no answer to it, and 3, further down, for the credentials not sent.
        const std::string_view failed =
            start == AuthStart::notSent ? "Authenticating w/PLAIN FAILED (1)" : "Authenticating w/PLAIN FAILED (2)";
        sessionLogError(failed);
        return log.fail(failed);
    }
    if (log.verbose()) log.LogDataTrimmed("plainResponse1", line);
    if (!line.starts_with("+")) {
        password.secureClear();
        // A line other than "+" is the server's refusal. It is kept in the results so that the
        // caller can read the reason.
        results.lines.push_back(line);
        sessionLogError("Unexpected response from AUTHENTICATE PLAIN command.");
        return log.fail("Unexpected response from AUTHENTICATE PLAIN command.");
    }
    std::string credentials = plainMessage(authzId, user, password.getUtf8());
    password.secureClear();
    // Base64 is only another spelling of the same secret, so each form is wiped as soon as the
    // next one has been made from it: password, credentials, then encoded line.
    std::string encoded = toBase64(asBytes(credentials));
    secureClear(credentials);
    sessionLogRequest("(Sending AuthzId/Login/Password in Base64 encoding)");
    const bool sent = sendSecretLine(encoded, params, log);
    secureClear(encoded);
    if (!sent) {
        sessionLogError("Authenticating w/PLAIN FAILED (3)");
        return log.fail("Authenticating w/PLAIN FAILED (3)");
    }
    reportSent("(Sent AuthzId/Login/Password in Base64 encoding)", params, log);
    return getCompleteResponse(tag, results, params, log);
}

// `response` serves as the collector for untagged lines during the whole exchange, and the tagged
// verdict is added last. It is not cleared at the start, so whatever the caller left in it stays
// in front.
bool _vnImap::authenticateCramMd5(std::string_view user, XString& password, std::string& response, SocketParams& params,
                                  LogBase& log) {
    LogContextExitor context(log, "authenticateCramMd5");
    sessionLogInfo("(Authenticating w/CRAM-MD5)");
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    std::string line;
    const AuthStart start = beginAuthenticate(tag, "CRAM-MD5", true, password, line, response, params, log);
    if (start != AuthStart::answered) {
        sessionLogError(start == AuthStart::notSent ? "Authenticating w/CRAM-MD5 FAILED"
                                                    : "Authenticating w/CRAM-MD5 FAILED (2)");
        return false;
    }
    if (log.verbose()) log.LogDataTrimmed("cramMd5Response1", line);
    // The blank is part of the test because the challenge follows it. A bare "+" brings no
    // challenge to answer and is treated like a refusal.
    if (!line.starts_with("+ ")) {
        log.LogDataTrimmed("cramMd5Response", line);
        response += line;
        password.secureClear();
        return log.fail("CRAM-MD5 not implemented by this IMAP server.");
    }
    // Dropping "+ " and the line end leaves the Base64 text. The digest is computed over the
    // decoded bytes, not over that text.
    const DataBuffer challenge = decodeBase64(trimmed(std::string_view(line).substr(2)));
    std::string secret = password.getAnsi();
    password.secureClear();
    std::string answer = toBase64(asBytes(cramMd5Response(user, secret, challenge.view())));
    secureClear(secret);
    // The answer carries the user name and a digest keyed with the password, not the password
    // itself, and is logged as it is sent.
    sessionLogRequest(answer + "\r\n");
    if (!sendSecretLine(answer, params, log)) {
        sessionLogError("Authenticating w/CRAM-MD5 FAILED (3)");
        return log.fail("Failed to send CRAM-MD5 response");
    }
    reportSent(answer, params, log);
    // The server may send untagged lines, such as CAPABILITY, before its verdict.
    if (!readExchangeLine(*this, tag, line, response, params, log) || line.starts_with("+")) {
        // CRAM-MD5 has a single challenge, so a second continuation request after the answer
        // counts as failure.
        sessionLogError("Authenticating w/CRAM-MD5 FAILED (4)");
        return false;
    }
    if (log.verbose()) log.LogDataTrimmed("cramMd5Response2", line);
    response += line;
    return saysOk(line);
}

// Runs in up to three rounds: the challenge is answered with a digest, a second continuation from
// the server is acknowledged with an empty line, and then the tagged verdict is read. A server may
// also send its verdict straight after the digest, in which case the middle round is skipped.
bool _vnImap::authenticateDigestMd5(std::string_view user, XString& password, std::string& response,
                                    SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "authenticateDigestMd5");
    sessionLogInfo("(Authenticating w/Digest-MD5)");
    // The collected text is stored only at the very end, so after any earlier exit the caller
    // finds `response` empty.
    response.clear();
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    std::string line;
    std::string untagged;
    const AuthStart start = beginAuthenticate(tag, "DIGEST-MD5", true, password, line, untagged, params, log);
    if (start != AuthStart::answered) {
        sessionLogError(start == AuthStart::notSent ? "Authenticating w/DIGEST-MD5 FAILED"
                                                    : "Authenticating w/DIGEST-MD5 FAILED (2)");
        return false;
    }
    if (log.verbose()) log.LogDataTrimmed("digestMd5Response1", line);
    if (!line.starts_with("+ ")) {
        log.LogDataTrimmed("digestMd5Response", line);
        password.secureClear();
        return log.fail("DIGEST-MD5 not implemented by this IMAP server.");
    }
    std::string secret = password.getAnsi();
    password.secureClear();
    SaslDigestLogon logon;
    logon.userName = user;
    logon.password = secret;
    // The challenge is handed over still in Base64, unlike in authenticateCramMd5. What comes back
    // is plain text: that form goes to the session log, while the socket gets it in Base64.
    std::string answer = digestMd5_calc(logon, trimmed(std::string_view(line).substr(2)), log);
    // digestMd5_calc works from the logon filled above, so the wipe has to wait until it has
    // returned.
    secureClear(secret);
    sessionLogRequest(answer + "\r\n");
    if (!sendSecretLine(toBase64(asBytes(answer)), params, log)) {
        sessionLogError("Authenticating w/DIGEST-MD5 FAILED (3)");
        return log.fail("Failed to send DIGEST-MD5 response");
    }
    reportSent(answer, params, log);
    if (!readExchangeLine(*this, tag, line, untagged, params, log)) {
        sessionLogError("Authenticating w/DIGEST-MD5 FAILED (4)");
        return false;
    }
    if (log.verbose()) log.LogDataTrimmed("digestMd5Response2", line);
    // A continuation without data, "+", blank and line end, is four bytes long, so five or more
    // means that data is present. It is decoded for the log, and an empty line tells the server to
    // go on.
    if (line.starts_with("+") && line.size() >= 5) {
        log.LogData("decodedResponse", decodeBase64(trimmed(std::string_view(line).substr(1))).text());
        if (!sendCommand("\r\n", params, log)) {
            sessionLogError("Authenticating w/DIGEST-MD5 FAILED (4)");
            return log.fail("Failed to send DIGEST-MD5 response");
        }
        reportSent("", params, log);
        if (!readExchangeLine(*this, tag, line, untagged, params, log) || line.starts_with("+")) {
            sessionLogError("Authenticating w/DIGEST-MD5 FAILED (5)");
            return false;
        }
        if (log.verbose()) log.LogDataTrimmed("digestMd5Response3", line);
    }
    response = untagged + line;
    // The line can still be a continuation here when it was too short for the round above; that is
    // no verdict, so the result is false.
    return !line.starts_with("+") && saysOk(line);
}

// The token travels in the command line itself, so there is no wait for a first continuation. True
// means that the tagged answer arrived, whatever its status, so the caller has to read OK, NO or
// BAD from `results`.
bool _vnImap::xoauth2Imap(std::string_view user, XString& token, ImapResultSet& results, SocketParams& params,
                          LogBase& log) {
    LogContextExitor context(log, "xoauth2Imap");
    if (!requireConnection(log)) return false;
    std::string material = xoauth2Message(user, token.getUtf8());
    token.secureClear();
    std::string encoded = toBase64(asBytes(material));
    secureClear(material);
    numMessages = 0;
    connection_->logConnectionType(log);
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand("AUTHENTICATE");
    // The trailing blank is needed: the encoded token is appended directly to this text for
    // sending, and the placeholder for lastCommand.
    const std::string visible = tag + " AUTHENTICATE XOAUTH2 ";
    lastCommand = visible + "<base64_token>";
    sessionLogRequest(visible);
    if (log.verbose()) log.LogData("ImapCmdSent", visible);
    std::string line = visible + encoded;
    secureClear(encoded);
    const bool sent = sendSecretLine(line, params, log);
    secureClear(line);
    if (!sent) return log.fail("Failed to send AUTHENTICATE XOAUTH2 command");
    params.progress.progressInfo("ImapCmdSent", tag + " AUTHENTICATE XOAUTH2 ...");
    sessionLogResponseMarker();
    const std::string tagSpace = tag + " ";
    std::string entry;
    ImapAnswerBudget budget;
    for (;;) {
        if (params.progress.abortCheck(log)) {
            sessionLogError("Aborted when getting XOAUTH2 response from IMAP server.");
            // An abort leaves the server's answer outstanding. On a connection kept open, the next
            // command would read it as its own.
            disconnect(log, params);
            return log.fail("Aborted when getting XOAUTH2 response from IMAP server.");
        }
        if (!readResponse(entry, params, log, &budget)) {
            sessionLogError("Failed to get XOAUTH2 next response line from IMAP server.");
            return log.fail("Failed to get next XOAUTH2 response line from IMAP server.");
        }
        const bool continuation = entry.starts_with("+");
        const bool done = entry.starts_with(tagSpace);
        // Every line is kept, continuation requests included, because they can carry the server's
        // explanation of an error.
        results.lines.push_back(entry);
        if (done) return true;
        // When a server rejects the token it first sends the error as a continuation. It gives its
        // tagged answer only after this empty line, so the loop goes on reading.
        if (continuation && !sendCommand("\r\n", params, log)) return log.fail("Failed to send empty XOAUTH2 response");
    }
}

// Does NTLM with the built-in engine, in three messages: Type 1 from here, Type 2 from the server,
// Type 3 from here. Each server line that is looked at is also stored in lastNtlmResponse without
// its line end. `response` is set from it on a refusal or at the end, and left alone by the other
// exits.
bool _vnImap::authenticateNTLM(std::string_view user, XString& password, std::string_view domain, std::string& response,
                               SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "authenticateNTLM");
    sessionLogInfo("(Authenticating w/NTLM)");
    lastNtlmResponse.clear();
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    std::string line;
    std::string untagged;
    if (beginAuthenticate(tag, "NTLM", true, password, line, untagged, params, log) != AuthStart::answered)
        return false;
    log.LogDataTrimmed("ntlmInitialResponse", line);
    // A bare "+" is enough at this point, since the server has nothing to send before Type 1. The
    // check after Type 1 asks for "+ ", because Type 2 must follow it.
    if (!line.starts_with("+")) {
        lastNtlmResponse = withoutLineEnd(line);
        response = lastNtlmResponse;
        password.secureClear();
        return log.fail("NTLM not implemented by this IMAP server.");
    }
    std::string secret = password.getUtf8();
    password.secureClear();
    NtlmEngine engine = NtlmEngine::forLogon(domain, user, secret);
    secureClear(secret);
    // Any setting other than 2 selects version 1.
    engine.ntlmVersion = processSettings.defaultNtlmVersion == 2 ? 2 : 1;
    if (!getComputerName().empty()) engine.workstation = getComputerName();
    std::string type1;
    if (!engine.genType1Msg(type1, log)) return false;
    sessionLogRequest(type1 + "\r\n");
    if (!sendCommand(type1 + "\r\n", params, log)) return log.fail("Failed to send NTLM Type1 message");
    reportSent(type1, params, log);
    if (!readExchangeLine(*this, tag, line, untagged, params, log)) return false;
    lastNtlmResponse = withoutLineEnd(line);
    log.LogData("NtlmType2", lastNtlmResponse);
    if (!line.starts_with("+ ")) {
        log.LogData("ntmlResponse", lastNtlmResponse);
        response = lastNtlmResponse;
        return log.fail("NTLM not implemented by this IMAP server.");
    }
    std::string type3;
    // Only CR and LF were cut from the stored line, so "+ " is still there and substr(2) stays
    // within range even when nothing follows. The engine gets the Type 2 message in Base64, as the
    // server sent it.
    if (!engine.genType3(trimmed(std::string_view(lastNtlmResponse).substr(2)), type3, log)) {
        return log.fail("Failed to generate NTLM Type 3 message.");
    }
    sessionLogRequest(type3 + "\r\n");
    if (!sendCommand(type3 + "\r\n", params, log)) return log.fail("Failed to send NTLM Type3 message");
    reportSent(type3, params, log);
    // Type 3 is the last message of this side, so another continuation request cannot be answered
    // and means failure.
    if (!readExchangeLine(*this, tag, line, untagged, params, log) || line.starts_with("+")) return false;
    lastNtlmResponse = withoutLineEnd(line);
    log.LogData("ntlmFinalResponse", lastNtlmResponse);
    response = lastNtlmResponse;
    return saysOk(line);
}

// Leaves the making of the messages to the security package of Windows. This object is passed
// along as the transport, and its exchangePackage and sendFinal carry the tokens to the server and
// back.
bool _vnImap::authenticateNtlmSspi(std::string_view user, XString& password, std::string_view domain,
                                   std::string& response, bool& packageMissing, SocketParams& params, LogBase& log) {
    lastNtlmResponse.clear();
    packageMissing = false;
    if (!VantrelSSPI::hasSecurityPackage("NTLM")) {
        // Lets the caller tell a missing package, where nothing was sent, from a login that the
        // server refused.
        packageMissing = true;
        password.secureClear();
        return log.fail("NTLM package not found.");
    }
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    std::string line;
    std::string untagged;
    if (beginAuthenticate(tag, "NTLM", false, password, line, untagged, params, log) != AuthStart::answered) {
        return false;
    }
    lastNtlmResponse = withoutLineEnd(line);
    if (!line.starts_with("+")) {
        response = lastNtlmResponse;
        password.secureClear();
        return log.fail("NTLM not implemented by this IMAP server.");
    }
    std::string secret = password.getUtf8();
    password.secureClear();
    SspiLogin login;
    login.domain = domain;
    login.userName = user;
    login.password = secret;
    VantrelSSPI sspi;
    // The two transport methods have no parameter for the socket settings, so they find them here.
    // The pointer refers to the caller's object and is set only while the package runs; outside
    // that time both methods give up at once.
    exchangeParams_ = &params;
    const bool ok = sspi.authenticate("NTLM", "imap@" + connectedHost_, login, *this, log);
    exchangeParams_ = nullptr;
    secureClear(secret);
    if (ok) {
        log.LogInfo("NTLM authentication successful.");
    } else {
        log.LogError("NTLM authentication failed");
    }
    // Holds the last line that the transport methods stored, on success and on failure alike.
    response = lastNtlmResponse;
    return ok;
}

// One round of the exchange: sends a token in Base64 and gives back the decoded token of the
// server. The next line must be a continuation with "+ ". No value is returned when no exchange is
// running, the send or read fails, or another kind of line comes.
std::optional<DataBuffer> _vnImap::exchangePackage(ByteView outbound, LogBase& log) {
    if (!exchangeParams_) return std::nullopt;
    SocketParams& params = *exchangeParams_;
    const std::string encoded = toBase64(outbound);
    log.LogData("NtlmType1", encoded);
    if (!sendCommand(encoded + "\r\n", params, log)) {
        log.LogError("exchangePackage: failed to send package on SSL socket");
        return std::nullopt;
    }
    std::string line;
    if (!getImapResponseLine(line, readTimeoutMs, params, log)) return std::nullopt;
    lastNtlmResponse = withoutLineEnd(line);
    log.LogData("NtlmType2", lastNtlmResponse);
    if (!line.starts_with("+ ")) {
        log.LogData("ntmlResponse", lastNtlmResponse);
        log.LogError("NTLM not implemented by this IMAP server.");
        return std::nullopt;
    }
    return decodeBase64(trimmed(std::string_view(lastNtlmResponse).substr(2)));
}

// Sends the last token, which no further token answers, and waits for the tagged verdict instead
// of a continuation.
bool _vnImap::sendFinal(ByteView outbound, LogBase& log) {
    if (!exchangeParams_) return false;
    SocketParams& params = *exchangeParams_;
    const std::string encoded = toBase64(outbound);
    log.LogData("NtlmType3", encoded);
    if (!sendCommand(encoded + "\r\n", params, log)) {
        return log.fail("sendFinal: failed to send package on SSL socket");
    }
    std::string line;
    std::string untagged;
    // The tag is not passed in, so it is taken from lastCommand, which beginAuthenticate set to
    // the tag and the AUTHENTICATE command. This relies on tags of four characters and on nothing
    // changing lastCommand during the exchange.
    const std::string tag = lastCommand.substr(0, 4);
    if (!readExchangeLine(*this, tag, line, untagged, params, log)) return false;
    lastNtlmResponse = withoutLineEnd(line);
    log.LogData("ImapNtlmResponse", lastNtlmResponse);
    return !line.starts_with("+") && saysOk(line);
}

bool _vnImap::logout(std::string& line, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "logout");
    // Both resets come before the connection test, so the state of the old session is gone even
    // when there is no connection left.
    numMessages = 0;
    idling = false;
    sessionLogInfo("Logout...");
    if (!requireConnection(log)) return false;
    const std::string tag = getNextTag();
    lastCommand = tag + " LOGOUT";
    if (!connection_->sendBytes2(asBytes(lastCommand + "\r\n"), readTimeoutMs, params, log)) {
        closeQuietly();
        return false;
    }
    sessionLogResponseMarker();
    // Only the first line is read, which is normally the untagged BYE; the tagged completion is
    // not waited for. True therefore means that the server answered at all.
    if (!getImapResponseLine(line, readTimeoutMs, params, log)) return false;
    sessionLogAppend(line);
    params.progress.progressInfo("ImapCmdResp", line);
    return true;
}

}  // namespace vantrel
