#include "mail/imap/imap_summary.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mail/imap/imap_values.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr int kMaxBodyDepth = 40;
constexpr int kMaxChildren = 500;
constexpr int kMaxExtensionItems = 500;

struct Param {
    std::string name;
    std::string value;
};

bool bodyError(LogBase& log, int number) {
    log.LogDataLong("parseBodyStructureError", number);
    return false;
}

/// ( "name" value ... ) or NIL. Starred names carry RFC 2231 values, decoded to UTF-8.
bool captureParenList(ImapScanner& in, std::vector<Param>& out, LogBase& log) {
    in.skipSpace();
    bool nil = false;
    if (in.peek() == 'N' || in.peek() == 'n') {
        (void)in.readNString(nil);
        if (nil) return true;
        log.LogDataLong("parseParenListError", 1);
        return false;
    }
    if (!in.consume('(')) {
        log.LogDataLong("parseParenListError", 2);
        return false;
    }
    std::string charset;
    for (int count = 0; count <= kMaxExtensionItems; ++count) {
        in.skipSpace();
        if (in.consume(')')) return true;
        auto name = in.readString();
        if (!name || in.failed()) {
            log.LogDataLong("parseParenListError", 4);
            return false;
        }
        auto value = in.readNString(nil);
        if (!value || in.failed()) {
            log.LogDataLong("parseParenListError", 6);
            return false;
        }
        if (!name->empty() && name->back() == '*') *value = decodeExtendedValue(*value, charset);
        out.push_back({std::move(*name), std::move(*value)});
    }
    log.LogDataLong("parseParenListError", 8);
    return false;
}

/// ("type" (params)) or NIL.
bool captureDisposition(ImapScanner& in, std::string& type, std::vector<Param>& params, LogBase& log) {
    in.skipSpace();
    bool nil = false;
    if (in.peek() == '"') {
        auto text = in.readString();
        if (!text) return false;
        type = *text;
        return true;
    }
    if (in.peek() == 'N' || in.peek() == 'n') {
        (void)in.readNString(nil);
        if (nil) return true;
        log.LogDataLong("parseDispositionError", 6);
        return false;
    }
    if (!in.consume('(')) {
        log.LogDataLong("parseDispositionError", 1);
        return false;
    }
    in.skipSpace();
    if (in.consume(')')) return true;
    auto text = in.readString();
    if (!text || in.failed()) {
        log.LogDataLong("parseDispositionError", 2);
        return false;
    }
    type = *text;
    if (!captureParenList(in, params, log)) {
        log.LogDataLong("parseDispositionError", 3);
        return false;
    }
    in.skipSpace();
    if (!in.consume(')')) {
        log.LogDataLong("parseDispositionError", 4);
        return false;
    }
    return true;
}

/// Skips the fields that follow up to the ")" that closes the body.
bool skipExtensionData(ImapScanner& in, LogBase& log) {
    for (int count = 0; count <= kMaxExtensionItems; ++count) {
        in.skipSpace();
        if (in.atEnd() || in.peek() == ')') return true;
        if (!in.skipValue()) {
            log.LogDataLong("parseExtensionDataError", 4);
            return false;
        }
    }
    log.LogDataLong("parseExtensionDataError", 1);
    return false;
}

void extractFilename(const std::vector<Param>& disposition, const std::vector<Param>& body, ImapMsgPart& part) {
    part.filename.clear();
    part.filenameExact.clear();
    for (const Param& param : disposition) {
        if (equalsIgnoreCase(param.name, "filename") || beginsWithIgnoreCase(param.name, "filename*")) {
            part.filename += param.value;
            part.filenameExact += param.value;
        }
    }
    if (!part.filename.empty()) return;
    for (const Param& param : body) {
        if (!equalsIgnoreCase(param.name, "name")) continue;
        part.filename += param.value;
        const bool encoded = containsSubstring(param.value, "?Q?") || containsSubstring(param.value, "?B?") ||
                             containsSubstring(param.value, "?q?") || containsSubstring(param.value, "?b?");
        if (encoded && containsSubstring(param.value, "=?") && containsSubstring(param.value, "?=")) {
            replaceAllOccurances(part.filename, "?=  =?", "?==?");
            replaceAllOccurances(part.filename, "?= =?", "?==?");
        }
    }
}

std::string partNumberOf(const std::vector<int>& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(path[i]);
    }
    return out;
}

bool parseBody(ImapScanner& in, std::vector<int>& path, int depth, ImapMsgSummary& summary, std::vector<size_t>& level,
               LogBase& log);

bool parseSinglePart(ImapScanner& in, std::vector<int>& path, int depth, ImapMsgSummary& summary,
                     std::vector<size_t>& level, LogBase& log) {
    ImapMsgPart part;
    bool nil = false;
    auto type = in.readString();
    auto subtype = in.readString();
    if (!type || !subtype || in.failed()) return bodyError(log, 6);
    part.type = std::move(*type);
    part.subtype = std::move(*subtype);
    std::vector<Param> bodyParams;
    if (!captureParenList(in, bodyParams, log)) return bodyError(log, 6);
    if (!in.readNString(nil) || !in.readNString(nil)) return bodyError(log, 6);  // id, description
    auto encoding = in.readNString(nil);
    if (!encoding) return bodyError(log, 6);
    part.encoding = nil ? "NIL" : std::move(*encoding);
    auto size = in.readString();
    if (!size || in.failed()) return bodyError(log, 6);
    part.size = std::move(*size);
    if (equalsIgnoreCase(part.type, "text")) {
        if (!in.readString() || in.failed()) return bodyError(log, 10);
    } else if (equalsIgnoreCase(part.type, "message") && equalsIgnoreCase(part.subtype, "rfc822")) {
        in.skipSpace();
        if (!in.startsWith("NIL")) {
            if (!in.skipValue()) return bodyError(log, 13);  // the envelope is read for syntax only
            ImapMsgSummary embedded;
            std::vector<int> innerPath;
            std::vector<size_t> innerLevel;
            if (!parseBody(in, innerPath, depth + 1, embedded, innerLevel, log)) return bodyError(log, 14);
            if (!in.readString() || in.failed()) return bodyError(log, 15);
        }
    }
    in.skipSpace();
    if (!in.atEnd() && in.peek() != ')') {
        if (!in.readNString(nil) || in.failed()) return bodyError(log, 7);  // MD5
    }
    std::vector<Param> dispositionParams;
    in.skipSpace();
    if (!in.atEnd() && in.peek() != ')') {
        if (!captureDisposition(in, part.disposition, dispositionParams, log)) return bodyError(log, 8);
    }
    if (!skipExtensionData(in, log)) return bodyError(log, 12);
    part.partNumber = partNumberOf(path);
    extractFilename(dispositionParams, bodyParams, part);
    level.push_back(summary.parts.size());
    summary.parts.push_back(std::move(part));
    return true;
}

bool parseMultipart(ImapScanner& in, std::vector<int>& path, int depth, ImapMsgSummary& summary,
                    std::vector<size_t>& level, LogBase& log) {
    const size_t insertAt = summary.parts.size();
    std::vector<size_t> children;
    path.push_back(1);
    for (int count = 0; count < kMaxChildren && in.peek() == '('; ++count) {
        if (!parseBody(in, path, depth + 1, summary, children, log)) {
            path.pop_back();
            return bodyError(log, 3);
        }
        in.skipSpace();
        ++path.back();
    }
    path.pop_back();
    auto subtype = in.readString();
    if (!subtype || in.failed()) return bodyError(log, 2);
    bool passedAlternative = false;
    bool passedRelated = false;
    for (size_t i = 0; i < children.size(); ++i) {
        ImapMsgPart& child = summary.parts[children[i]];
        if (equalsIgnoreCase(child.subtype, "alternative")) {
            passedAlternative = true;
        } else if (equalsIgnoreCase(child.subtype, "related")) {
            passedRelated = true;
        } else if (child.checkSetAttachment(passedAlternative, passedRelated, static_cast<int>(i), *subtype, log)) {
            ImapAttachment attachment;
            attachment.encoding = child.encoding;
            attachment.filename = child.filename;
            attachment.partNumber = child.partNumber;
            attachment.size = std::atoi(child.size.c_str());
            summary.attachments.push_back(std::move(attachment));
        }
    }
    ImapMsgPart part;
    part.type = "multipart";
    part.subtype = std::move(*subtype);
    part.partNumber = partNumberOf(path);
    summary.parts.insert(summary.parts.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(part));
    // Every child index recorded at this level lies after insertAt, and the caller's list records this part.
    level.push_back(insertAt);
    if (!skipExtensionData(in, log)) return bodyError(log, 11);
    return true;
}

bool parseBody(ImapScanner& in, std::vector<int>& path, int depth, ImapMsgSummary& summary, std::vector<size_t>& level,
               LogBase& log) {
    if (depth > kMaxBodyDepth) return bodyError(log, 5);
    in.skipSpace();
    if (!in.consume('(')) {
        log.LogError("Parse bodystructure: expected open left paren.");
        return true;
    }
    in.skipSpace();
    const bool ok = in.peek() == '(' ? parseMultipart(in, path, depth, summary, level, log)
                                     : parseSinglePart(in, path, depth, summary, level, log);
    if (!ok) return false;
    in.skipSpace();
    if (!in.consume(')')) log.LogError("Parse bodystructure: expected closing right paren.");
    return true;
}

}  // namespace

bool ImapMsgPart::checkSetAttachment(bool passedAlternative, bool passedRelated, int childIndex,
                                     std::string_view parentSubtype, LogBase& log) {
    LogContextExitor context(log, "checkSetAttachment");
    const bool verbose = log.verbose();
    const auto decide = [&](bool result, std::string_view reason) {
        if (verbose) log.LogInfo(reason);
        isAttachment = result;
        return result;
    };
    const bool mixed = equalsIgnoreCase(parentSubtype, "mixed");
    if (equalsIgnoreCase(type, "multipart") || equalsIgnoreCase(type, "message")) {
        isAttachment = false;
        return false;
    }
    if (mixed && childIndex > 0 && (passedAlternative || passedRelated)) {
        return decide(true,
                      "Considered attachment because child of multipart/mixed following multipart/alternative "
                      "or multipart/related.");
    }
    if (mixed && !equalsIgnoreCase(type, "text")) {
        return decide(true, "Considered attachment because it is non-text under multipart/mixed.");
    }
    if (equalsIgnoreCase(disposition, "attachment")) {
        return decide(true, "Considered attachment because the disposition is explicitly indicated as such.");
    }
    const bool related = equalsIgnoreCase(parentSubtype, "related");
    if (related && (endsWithIgnoreCase(filename, ".jpg") || endsWithIgnoreCase(filename, ".js") ||
                    endsWithIgnoreCase(filename, ".png") || endsWithIgnoreCase(filename, ".gif"))) {
        return decide(false, "Not considered an attachment because it is an image/js file within multipart/related.");
    }
    if (!related && (equalsIgnoreCase(type, "application") || equalsIgnoreCase(type, "audio") ||
                     equalsIgnoreCase(type, "video") || equalsIgnoreCase(type, "fax"))) {
        return decide(true, "Considered attachment because the type can only be that of an attachment.");
    }
    if (equalsIgnoreCase(disposition, "inline") && !filenameExact.empty()) {
        return decide(true, "Considered attachment because it is inline with a specified filename.");
    }
    return decide(false, "Not considered an attachment.");
}

const ImapMsgPart* ImapMsgSummary::findPart(std::string_view partNumber) const {
    for (const ImapMsgPart& part : parts) {
        if (part.partNumber == partNumber) return &part;
    }
    return nullptr;
}

const ImapMsgPart* ImapMsgSummary::findBodyTextPart(std::string& partNumber) const {
    for (size_t i = 1; i < parts.size(); ++i) {
        const ImapMsgPart& part = parts[i];
        if (equalsIgnoreCase(part.type, "text") ||
            (equalsIgnoreCase(part.type, "multipart") &&
             (equalsIgnoreCase(part.subtype, "related") || equalsIgnoreCase(part.subtype, "alternative")))) {
            partNumber = part.partNumber;
            return &part;
        }
    }
    return nullptr;
}

void ImapMsgSummary::logParts(LogBase& log) const {
    LogContextExitor context(log, "ImapMsgParts");
    for (const ImapMsgPart& part : parts) log.LogInfo(part.type + "/" + part.subtype + " (" + part.partNumber + ")");
}

std::string decodeExtendedValue(std::string_view value, std::string& charset) {
    std::string_view encoded = value;
    const size_t first = value.find('\'');
    const size_t second = first == value.npos ? value.npos : value.find('\'', first + 1);
    if (second != value.npos) {
        charset = std::string(value.substr(0, first));
        encoded = value.substr(second + 1);
    }
    std::string bytes;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() + 0 && isHexDigit(encoded[i + 1]) &&
            isHexDigit(encoded[i + 2])) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            bytes.push_back(encoded[i]);
        }
    }
    if (charset.empty() || equalsIgnoreCase(charset, "utf-8") || equalsIgnoreCase(charset, "us-ascii")) return bytes;
    return textFromCharset(asBytes(bytes), charset);
}

bool parseBodyStructure(std::string_view value, ImapMsgSummary& summary, LogBase& log) {
    LogContextExitor context(log, "parseBodyStructure");
    ImapScanner in(value);
    std::vector<int> path;
    std::vector<size_t> level;
    return parseBody(in, path, 0, summary, level, log);
}

bool summaryFromFetch(std::string_view entry, ImapMsgSummary& summary, LogBase& log,
                      std::span<const ImapLiteral> literals) {
    std::vector<FetchItem> items;
    if (!parseFetchResponse(entry, summary.seqNum, items, literals)) {
        log.LogError("Malformed FETCH response.");
        return false;
    }
    bool ok = true;
    for (const FetchItem& item : items) {
        if (item.name == "UID") {
            ImapScanner in(item.value);
            const auto uid = in.readNumber();
            summary.uid = uid.value_or(0);
            summary.uidValid = uid.has_value();
        } else if (item.name == "RFC822.SIZE") {
            ImapScanner in(item.value);
            summary.totalSize = in.readNumber().value_or(0);
        } else if (item.name == "FLAGS") {
            if (item.value.size() >= 2 && item.value.front() == '(') {
                summary.flags.setFromText(trimmed(item.value.substr(1, item.value.size() - 2), " "));
            }
        } else if (item.name == "BODYSTRUCTURE" || item.name == "BODY") {
            if (!parseBodyStructure(item.value, summary, log)) {
                log.LogError("Error parsing BODYSTRUCTURE.");
                ok = false;
            }
        } else if (item.name == "BODY[HEADER]" || item.name == "RFC822.HEADER") {
            summary.header = item.literal ? std::string(*item.literal) : fetchItemString(item.value);
        }
    }
    return ok;
}

void parseMultipleSummaries(const ImapResultSet& results, std::vector<ImapMsgSummary>& out, LogBase& log) {
    LogContextExitor context(log, "parseMultipleSummaries");
    for (size_t i = 0; i < results.lines.size(); ++i) {
        const std::string& line = results.lines[i];
        if (!line.starts_with("* ")) continue;
        const size_t fetch = line.find(" FETCH ");
        if (fetch == line.npos || fetch > 20) continue;
        ImapMsgSummary summary;
        summary.uidValid = true;
        (void)summaryFromFetch(line, summary, log, results.literalsOf(i));
        out.push_back(std::move(summary));
    }
}

}  // namespace vantrel
