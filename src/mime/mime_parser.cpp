#include "mime/mime_parser.h"

#include <algorithm>

#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mime/charset_guess.h"
#include "mime/header_end.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kLargestHeader = 20'000'000;
constexpr size_t kLongestSkippedPart = 4;
constexpr size_t kBytesSearchedForZero = 1000;

struct DelimiterEnding {
    std::string_view bytes;
    std::string_view message;
};

constexpr DelimiterEnding kDelimiterEndings[] = {
    {kCrLf, {}},
    {"\n", "Did not find boundary ending in CRLF, re-checking for bare-LF..."},
    {"\r", "Did not find boundary ending in CRLF or LF, re-checking for bare-CR..."},
    {" \r\n", "Still did not find boundary.  Checking for boundary with trailing SPACE chars.."},
};

// The lines that divide a multipart body, as they were found in it.
struct Delimiters {
    static std::optional<Delimiters> find(std::string_view body, std::string_view boundary, std::string_view ending) {
        const std::string dashes = "--" + std::string(boundary);
        Delimiters found{dashes + std::string(ending), dashes + "--", ending.size() == 1 ? ending : kCrLf, 0};
        found.first = findMarker(body, found.between);
        if (found.first == npos) return std::nullopt;
        return found;
    }

    std::string_view withoutFinalLineBreak(std::string_view text) const {
        if (text.ends_with(lineBreak)) return text.substr(0, text.size() - lineBreak.size());
        return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
    }

    std::string between;
    std::string closing;
    std::string_view lineBreak;
    size_t first;
};

std::string_view withoutLeadingLineBreak(std::string_view text) {
    if (text.starts_with(kCrLf)) return text.substr(kCrLf.size());
    return text.starts_with('\n') ? text.substr(1) : text;
}

std::string to7bitBoundary(std::string boundary) {
    for (char& c : boundary) {
        if (!isAscii(c)) c = std::clamp(static_cast<char>(c & 0x7F), '0', 'z');
    }
    return boundary;
}

bool namesBinaryType(std::string_view type) {
    constexpr std::string_view kKinds[] = {"image/", "audio/", "video/", "application/"};
    return std::ranges::any_of(kKinds, [type](std::string_view kind) { return containsSubstring(type, kind); });
}

bool namesTextType(std::string_view type) {
    return containsSubstring(type, "text/") || containsSubstring(type, "application/xml");
}

bool holdsText(const MimeMessage2& part, std::string_view encodedBody) {
    if (part.getContentType().empty()) return !containsChar(encodedBody, '\0');
    if (part.isAttachment() || !namesTextType(part.getContentType())) return false;
    const int codePage = part.getCharsetCodePage();
    return isUtf16(codePage) || isUtf32(codePage) || !containsChar(encodedBody, '\0');
}

int decodingCodePage(const MimeMessage2& part) {
    return part.getCharsetCodePage() == kCodePageAscii ? kCodePageLatin1 : part.getCharsetCodePage();
}

class MimeParser {
public:
    MimeParser(std::string_view text, MimeParseOptions options, LogBase& log)
        : options_(options), log_(log), spareCopies_(2 * text.size()) {}

    // `shared`, unless it is empty, holds `text`, so that a signed part can keep a view of its text, not a copy.
    bool parse(MimeMessage2& part, std::string_view text, const SharedBytes& shared, int depth) {
        std::string work;
        text = withoutMboxLine(text);
        auto end = findEndOfHeader2(text, options_.textMode, work, log_);
        if (!end) return parseAsHeaderOnly(part, text);

        note("Found end-of-header.");
        if (end->offset != 0) loadHeader(part, end->text, end->terminator);
        // The parts below read the corrected copy. Where it is a signed text or lies inside one, their signed texts
        // share it; elsewhere it is let go after the parse, and a signed part below copies its own text.
        SharedBytes corrected;
        if (!work.empty() && end->text.data() == work.data() && (!shared.empty() || part.isSmimeMultipartSigned())) {
            corrected = SharedBytes(std::move(work));
            end->text = corrected.text();
        }
        const std::string_view body = withoutLeadingLineBreak(withoutLeadingLineBreak(end->text.substr(end->offset)));
        if (body.empty()) return true;
        if (part.isMultipart() && !part.contentType().boundary.empty()) {
            parseMultipart(part, body, corrected.empty() ? shared : corrected, depth);
        } else {
            parseLeaf(part, body);
        }
        return true;
    }

private:
    std::string_view withoutMboxLine(std::string_view text) {
        if (!text.starts_with("From ")) return text;
        const std::string_view rest = trimmedLeft(text.substr(firstLine(text).size()), kCrLf);
        if (rest.empty()) return text;
        note("Skipping MBOX leading From line...");
        return rest;
    }

    void loadHeader(MimeMessage2& part, std::string_view text, std::string_view terminator) {
        part.header().loadMimeHeaderText(text, log_, {terminator, options_.isUtf8 ? kCodePageUtf8 : 0, charsetClue_});
        part.applyHeader(log_);
    }

    bool parseAsHeaderOnly(MimeMessage2& part, std::string_view text) {
        note("End-of-header not found.");
        note("Assuming the entire MIME message is a header with no body.");
        if (text.size() > kLargestHeader) return log_.fail("Header larger than 20MB?  This cannot be MIME...");
        loadHeader(part, text, HeaderHints().terminator);
        return true;
    }

    void parseMultipart(MimeMessage2& part, std::string_view body, const SharedBytes& shared, int depth) {
        if (depth >= kMaxMimeDepth) {
            log_.LogError("The MIME is nested too deeply -- loading the body with all that follows.");
            part.setBinaryBody(DataBuffer(asBytes(body)));
        } else if (const auto delimiters = findBoundary(part, body)) {
            note("The boundary string was found, continuing to parse MIME...");
            SharedBytes held = shared;
            if (part.isSmimeMultipartSigned() && !canShare(shared, body)) {
                held = SharedBytes(asBytes(body));
                body = held.text();
                spareCopies_ -= std::min(spareCopies_, body.size());
            }
            splitIntoParts(part, body.substr(delimiters->first), *delimiters, held, depth);
        } else {
            log_.LogError("No boundary found -- loading the body with all that follows.");
            part.setBinaryBody(DataBuffer(asBytes(body)), {true, part.getCharsetCodePage()});
        }
    }

    // Whether a signed part keeps views of the text that holds its body, as the signed parts inside it then do too,
    // or copies its body. Nested signed parts share the outermost one's copy. One much smaller than the text around
    // it copies its own, so as not to keep that text alive once the parts around it are gone; but the copies never
    // add up to more than twice the text parsed, however the signed parts are arranged.
    bool canShare(const SharedBytes& shared, std::string_view body) const {
        return shared.holds(body) && (body.size() >= shared.size() / 2 || body.size() > spareCopies_);
    }

    std::optional<Delimiters> findBoundary(MimeMessage2& part, std::string_view body) {
        LogContextExitor context(log_, "findBoundary", log_.verbose());
        const std::string boundary = part.contentType().boundary;
        for (const auto& [ending, message] : kDelimiterEndings) {
            if (!message.empty()) note(message);
            if (auto found = Delimiters::find(body, boundary, ending)) return found;
        }
        log_.LogError("Still did not find boundary...");

        // Lotus Notes puts a blank into its boundaries, which an unquoted attribute loses.
        if (std::string spaced = boundary; replaceFirstOccurance(spaced, "=_alternative", "=_alternative ")) {
            if (auto found = Delimiters::find(body, spaced, kCrLf)) return adopting(part, spaced, std::move(found));
        }
        if (is7bit(boundary)) return std::nullopt;
        log_.LogInfo("Still looking for the boundary: Searching using ANSI instead...");
        const std::string ansi = utf8ToAnsi(boundary);
        auto found = Delimiters::find(body, ansi, kCrLf);
        return found ? adopting(part, to7bitBoundary(ansi), std::move(found)) : std::nullopt;
    }

    std::optional<Delimiters> adopting(MimeMessage2& part, std::string_view boundary, std::optional<Delimiters> found) {
        part.setContentTypeAttribute(&_vnContentType::boundary, boundary, log_);
        return found;
    }

    // `rest` begins with a delimiter.
    void splitIntoParts(MimeMessage2& part, std::string_view rest, const Delimiters& delimiters,
                        const SharedBytes& shared, int depth) {
        while (true) {
            rest.remove_prefix(delimiters.between.size());
            const size_t next = findMarker(rest, delimiters.between);
            const size_t end = next != npos ? next : findMarker(rest, delimiters.closing);
            const std::string_view text = end == npos ? rest : delimiters.withoutFinalLineBreak(rest.substr(0, end));
            addSubPart(part, text, shared, depth + 1);
            if (next == npos) return;
            rest.remove_prefix(next);
        }
    }

    void addSubPart(MimeMessage2& parent, std::string_view text, const SharedBytes& shared, int depth) {
        if (text.size() <= kLongestSkippedPart) return;
        MimeMessage2& part = *parent.parts.emplace_back(std::make_shared<MimeMessage2>());
        parse(part, text, shared, depth);
        if (parent.isSmimeMultipartSigned() && signedContentIndex(parent) == parent.parts.size() - 1) {
            part.rawBytes = shared.slice(text);
        }
    }

    void parseLeaf(MimeMessage2& part, std::string_view body) {
        rememberCharset(part);
        if (namesBinaryType(part.getContentType())) {
            note("clearing charset based on content-type.");
            note("treating body as binary (non-character) data.");
            part.treatBodyAsBytes();
        } else if (part.isAttachment()) {
            note("treating body as binary data because of attachment status.");
            part.treatBodyAsBytes();
        }
        const bool isText = holdsText(part, body);
        const std::string encoding = part.getEncoding();
        if (part.getCharsetCodePage() == 0 && !part.isAttachment() &&
            containsSubstring(part.getContentType(), "text/html")) {
            part.setMimeBodyByEncoding(encoding, body, {}, options_.isUtf8, log_);
            takeCharsetFromHtml(part);
        }
        if (part.setMimeBodyByEncoding(encoding, body, {isText, decodingCodePage(part)}, options_.isUtf8, log_)) {
            note("wasReally1252");
            part.setCharset(kCodePageAnsi, log_);
        }
        if (beginsWithIgnoreCase(trimmedLeft(body), "<x-html>")) part.setContentType("text/html", log_);
    }

    // The headers of later parts may be in the same charset without saying so.
    void rememberCharset(const MimeMessage2& part) {
        const int codePage = part.getCharsetCodePage();
        if (!charsetClue_.empty() || codePage == 0 || codePage == kCodePageUtf8 || codePage == kCodePageAscii) return;
        charsetClue_ = part.getCharsetName();
        if (log_.verbose()) log_.LogData("charsetClue", charsetClue_);
    }

    void takeCharsetFromHtml(MimeMessage2& part) {
        note("No charset specified.  Trying to get HTML charset via META tag..");
        bool claimsUtf16 = false;
        std::string name = _vnHtmlHelp::getCharset(part.body.text(), &claimsUtf16);
        if (name.empty() && claimsUtf16 && !containsChar(part.body.text().substr(0, kBytesSearchedForZero), '\0')) {
            note("Must not really be unicode HTML, no zero bytes found...");
            name = "windows-1252";
        }
        if (name.empty()) return;
        if (log_.verbose()) log_.LogData("charsetFromMetaTag", name);
        part.setCharset(codePageOfMimeCharset(name), log_);
    }

    void note(std::string_view message) {
        if (log_.verbose()) log_.LogInfo(message);
    }

    MimeParseOptions options_;
    LogBase& log_;
    std::string_view charsetClue_;
    size_t spareCopies_;
};

}  // namespace

bool loadMimeComplete(MimeMessage2& part, std::string_view text, MimeParseOptions options, LogBase& log) {
    part.clearPart();
    return MimeParser(text, options, log).parse(part, text, SharedBytes(), options.depth);
}

bool loadMimeComplete(MimeMessage2& part, const SharedBytes& text, MimeParseOptions options, LogBase& log) {
    part.clearPart();
    return MimeParser(text.text(), options, log).parse(part, text.text(), text, options.depth);
}

void loadFromParts(MimeMessage2& part, std::string_view headerText, std::string_view body,
                   std::vector<MimePartPtr> subParts, bool bodyIsUtf8, LogBase& log) {
    part.clearPart();
    part.header().loadMimeHeaderText(headerText, log);
    part.applyHeader(log);
    if (namesBinaryType(part.getContentType())) part.treatBodyAsBytes();

    const bool isQuotedUtf16 = part.getCharsetCodePage() == kCodePageUtf16Le && containsSubstring(body, "=00");
    const int codePage = bodyIsUtf8 && !isQuotedUtf16 ? kCodePageUtf8 : part.getCharsetCodePage();
    const std::string encoding = part.getEncoding();
    part.setMimeBodyByEncoding(encoding, body, {namesTextType(part.getContentType()), codePage}, false, log);
    // A text attachment may have been kept as bytes.
    if (!isWellFormedUtf8(part.body.text())) part.treatBodyAsBytes();
    part.parts = std::move(subParts);
}

std::optional<std::string_view> detectHeaderlessMultipart(std::string_view text) {
    text = trimmedLeft(text);
    if (!text.starts_with("--")) return std::nullopt;
    const std::string_view line = firstLine(text);
    if (line.size() == text.size()) return std::nullopt;
    return line.substr(2);
}

size_t signedContentIndex(const MimeMessage2& multipartSigned) {
    return !multipartSigned.parts.empty() && multipartSigned.parts.front()->isPkcs7Signature() ? 1 : 0;
}

}  // namespace vantrel
