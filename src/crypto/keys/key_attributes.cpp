/*
 * Converts the attributes of a private key between DER and lines of text, in both directions.
 * Reading finds the titled section, turns each recognised line into a SEQUENCE of an OID and a
 * SET, and stores the whole as one context element [0] in the key. Writing walks that stored
 * element again and prints what it knows. Only key usage is handled either way, so other
 * attributes are lost when a key passes through the text form.
 */
#include "crypto/keys/key_attributes.h"

#include "core/hex.h"
#include "core/string_edit.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_armour.h"

namespace vantrel {
namespace {

constexpr std::string_view kTitle = "Key Attributes";
constexpr std::string_view kKeyUsageName = "X509v3 Key Usage";
constexpr std::string_view kKeyUsageOid = "2.5.29.15";

void addKeyAttribute(const PemAttribute& attribute, DerWriter& out, LogBase& log) {
    if (attribute.name != kKeyUsageName) {
        log.LogError("Unrecognized PEM key attribute");
        log.LogData("keyAttrName", attribute.name);
        return;
    }
    if (attribute.value.size() > 2) return;
    std::string digits(attribute.value);
    // A single digit needs a zero in front before it can be read as a byte: "6" becomes "06".
    prependZeroIfOdd(digits);
    out.sequence([&] {
        out.oid(kKeyUsageOid);
        out.set([&] { out.bitString(fromHex(digits)); });
    });
}

}  // namespace

bool keyAttributesFromText(std::string_view text, _vnKeyBase& key, LogBase& log) {
    LogContextExitor context(log, "setKeyAttributes");
    const auto section = readPemSection(text, kTitle);
    if (!section) return false;
    if (!section->hasEndMarker) log.LogError("No subject=/ or issure=/ found.");
    // A section without lines is a success that leaves the key's present attributes as they were.
    if (section->text.empty()) return true;
    if (log.verbose()) log.LogData("keyAttributeLines", section->text);

    DerWriter out;
    out.context(0, [&] {
        for (const PemAttribute& attribute : section->attributes()) addKeyAttribute(attribute, out, log);
    });
    // Replaces the earlier attributes, even when no line was recognised and the element [0] is
    // empty.
    key.keyAttributes = out.take();
    return true;
}

void keyAttributesToText(const _vnKeyBase& key, std::string& out) {
    DerReader attributes = DerReader(key.keyAttributes).context(0);
    if (attributes.hasMore()) out.append(kTitle).append("\r\n");
    while (attributes.hasMore()) {
        DerReader attribute = attributes.sequence();
        // Reading the OID moves the reader on to the SET, so the order of these two reads matters.
        if (attribute.oid() != kKeyUsageOid) continue;
        const ByteView usage = attribute.set().bitString();
        if (attribute.ok()) out.append("    ").append(kKeyUsageName).append(": ").append(toHex(usage)).append("\r\n");
    }
}

}  // namespace vantrel
