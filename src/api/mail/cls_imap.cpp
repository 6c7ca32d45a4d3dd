// Imap's settings, its session states and the bookkeeping of the last answer.
#include "api/mail/cls_imap.h"

#include <bit>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "text/charset/utf7.h"

namespace vantrel {

ClsImap::ClsImap() = default;

ClsImap::~ClsImap() = default;

std::string ClsImap::get_HighestModSeq() const {
    const CritSecExitor lock(objectLock());
    return highestModSeq_;
}

void ClsImap::put_SeparatorChar(Text separator) {
    separator_ = trimmed(separator, " \t\r\n");
}

std::string ClsImap::get_SearchCharset() {
    MethodFrame call(*this, "get_SearchCharset");
    return searchCharset_;
}

void ClsImap::put_SearchCharset(Text charset) {
    MethodFrame call(*this, "put_SearchCharset");
    searchCharset_ = upperAscii(trimmed(charset));
}

void ClsImap::put_SoSndBuf(int size) {
    MethodFrame call(*this, "put_SoSndBuf");
    _clsTls::put_SoSndBuf(size);
    engine_.applySoSndBuf(size, call.log());
}

void ClsImap::put_SoRcvBuf(int size) {
    MethodFrame call(*this, "put_SoRcvBuf");
    _clsTls::put_SoRcvBuf(size);
    engine_.applySoRcvBuf(size, call.log());
}

bool ClsImap::IsConnected() {
    LogNull quiet;
    return engine_.isConnected(quiet);
}

bool ClsImap::IsLoggedIn() {
    const CritSecExitor lock(objectLock());
    return !loggedInUser_.empty() || rawAuthenticated_ || equalsIgnoreCase(authMethod_, "NONE");
}

bool ClsImap::CheckConnection() {
    MethodFrame call(*this, "CheckConnection");
    const bool connected = engine_.isConnected(call.log());
    call.log().LogInfo(connected ? "Connected" : "Not connected");
    return connected;
}

void ClsImap::setLastResponse(std::string_view text) {
    setLastResponse(std::string(text));
}

void ClsImap::setLastResponse(std::string&& text) {
    const CritSecExitor lock(objectLock());
    lastResponse_ = std::move(text);
    lastResponseCode_.clear();
    const size_t open = lastResponse_.find('[');
    if (open == lastResponse_.npos) return;
    const size_t close = lastResponse_.find(']', open + 1);
    if (close != lastResponse_.npos) lastResponseCode_ = lastResponse_.substr(open + 1, close - open - 1);
}

void ClsImap::setLastResponseLines(const ImapResultSet& results) {
    // Sized first and handed over whole, so that the joined text is never held twice beside the lines.
    size_t size = 0;
    for (const std::string& line : results.lines) size += line.size() + (line.ends_with("\r\n") ? 0 : 2);
    std::string text;
    text.reserve(size);
    for (const std::string& line : results.lines) {
        text += line;
        if (!line.ends_with("\r\n")) text += "\r\n";
    }
    if (!text.empty()) text.resize(text.size() - 2);
    setLastResponse(std::move(text));
}

void ClsImap::explainInvalidState(LogBase& log) {
    if (!containsSubstringNoCase(lastResponse_, "Invalid state")) return;
    log.LogError("An IMAP session can be in one of four states:");
    log.LogError("1) Not Authenticated State: The state after initially connecting.");
    log.LogError("2) Authenticated State: The state after successful authentication.");
    log.LogError("3) Selected State: The state after selecting a mailbox.");
    log.LogError("4) Logout State: The state after sending a Logout command.");
    log.LogError("The \"invalid state\" error means the session is not in a valid state for the given command.");
    log.LogError(
        "Perhaps authentication failed or has not yet happened, or a mailbox has not yet been selected (or "
        "the mailbox selection failed).");
}

bool ClsImap::ensureAuthenticatedState(LogBase& log) {
    const bool connected = engine_.isConnected(log);
    if (connected && IsLoggedIn()) return true;
    log.LogError(connected ? "Connected to an IMAP server, but not logged in." : "Not connected to an IMAP server.");
    log.LogError("Not in the authenticated state");
    return false;
}

bool ClsImap::ensureSelectedState(LogBase& log) {
    if (!ensureAuthenticatedState(log)) return false;
    if (mailboxSelected_) return true;
    log.LogError("Not in the selected state");
    return false;
}

void ClsImap::clearSelection() {
    mailboxSelected_ = false;
    selectedMailbox_.clear();
    uidNext_ = 0;
    uidValidity_ = 0;
    highestModSeq_.clear();
}

bool ClsImap::encodeMailboxName(std::string& name, LogBase& log) const {
    if (log.verbose()) log.LogInfo("Escaping quotes and backslashes in mailbox name...");
    if (name.find('\0') != name.npos) return log.fail("A mailbox name may not hold a NUL byte.");
    std::string escaped;
    escaped.reserve(name.size() + 8);
    for (const char c : name) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    bool plain = escaped.find('&') == escaped.npos;
    for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters travel in modified UTF-7 too, so that no line break reaches the wire.
        if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) plain = false;
    }
    if (plain) {
        name = std::move(escaped);
        return true;
    }
    const std::string separator = get_SeparatorChar();
    const bool oneChar = separator.size() == 1;
    if (oneChar) replaceAllOccurances(escaped, separator, "9SEPARATORCHAR9");
    DataBuffer utf16;
    appendUtf16Bytes(utf16, escaped, std::endian::little);
    DataBuffer encoded;
    encodeUtf7(utf16.view(), encoded, Utf7Variant::mailbox);
    name.assign(encoded.text());
    if (oneChar) replaceAllOccurances(name, "9SEPARATORCHAR9", separator);
    return true;
}

}  // namespace vantrel
