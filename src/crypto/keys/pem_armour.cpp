#include "crypto/keys/pem_armour.h"

#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/keys/key_encoding.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kSpacedDashes = " ----";
constexpr std::string_view kSectionEnd = "---";
constexpr size_t kBeginLength = std::string_view("-----BEGIN").size();

// Finds the BEGIN lines, or the END lines, of a text from front to back.
class BoundaryFinder {
public:
    struct Boundary {
        size_t start;
        size_t closingDashes;  // npos when they are missing
    };

    BoundaryFinder(std::string_view text, std::string_view keyword)
        : text_(text), usual_("-----" + std::string(keyword)), spaced_("---- " + std::string(keyword)) {}

    std::optional<Boundary> find(size_t from) {
        if (hasUsual_) {
            const size_t start = text_.find(usual_, from);
            if (start != npos) return Boundary{start, text_.find(kDashes, start + 1)};
            hasUsual_ = false;
        }
        const size_t start = text_.find(spaced_, from);
        if (start == npos) return std::nullopt;
        return Boundary{start, text_.find(kSpacedDashes, start + 1)};
    }

private:
    std::string_view text_;
    std::string usual_;
    std::string spaced_;
    bool hasUsual_ = true;  // so that a search in vain is made only once
};

std::string_view between(std::string_view text, size_t start, size_t end) {
    return trimmed(text.substr(start, end - start));
}

std::string_view fromTitle(std::string_view preamble, std::string_view title) {
    return preamble.substr(std::min(preamble.find(title), preamble.size()));
}

// Adds the blocks, and gives the reason why there are no more.
std::string_view collectBlocks(std::string_view text, std::vector<PemBlock>& blocks) {
    BoundaryFinder begins(text, "BEGIN");
    BoundaryFinder ends(text, "END");
    for (size_t position = 0; position < text.size();) {
        const auto begin = begins.find(position);
        if (!begin) return "No more -----BEGIN's found.";
        if (begin->closingDashes == npos) return "End of BEGIN found.";
        const size_t bodyStart = begin->closingDashes + kDashes.size();
        const auto end = ends.find(bodyStart);
        if (!end) return "No -----END found.";
        if (end->closingDashes == npos) return "No end of END found.";

        const std::string_view preamble = text.substr(position, begin->start + kSectionEnd.size() - position);
        blocks.push_back({between(text, begin->start + kBeginLength, begin->closingDashes),
                          between(text, bodyStart, end->start), fromTitle(preamble, "Bag Attributes"),
                          fromTitle(preamble, "Key Attributes")});
        position = end->closingDashes + kDashes.size();
    }
    return {};
}

// What follows the empty line or, where that was lost, the first line that can only be base64.
std::string_view afterHeaderFields(std::string_view body) {
    constexpr size_t kLongestHeaderLine = 60;
    const auto lines = splitIntoLines(body);
    const auto restFrom = [&](std::string_view line) {
        return body.substr(static_cast<size_t>(line.data() - body.data()));
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1].empty() && !lines[i].empty()) return restFrom(lines[i]);
    }
    for (const std::string_view line : lines) {
        if (line.size() > kLongestHeaderLine && !containsAnyOf(line, " \"")) return restFrom(line);
    }
    return {};
}

}  // namespace

DataBuffer PemBlock::getDecodedBody() const {
    return decodeSecretBase64(hasHeaderFields() ? afterHeaderFields(body) : body);
}

bool hasPemBegin(std::string_view text) {
    return BoundaryFinder(text, "BEGIN").find(0).has_value();
}

std::vector<PemBlock> scanPemBlocks(std::string_view text, LogBase& log) {
    std::vector<PemBlock> blocks;
    const std::string_view reason = collectBlocks(text, blocks);
    if (log.verbose() && !reason.empty()) log.LogInfo(reason);
    return blocks;
}

std::optional<PemBlock> PemCoder::loadPemSb(std::string_view text, LogBase& log) {
    const auto begin = BoundaryFinder(text, "BEGIN").find(0);
    if (!begin) return log.fail("Invalid encapsulation boundary (1)");
    const auto end = BoundaryFinder(text, "END").find(0);
    if (!end) return log.fail("Invalid encapsulation boundary (3)");
    if (begin->closingDashes == npos) return log.fail("Invalid encapsulation boundary (2)");
    const size_t lineEnd = text.find_first_of("\r\n", begin->closingDashes);
    if (lineEnd == npos) return log.fail("Invalid encapsulation boundary (4)");
    if (lineEnd > end->start) return log.fail("Invalid PEM format. (5)");
    return PemBlock{
        between(text, begin->start + kBeginLength, begin->closingDashes), between(text, lineEnd, end->start), {}, {}};
}

void appendPemBlock(std::string_view label, ByteView der, std::string& out, std::string_view headerFields) {
    constexpr size_t kBoundaryRoom = 48;
    // Growing later would leave copies of a private key in freed memory.
    out.reserve(out.size() + 2 * label.size() + headerFields.size() + kBoundaryRoom +
                computeBase64EncodedSize(der.size(), kPemLineLength));
    if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
    out.append("-----BEGIN ").append(label).append("-----\r\n");
    if (!headerFields.empty()) out.append(headerFields).append("\r\n");
    if (!der.empty()) encodeBase64Lines(der, out, kPemLineLength);
    out.append("-----END ").append(label).append("-----\r\n");
}

std::vector<PemAttribute> PemSection::attributes() const {
    std::vector<PemAttribute> result;
    for (const std::string_view line : split(text, '\n')) {
        if (const auto parts = splitAtChar(line, ':'))
            result.push_back({trimmed(parts->first), trimmed(parts->second)});
    }
    return result;
}

std::optional<PemSection> readPemSection(std::string_view text, std::string_view title) {
    const std::string_view heading = firstLine(text);
    if (!equalsIgnoreCase(trimmed(heading), title)) return std::nullopt;
    text = trimmedLeft(text.substr(heading.size()), "\r\n");
    if (text.empty()) return PemSection{text, true};
    const size_t dashes = text.find(kSectionEnd);
    if (dashes == npos) return std::nullopt;

    text = text.substr(0, dashes);
    for (const std::string_view marker : {"Key Attributes", "subject=/", "issuer=/", "subject=", "issuer="}) {
        const size_t end = indexOfNoCase(text, marker);
        if (end != npos) return PemSection{text.substr(0, end), true};
    }
    return PemSection{text, false};
}

std::string dnToSlashForm(std::string_view distinguishedName) {
    std::string text(distinguishedName);
    for (const std::string name :
         {"CN", "SN", "SERIALNUMBER", "C", "L", "ST", "S", "STREET", "O", "OU", "T", "G", "E", "UID", "DC"}) {
        replaceAllOccurances(text, ", " + name + "=", "/" + name + "=");
    }
    return text;
}

}  // namespace vantrel
