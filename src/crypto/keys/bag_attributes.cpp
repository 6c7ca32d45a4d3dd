#include "crypto/keys/bag_attributes.h"

#include <algorithm>

#include "asn1/oid.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/utf.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_armour.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

constexpr std::string_view kTitle = "Bag Attributes";
constexpr std::string_view kCspNameLabel = "Microsoft CSP Name";
constexpr std::string_view kLocalKeySetLabel = "Microsoft Local Key set";
constexpr std::string_view kNoValues = "<No Values>";

struct KeyUsage {
    std::string_view oid;
    std::string_view name;
    bool settableByName = true;
};

constexpr KeyUsage kKeyUsages[] = {
    {"1.3.6.1.5.5.7.3.1", "serverAuth", false},  {"1.3.6.1.5.5.7.3.2", "clientAuth"},
    {"1.3.6.1.5.5.7.3.3", "codeSigning"},        {"1.3.6.1.5.5.7.3.4", "emailProtection"},
    {"1.3.6.1.5.5.7.3.5", "ipsecEndSystem"},     {"1.3.6.1.5.5.7.3.6", "ipsecTunnel"},
    {"1.3.6.1.5.5.7.3.7", "ipsecUser"},          {"1.3.6.1.5.5.7.3.8", "timeStamping"},
    {"1.3.6.1.5.5.7.3.9", "OCSPSigning", false}, {"1.3.6.1.4.1.311.10.3.4", "encryptedFileSystem"},
    {"1.3.6.1.5.5.8.2.2", "iKEIntermediate"},
};

struct Attribute {
    std::string oid;  // empty when the attribute is malformed
    std::optional<ByteView> firstValue;
};

Attribute parseAttribute(ByteView der) {
    DerReader in = DerReader(der).sequence();
    Attribute attribute{in.oid(), {}};
    if (DerReader values = in.set(); values.hasMore()) attribute.firstValue = values.element().content;
    return in.ok() ? attribute : Attribute();
}

// Empty for an identifier that is not one.
DataBuffer attributeDer(std::string_view oid, AsnTag type, std::optional<ByteView> value) {
    DerWriter out;
    out.sequence([&] {
        out.oid(oid);
        out.set([&] {
            if (value) out.primitive(type, *value);
        });
    });
    return out.take();
}

DataBuffer textAttributeDer(std::string_view oid, std::string_view text) {
    DataBuffer bmpString;
    appendUtf16Bytes(bmpString, text, std::endian::big);
    return attributeDer(oid, asn::kBmpString, bmpString);
}

std::string textOfBmpString(ByteView content) {
    return std::string(trimmedRight(utf16BytesToUtf8(content, std::endian::big), std::string_view("\0", 1)));
}

DataBuffer fromSpacedHex(std::string_view text) {
    std::string digits(text);
    removeCharOccurances(digits, ' ');
    return fromHex(digits);
}

DataBuffer keyUsageAttribute(std::string_view names) {
    DerWriter oids;
    oids.sequence([&] {
        for (const std::string_view name : splitAndTrim(names, ',')) {
            for (const KeyUsage& usage : kKeyUsages) {
                if (usage.settableByName && equalsIgnoreCase(name, usage.name)) oids.oid(usage.oid);
            }
            if (encodeOid(name)) oids.oid(name);
        }
    });
    return attributeDer(SafeBagAttributes::kEnhancedKeyUsageOid, asn::kOctetString, oids.bytes());
}

bool isFriendlyNameAlias(std::string_view lowerName) {
    return lowerName == "friendlyname" || lowerName == "keycontainername" || lowerName == "keyname";
}

void addOtherFromText(SafeBagAttributes& bag, std::string_view oid, std::string_view text) {
    const bool hasValue = !text.empty() && !equalsIgnoreCase(text, kNoValues);
    const DataBuffer value = fromSpacedHex(text);
    DataBuffer der = attributeDer(oid, asn::kOctetString, hasValue ? std::optional(value.view()) : std::nullopt);
    if (!der.empty()) bag.others.push_back(std::move(der));
}

void readAttributeLine(SafeBagAttributes& bag, const PemAttribute& line, LogBase& log) {
    if (equalsIgnoreCase(line.name, "localKeyID")) {
        bag.localKeyId = fromSpacedHex(line.value);
    } else if (equalsIgnoreCase(line.name, "friendlyName")) {
        bag.friendlyName = line.value;
    } else if (equalsIgnoreCase(line.name, kCspNameLabel)) {
        bag.cspName = line.value;
    } else if (equalsIgnoreCase(line.name, kLocalKeySetLabel)) {
        addOtherFromText(bag, SafeBagAttributes::kLocalKeySetOid, line.value);
    } else if (containsChar(line.name, '.')) {
        addOtherFromText(bag, line.name, line.value);
    } else {
        log.LogError("Unrecognized bag attribute.");
        log.LogData("bagAttrName", line.name);
    }
}

void appendHexLine(std::string& out, std::string_view name, ByteView value) {
    out.append("    ").append(name).append(":");
    appendHexData(out, value, true);
    out += "\r\n";
}

// A line end inside a name from a file could otherwise put a block of its own into the PEM text.
void appendTextLine(std::string& out, std::string_view name, std::string value) {
    std::ranges::replace_if(
        value, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    out.append("    ").append(name).append(": ").append(trimmed(value)).append("\r\n");
}

void appendOtherLine(std::string& out, const Attribute& attribute) {
    const bool isCspName = attribute.oid == SafeBagAttributes::kCspNameOid;
    std::string_view name = attribute.oid;
    if (isCspName) name = kCspNameLabel;
    if (attribute.oid == SafeBagAttributes::kLocalKeySetOid) name = kLocalKeySetLabel;

    if (!attribute.firstValue || attribute.firstValue->empty()) {
        appendTextLine(out, name, std::string(kNoValues));
    } else if (isCspName) {
        appendTextLine(out, name, textOfBmpString(*attribute.firstValue));
    } else {
        appendHexLine(out, name, *attribute.firstValue);
    }
}

}  // namespace

bool SafeBagAttributes::hasAny() const {
    return !friendlyName.empty() || !localKeyId.empty() || !cspName.empty() || !others.empty();
}

std::optional<std::string> SafeBagAttributes::getAttr(std::string_view name) const {
    const std::string lowerName = lowerAscii(name);
    if (isFriendlyNameAlias(lowerName)) return friendlyName;
    if (lowerName == "storageprovider" || lowerName == "msstorageprovider") return cspName;
    if (lowerName == "localkeyid" && !localKeyId.empty()) return encodeDB("decimal", localKeyId);
    return std::nullopt;
}

bool SafeBagAttributes::setAttr(std::string_view name, std::string_view value, std::string_view encoding,
                                LogBase& log) {
    const std::string lowerName = lowerAscii(name);
    if (isFriendlyNameAlias(lowerName)) {
        friendlyName = value;
    } else if (lowerName == "storageprovider") {
        cspName = value;
    } else if (lowerName == "localkeyid") {
        DataBuffer id;
        const bool isBadHex =
            beginsWithIgnoreCase(encoding, "hex") && !isHex(value.substr(value.starts_with("0x") ? 2 : 0));
        if (!value.empty() && (isBadHex || !appendEncoded(id, value, encoding) || id.empty())) {
            return log.fail("Invalid data for the given encoding");
        }
        localKeyId = std::move(id);
    } else if (lowerName == "enhancedkeyusage") {
        std::erase_if(others, [](const DataBuffer& der) { return parseAttribute(der).oid == kEnhancedKeyUsageOid; });
        others.push_back(keyUsageAttribute(value));
    } else {
        return false;
    }
    return true;
}

void SafeBagAttributes::addAttribute(ByteView der) {
    const Attribute attribute = parseAttribute(der);
    const ByteView value = attribute.firstValue.value_or(ByteView());
    if (attribute.oid == kFriendlyNameOid) {
        friendlyName = textOfBmpString(value);
    } else if (attribute.oid == kCspNameOid) {
        cspName = textOfBmpString(value);
    } else if (attribute.oid == kLocalKeyIdOid) {
        localKeyId.assign(value);
    } else if (!attribute.oid.empty() && attribute.oid != kAuthRootSha256HashOid) {
        others.emplace_back(der);
    }
}

void SafeBagAttributes::addSafeBagAttrsToAsn(DerWriter& out) const {
    if (!friendlyName.empty()) out.raw(textAttributeDer(kFriendlyNameOid, friendlyName));
    if (!cspName.empty()) out.raw(textAttributeDer(kCspNameOid, cspName));
    if (!localKeyId.empty()) out.raw(attributeDer(kLocalKeyIdOid, asn::kOctetString, localKeyId));
    for (const DataBuffer& der : others) out.raw(der);
}

bool SafeBagAttributes::setBagAttributes(std::string_view text, LogBase& log) {
    if (text.empty()) return true;
    LogContextExitor context(log, "setBagAttributes");
    const auto section = readPemSection(text, kTitle);
    if (!section) return false;
    if (log.verbose()) log.LogData("bagAttributeLines", section->text);
    for (const PemAttribute& line : section->attributes()) readAttributeLine(*this, line, log);
    return true;
}

void SafeBagAttributes::exportPemBagAttributes(std::string& out, LogBase& log) const {
    LogContextExitor context(log, "exportPemBagAttributes");
    if (localKeyId.empty() && friendlyName.empty() && others.empty()) return;
    out.append(kTitle).append("\r\n");
    if (!localKeyId.empty()) appendHexLine(out, "localKeyID", localKeyId);
    if (!friendlyName.empty()) appendTextLine(out, "friendlyName", friendlyName);
    for (const DataBuffer& der : others) {
        const Attribute attribute = parseAttribute(der);
        if (attribute.oid.empty()) {
            log.LogError("Invalid bag attribute XML.");
        } else {
            appendOtherLine(out, attribute);
        }
    }
}

std::string_view enhancedKeyUsageName(std::string_view oid) {
    const auto* found = std::ranges::find(kKeyUsages, oid, &KeyUsage::oid);
    return found == std::end(kKeyUsages) ? oid : found->name;
}

}  // namespace vantrel
