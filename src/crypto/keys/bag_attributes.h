#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel {

class DerWriter;
class LogBase;

/// The PKCS#12 attributes that a key or a certificate carries from one file to the next. A plain value.
struct SafeBagAttributes {
    static constexpr std::string_view kFriendlyNameOid = "1.2.840.113549.1.9.20";
    static constexpr std::string_view kLocalKeyIdOid = "1.2.840.113549.1.9.21";
    static constexpr std::string_view kCspNameOid = "1.3.6.1.4.1.311.17.1";
    static constexpr std::string_view kLocalKeySetOid = "1.3.6.1.4.1.311.17.2";
    static constexpr std::string_view kEnhancedKeyUsageOid = "1.3.6.1.4.1.311.17.3.9";
    static constexpr std::string_view kAuthRootSha256HashOid = "1.3.6.1.4.1.311.17.3.98";

    std::string friendlyName;
    DataBuffer localKeyId;
    std::string cspName;             ///< the name of a Windows provider
    std::vector<DataBuffer> others;  ///< each the DER of a whole attribute

    bool hasAny() const;

    /// By the names that users know, such as "friendlyName", "storageProvider" and "localKeyId". The encoding is that
    /// of a key ID.
    std::optional<std::string> getAttr(std::string_view name) const;
    [[nodiscard]] bool setAttr(std::string_view name, std::string_view value, std::string_view encoding, LogBase& log);

    /// Takes one attribute of a bag.
    void addAttribute(ByteView der);
    /// Writes the attributes into the SET that the caller has begun.
    void addSafeBagAttrsToAsn(DerWriter& out) const;

    /// Reads the "Bag Attributes" section before a PEM block. An empty text changes nothing.
    bool setBagAttributes(std::string_view text, LogBase& log);
    /// Appends that section, if there is anything to say.
    void exportPemBagAttributes(std::string& out, LogBase& log) const;
};

/// "serverAuth" and the like; the OID itself when it has no name.
std::string_view enhancedKeyUsageName(std::string_view oid);

}  // namespace vantrel
