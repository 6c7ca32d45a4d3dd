// The canonical forms of header fields and bodies on which DKIM signatures rest (RFC 6376 3.4), and the two hashes
// computed over them: the body hash of bh= and the digest of the signed header block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash/hash_id.h"

namespace vantrel {

class LogBase;

/// Removes the line breaks of folded lines: CR LF SP becomes SP.
void unfoldHeaderText(std::string& field);
/// Rewrites one whole field in the relaxed form, ending with CRLF.
bool relaxHeaderField(std::string& field);
/// Appends the relaxed form of a body that ends with a line break. NUL bytes are kept like any other byte.
bool relaxBody(std::string_view body, std::string& out);
/// The number of bytes to drop so that the data ends with one CRLF, not with empty lines.
size_t countTrailingEmptyLines(std::string_view data);

/// The canonical body, handed on in chunks as it is made.
using BodyChunks = std::function<void(std::string_view)>;
/// `body` is the text after the header block and always ends with a line break. The chunks joined are the simple
/// or relaxed canonical body.
void canonicalBody(std::string_view body, bool relaxed, const BodyChunks& chunk);

/// A field list in the h= form ("from:to:subject"): blanks removed, split at ':', each name trimmed.
std::vector<std::string> splitHeaderList(std::string_view list);

/// The digest of the canonical body, or of its first `limit` bytes when `limit` is non-zero and smaller.
struct BodyHash {
    std::string base64;
    uint64_t canonicalLength = 0;
};
/// `message` holds the header block, the separator and the body. False when the separator is missing.
bool computeBodyHash(std::string_view message, bool relaxed, HashId hash, uint64_t limit, BodyHash& out, LogBase& log);

/// Appends the listed fields of the header block in list order, each in the simple or relaxed form. A name listed
/// again takes the next field of that name upward from the bottom, and nothing once they run out.
void appendSignedFields(std::string_view message, std::string_view headerList, bool relaxed, std::string& block,
                        LogBase& log);
/// The digest of the signed fields followed by `dkimField`, the DKIM-Signature field ending with an empty "b=".
bool computeDkimMessageHash(std::string_view message, bool relaxed, HashId hash, std::string_view headerList,
                            std::string_view dkimField, DigestValue& digest, LogBase& log);

}  // namespace vantrel
