// PEM armour (RFC 7468 and RFC 1421): finding blocks in a text, and writing them. Results are views of the text read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

inline constexpr size_t kPemLineLength = 64;

struct PemBlock {
    std::string_view label;
    std::string_view body;           ///< header fields, if any, and base64
    std::string_view bagAttributes;  ///< the section before the block, or empty; for SafeBagAttributes
    std::string_view keyAttributes;  ///< the same for _vnPublicKey::setKeyAttributes

    bool hasHeaderFields() const { return body.find(':') != std::string_view::npos; }
    /// The bytes that follow the header fields, in a buffer that is wiped when freed. Nothing is decrypted.
    DataBuffer getDecodedBody() const;
};

/// Whether there is a BEGIN line of either form: "-----BEGIN" or "---- BEGIN".
bool hasPemBegin(std::string_view text);
/// All whole blocks. Those of the second form count only after the last of the first.
std::vector<PemBlock> scanPemBlocks(std::string_view text, LogBase& log);

namespace PemCoder {
/// The first block, for a caller that needs one and wants to be told what is wrong with it.
std::optional<PemBlock> loadPemSb(std::string_view text, LogBase& log);
}  // namespace PemCoder

/// Appends a block on a new line. Every line ends in CRLF, as each of `headerFields` must.
void appendPemBlock(std::string_view label, ByteView der, std::string& out, std::string_view headerFields = {});

/// A "name: value" line of an attribute section, both parts trimmed.
struct PemAttribute {
    std::string_view name;
    std::string_view value;
};

struct PemSection {
    std::string_view text;  ///< without the title
    bool hasEndMarker = false;

    std::vector<PemAttribute> attributes() const;
};

/// Reads the section with which the text begins. It ends at the BEGIN line, or before that at "Key Attributes" or the
/// names of a certificate. Nothing when the first line is not the title or no BEGIN line follows.
std::optional<PemSection> readPemSection(std::string_view text, std::string_view title);

/// "CN=a, O=b" as "CN=a/O=b", for the "subject=/" and "issuer=/" lines.
std::string dnToSlashForm(std::string_view distinguishedName);

}  // namespace vantrel
