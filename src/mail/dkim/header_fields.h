// Header fields found and copied inside raw MIME text, tag=value lists, and the body after the header block. These
// work on the bytes exactly as sent or received, never on a parsed tree, and log nothing.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

/// The text that the scanners see: the bytes up to the first NUL.
std::string_view scannedText(ByteView bytes);
/// The header block: the text before the first CR LF CR LF, else before the first LF LF, else all of it.
std::string_view headerBlockOf(std::string_view text);

/// The first field of that name anywhere in the text (the body too); appends its raw value.
bool findHeaderFieldValue(std::string_view text, std::string_view name, std::string& out);
/// Appends the raw value of the field that starts at `text`: past the colon and one SP, up to and including the
/// first LF that does not continue the field.
void copyRawHeaderFieldValue(std::string_view text, std::string& out);
/// The index-th field of that name in the header block, counted from the top from 0.
bool getNthHeaderFieldValue(int index, std::string_view text, std::string_view name, std::string& out);
int countHeaderFields(std::string_view text, std::string_view name);
/// Appends the whole field exactly as written, folding and final line break included: the top-most one, or the
/// bottom-most.
bool getRawHeaderField(bool firstOnly, std::string_view text, std::string_view name, std::string& out);
/// Every field of that name above the first CR LF CR LF, exactly as written, from the top down.
std::vector<std::string_view> rawHeaderFields(std::string_view text, std::string_view name);
/// The fields of the named kinds above the first CR LF CR LF, found in one pass, so that a long list of names costs
/// one look-up per name. `of(name)` equals rawHeaderFields(text, name) for each name given.
class HeaderFieldIndex {
public:
    HeaderFieldIndex(std::string_view text, const std::vector<std::string>& names);
    const std::vector<std::string_view>& of(std::string_view name) const;

private:
    std::unordered_map<std::string, std::vector<std::string_view>> fields_;
};
/// Replaces `out` with the names of all header fields in message order, joined by ':'.
bool getHeaderFieldNames(std::string_view text, std::string& out);
/// Appends the value of the named tag of a list such as "v=1; a=rsa-sha256", blanks and line breaks after it
/// included.
bool getTagValue(std::string_view tags, std::string_view tag, std::string& out);
/// The same value without the blanks and line breaks around it.
bool getTrimmedTagValue(std::string_view tags, std::string_view tag, std::string& out);
/// Appends the bytes after the first CR LF CR LF; false when there is no separator or nothing follows it.
bool getBodyAfterHeader(ByteView bytes, DataBuffer& out);

}  // namespace vantrel
