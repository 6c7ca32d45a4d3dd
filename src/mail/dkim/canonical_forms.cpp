#include "mail/dkim/canonical_forms.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/hash/digest.h"
#include "mail/dkim/header_fields.h"

namespace vantrel {
namespace {

constexpr std::string_view kCrlf = "\r\n";

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

/// Replaces CR, LF and HT by SP and reduces runs of SP to one, appending to `out`.
void appendSingleSpaced(std::string_view text, std::string& out) {
    for (const char c : text) {
        const char mapped = (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
        if (mapped == ' ' && !out.empty() && out.back() == ' ') continue;
        out += mapped;
    }
}

/// Whether a relaxed body line needs no change: no HT, CR or LF, no two SP in a row, no blank at its end.
bool isRelaxedAlready(std::string_view content) {
    if (content.empty()) return true;
    if (isSpaceOrTab(content.back())) return false;
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\t' || c == '\r' || c == '\n' || (c == ' ' && i + 1 < content.size() && content[i + 1] == ' ')) {
            return false;
        }
    }
    return true;
}

/// Joins chunks that lie side by side in memory, so that a body that needs few changes goes out in few chunks.
class CoalescedChunks {
public:
    explicit CoalescedChunks(const BodyChunks& out) : out_(out) {}
    ~CoalescedChunks() { flush(); }

    void add(std::string_view chunk) {
        if (chunk.empty()) return;
        if (!run_.empty() && run_.data() + run_.size() == chunk.data()) {
            run_ = std::string_view(run_.data(), run_.size() + chunk.size());
            return;
        }
        flush();
        run_ = chunk;
    }
    void flush() {
        if (!run_.empty()) out_(run_);
        run_ = {};
    }

private:
    const BodyChunks& out_;
    std::string_view run_;
};

/// The relaxed body, line by line (a line ends at LF). Empty lines are held back until a line with content follows,
/// so that the trailing ones can be dropped.
void relaxedBody(std::string_view body, const BodyChunks& chunk) {
    CoalescedChunks out(chunk);
    size_t pendingEmpty = 0;
    bool emitted = false;
    bool endsWithBareLf = false;
    std::string changed;
    size_t at = 0;
    while (at < body.size()) {
        const size_t lf = body.find('\n', at);
        const size_t next = lf == std::string_view::npos ? body.size() : lf + 1;
        std::string_view line = body.substr(at, next - at);
        at = next;
        std::string_view ending;
        if (line.ends_with(kCrlf)) {
            ending = line.substr(line.size() - 2);
        } else if (line.ends_with('\n')) {
            ending = line.substr(line.size() - 1);
        }
        std::string_view content = line.substr(0, line.size() - ending.size());
        content = trimmedRight(content, " \t");
        if (content.empty() && ending == kCrlf) {
            ++pendingEmpty;
            continue;
        }
        for (; pendingEmpty > 0; --pendingEmpty) out.add(kCrlf);
        if (isRelaxedAlready(content)) {
            out.add(content);
            out.add(ending);
        } else {
            changed.clear();
            appendSingleSpaced(content, changed);
            out.flush();
            chunk(changed);
            out.add(ending);
        }
        emitted = true;
        endsWithBareLf = ending == "\n";
    }
    // Trailing empty lines go, down to the one CRLF that a bare LF before them leaves standing.
    if (emitted && endsWithBareLf && pendingEmpty > 0) out.add(kCrlf);
}

}  // namespace

void unfoldHeaderText(std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (isLineBreak(c) && i + 1 < field.size() && isSpaceOrTab(field[i + 1])) {
            if (!out.empty() && isLineBreak(out.back())) out.pop_back();
            continue;
        }
        out += c;
    }
    field = std::move(out);
}

bool relaxHeaderField(std::string& field) {
    const size_t nameEnd = std::min(field.find(':'), field.size());
    for (size_t i = 0; i < nameEnd; ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (isUpper(field[i]) || (byte >= 0xC0 && byte <= 0xDF)) field[i] = static_cast<char>(byte + 0x20);
    }
    unfoldHeaderText(field);
    std::string spaced;
    spaced.reserve(field.size());
    appendSingleSpaced(field, spaced);
    spaced.erase(trimmedRight(spaced, " \t\r\n").size());
    const size_t colon = spaced.find(':');
    if (colon != std::string::npos) {
        size_t before = colon;
        while (before > 0 && isSpaceOrTab(spaced[before - 1])) --before;
        size_t after = colon + 1;
        while (after < spaced.size() && isSpaceOrTab(spaced[after])) ++after;
        spaced.replace(before, after - before, ":");
    }
    field = std::move(spaced);
    field += kCrlf;
    return true;
}

size_t countTrailingEmptyLines(std::string_view data) {
    size_t dropped = 0;
    while (data.size() - dropped >= 4 && data.substr(data.size() - dropped - 4, 4) == "\r\n\r\n") dropped += 2;
    return dropped;
}

void canonicalBody(std::string_view body, bool relaxed, const BodyChunks& chunk) {
    if (relaxed) return relaxedBody(body, chunk);
    if (body.empty()) return chunk(kCrlf);
    chunk(body.substr(0, body.size() - countTrailingEmptyLines(body)));
}

bool relaxBody(std::string_view body, std::string& out) {
    canonicalBody(body, true, [&](std::string_view chunk) { out.append(chunk); });
    return true;
}

std::vector<std::string> splitHeaderList(std::string_view list) {
    std::string compact(list);
    removeCharOccurances(compact, ' ');
    std::vector<std::string> names;
    size_t at = 0;
    while (true) {
        const size_t colon = compact.find(':', at);
        names.emplace_back(trimmed(std::string_view(compact).substr(at, colon - at), " \t\r\n"));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return names;
}

bool computeBodyHash(std::string_view message, bool relaxed, HashId hash, uint64_t limit, BodyHash& out, LogBase& log) {
    out = {};
    // The header block ends at a NUL, the body only at its length.
    const size_t separator = scannedText(asBytes(message)).find("\r\n\r\n");
    if (separator == std::string_view::npos) return log.fail("Failed to find end of MIME header (double-CRLF)");
    Digest digest(hash);
    canonicalBody(message.substr(separator + 4), relaxed, [&](std::string_view chunk) {
        if (limit == 0 || out.canonicalLength < limit) {
            const uint64_t room = limit == 0 ? chunk.size() : limit - out.canonicalLength;
            digest.update(asBytes(chunk.substr(0, std::min<uint64_t>(room, chunk.size()))));
        }
        out.canonicalLength += chunk.size();
    });
    log.LogInfo(hash == HashId::Sha1 ? "Using SHA-1 to compute body hash." : "Using SHA256 to compute body hash.");
    out.base64 = toBase64(digest.finalize());
    return true;
}

void appendSignedFields(std::string_view message, std::string_view headerList, bool relaxed, std::string& block,
                        LogBase& log) {
    std::map<std::string, size_t> taken;
    const std::vector<std::string> names = splitHeaderList(headerList);
    const HeaderFieldIndex index(message, names);
    for (const std::string& name : names) {
        const std::vector<std::string_view>& fields = index.of(name);
        size_t& used = taken[lowerAscii(name)];
        if (used >= fields.size()) {
            log.LogData("headerNotFound", name);
            continue;
        }
        std::string field(fields[fields.size() - 1 - used++]);
        if (relaxed) relaxHeaderField(field);
        log.LogData("headerValue", field);
        block += field;
    }
}

bool computeDkimMessageHash(std::string_view message, bool relaxed, HashId hash, std::string_view headerList,
                            std::string_view dkimField, DigestValue& digest, LogBase& log) {
    digest = {};
    std::string block;
    appendSignedFields(message, headerList, relaxed, block, log);
    std::string field(dkimField);
    if (relaxed) relaxHeaderField(field);
    block += field;
    if (block.ends_with(kCrlf)) block.resize(block.size() - 2);
    if (!block.ends_with("b=")) return log.fail("Canonicalized message is incorrect.");
    log.LogData("canonHeader", block);
    digest = Digest(hash).update(asBytes(block)).finalize();
    return true;
}

}  // namespace vantrel
