// Distinguished names. A name travels as the DER of its Name, exactly as it was read; text is only made from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asn1/asn_header.h"
#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

namespace dnOid {
inline constexpr std::string_view kCommonName = "2.5.4.3";
inline constexpr std::string_view kSurname = "2.5.4.4";
inline constexpr std::string_view kSerialNumber = "2.5.4.5";
inline constexpr std::string_view kCountry = "2.5.4.6";
inline constexpr std::string_view kLocality = "2.5.4.7";
inline constexpr std::string_view kState = "2.5.4.8";
inline constexpr std::string_view kStreet = "2.5.4.9";
inline constexpr std::string_view kOrganization = "2.5.4.10";
inline constexpr std::string_view kOrganizationalUnit = "2.5.4.11";
inline constexpr std::string_view kTitle = "2.5.4.12";
inline constexpr std::string_view kEmailAddress = "1.2.840.113549.1.9.1";
inline constexpr std::string_view kDomainComponent = "0.9.2342.19200300.100.1.25";
}  // namespace dnOid

/// How the attributes that RFC 2253 has no name for are written.
enum class DnOidForm {
    Names = 0,       ///< "E=a@b"
    Numeric = 1,     ///< "1.2.840.113549.1.9.1=#1603614062"
    Prefixed = 2,    ///< "OID.1.2.840.113549.1.9.1=#1603614062"
    ShortTitle = 3,  ///< as Names, with "T" for the title
};

struct DnFormat {
    bool withTags = true;
    bool reverse = false;
    DnOidForm oidForm = DnOidForm::Names;
};

/// "C=US, O=Org, CN=Name": the first attribute of each RDN, quoted if it holds a comma. The options DN_Lowercase and
/// DN_NoSpaceAfterComma of the log apply.
std::string dnToText(ByteView name, DnFormat format, LogBase& log);
/// The values alone, whatever the options: the key by which finders and the trusted roots know a name.
std::string dnToTagFreeText(ByteView name);
/// Appends JSON members without braces, the last RDN first.
void appendDnJson(ByteView name, std::string& out, LogBase& log);
/// The value of the first attribute of that type.
std::optional<std::string> dnValueByOid(ByteView name, std::string_view oid);
/// The values of all of them.
std::vector<std::string> dnValuesByOid(ByteView name, std::string_view oid);
/// The OID for a label of dnToText, such as "CN" or "OID.2.5.4.65". Any other text is given back.
std::string_view dnOidOfLabel(std::string_view label);

/// A name that can be edited, and the helpers for names that are text.
class DistinguishedName {
public:
    DistinguishedName();

    /// A failure leaves the name empty.
    [[nodiscard]] bool loadDer(ByteView der, LogBase& log);
    ByteView der() const { return der_; }
    std::string toDnString(LogBase& log) const;

    std::optional<std::string> getValueByOid(std::string_view oid) const { return dnValueByOid(der_, oid); }
    /// Replaces the first value of that type, or adds a last RDN. A blank value removes the RDN.
    [[nodiscard]] bool setValueByOid(std::string_view oid, AsnTag stringType, std::string_view value, LogBase& log);
    void removeByOid(std::string_view oid);

    /// Parts with an unknown attribute name are logged and left out.
    static DataBuffer dnStringToDer(std::string_view text, LogBase& log);
    /// The value of the first part with exactly that name, without its quotes.
    static std::optional<std::string> getDnPart(std::string_view text, std::string_view name);
    static std::string stripDnTags(std::string_view text);
    /// CN, O, OU, L, ST and C, in that order and without spaces.
    static std::string dnToShortDnText(std::string_view text);

private:
    DataBuffer der_;
};

}  // namespace vantrel
