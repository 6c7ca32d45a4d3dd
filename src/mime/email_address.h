// E-mail addresses with their display names: a forgiving parser, and the writer of address fields.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;
class TreeNode;

/// How display names are written.
struct AddressStyle {
    int codePage = 0;  ///< of encoded words; 0 means UTF-8
    bool allowQuote = true;
    bool allowEncode = true;
    bool useQ = false;  ///< Q words instead of B words
};

struct _vnEmailAddress {
    std::string name;  ///< without quotes; encoded words stay as they are
    std::string address;

    /// Appends every address found and skips what it cannot read. False only when `depth` is above 32.
    static bool parseEmailAddressList(std::string_view text, std::vector<_vnEmailAddress>& list, LogBase& log,
                                      int depth = 0);
    /// Becomes the first address of the text, whose display name may hold unquoted commas and the like.
    bool loadSingleEmailAddr(std::string_view text, LogBase& log, int depth = 0);

    /// Appends the list as a folded field value.
    static void emitAsMimeField(std::span<const _vnEmailAddress> list, const AddressStyle& style, std::string& out,
                                LogBase& log);
    void emitSingleAsMimeField(const AddressStyle& style, std::string& out, LogBase& log) const;

    /// In the name and in the address; true when anything was replaced.
    bool replaceInAddress(std::string_view key, std::string_view value);
    void clearAddress() { *this = {}; }
    /// Appends the bare addresses.
    static void appendAddressesAsText(std::span<const _vnEmailAddress> list, std::vector<std::string>& out);
    /// Adds an "address" element that holds "addr" and "name".
    void addToXml(TreeNode& parent) const;
    /// A text without '@' is taken to be a domain already.
    static bool getDomainOfAddress(std::string_view text, std::string& domain, LogBase& log);
};

/// A quoted string (RFC 5322, section 3.2.4) that no character of the text can end, and that holds no line break.
std::string quotedString(std::string_view text);
/// Appends a name as an encoded word, none of whose characters has a meaning in an address list (RFC 2047, section 5).
void encodeDisplayName(std::string_view name, int codePage, bool useQ, std::string& out);

}  // namespace vantrel
