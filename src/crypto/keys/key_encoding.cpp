/*
 * Holds the steps that key readers and writers share: taking DER structures apart and building
 * them, and moving big numbers in and out of XML and JSON. On the DER side, a reader splits a
 * SEQUENCE into elements once and then picks integers, OIDs or bit strings from that list. On the
 * text side, numbers travel as Base64, and the decoded bytes go through buffers from secretBuffer,
 * while intermediate strings are cleared after use. Failures show as empty results or false.
 */
#include "crypto/keys/key_encoding.h"

#include "core/base64.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "json/json_object.h"
#include "xml/tree_node.h"

namespace vantrel {

DerElements sequenceElements(ByteView der) {
    DerReader in = DerReader(der).sequence();
    DerElements elements;
    while (in.hasMore()) elements.push_back(in.element());
    // One malformed element discards the whole list, so callers don't mistake a damaged structure
    // for a shorter one.
    return in.ok() ? elements : DerElements();
}

std::string oidOf(const DerElement& element) {
    return DerReader(element.raw).oid();
}

ByteView bitStringOf(const DerElement& element) {
    return DerReader(element.raw).bitString();
}

// The count is checked before anything is written: three targets from element 1 on need at least
// four elements. A wrong element further on still fails the call, and the targets before it have
// been overwritten by then.
bool readIntegers(const DerElements& elements, size_t first, std::initializer_list<mp_int*> targets) {
    if (elements.size() < first + targets.size()) return false;
    for (mp_int* target : targets) {
        const DerElement& element = elements[first++];
        if (element.tag != asn::kInteger || element.content.empty()) return false;
        *target = mp_int::fromBytes(element.content);
    }
    return true;
}

DataBuffer integerSequence(std::initializer_list<mp_int> values) {
    DerWriter out;
    out.sequence([&] {
        for (const mp_int& value : values) out.unsignedInteger(value.toBytes());
    });
    return out.take();
}

DataBuffer privateKeyInfo(std::string_view oid, ByteView parameters, ByteView key, ByteView attributes) {
    DerWriter out;
    out.sequence([&] {
        out.integer(0);
        out.algorithm(oid, parameters);
        out.octetString(key);
        out.raw(attributes);
    });
    return out.take();
}

DataBuffer subjectPublicKeyInfo(std::string_view oid, ByteView parameters, ByteView key) {
    DerWriter out;
    out.sequence([&] {
        out.algorithm(oid, parameters);
        out.bitString(key);
    });
    return out.take();
}

DataBuffer textFormBytes(const mp_int& value, size_t width) {
    // One byte more than the whole bytes of the bit count leaves room for a clear top bit. A
    // 1024-bit number gets 1024 / 8 + 1 = 129 bytes, and the next line cuts the zero to leave 128.
    // The number 65537 has 17 bits and gets 3 bytes, an odd length that stays because its first
    // byte is 1.
    DataBuffer bytes = value.toBytes(std::max(value.bitCount() / 8 + 1, width));
    if (bytes.size() > 2 && bytes.size() % 2 == 1 && bytes[0] == 0) bytes.removeHead(1);
    return bytes;
}

void appendXmlNumber(std::string& out, std::string_view tag, ByteView bytes) {
    out.append("<").append(tag).append(">");
    encodeBase64(bytes, out);
    out.append("</").append(tag).append(">");
}

bool xmlBase64ToMpInt(const TreeNode& parent, std::string_view name, mp_int& value, LogBase& log) {
    const std::string tag = "*:" + std::string(name);
    const TreeNode* const child = parent.getChildWithTag(tag);
    if (!child) {
        log.LogError("Transfer child content failed.");
        log.LogData("tag", tag);
        return false;
    }
    std::string text = child->getRawContent();
    // These stand for line ends inside the text. Left in, their letters and digits would be taken
    // for Base64 characters.
    for (const std::string_view carriageReturn : {"&#13;", "&#xD;"}) replaceAllOccurances(text, carriageReturn, "");
    const DataBuffer bytes = decodeSecretBase64(text);
    secureClear(text);
    value = mp_int::fromBytes(bytes);
    // The value is assigned in either case, so after a failure it no longer holds what it had
    // before.
    return !bytes.empty();
}

JwkWriter::JwkWriter() : out_(secretBuffer()) {}

void JwkWriter::beginMember(std::string_view name) {
    // An empty buffer marks the first member, which brings the opening brace with it. At least one
    // member must therefore be written before finish adds the closing one.
    out_.append(out_.empty() ? "{\"" : ",\"");
    out_.append(name);
    out_.append("\":");
}

JwkWriter& JwkWriter::text(std::string_view name, std::string_view value) {
    beginMember(name);
    out_.appendChar('"');
    out_.append(value);
    out_.appendChar('"');
    return *this;
}

JwkWriter& JwkWriter::bytes(std::string_view name, ByteView value) {
    // The temporary buffer lives until text returns, so the view into it stays valid while it is
    // copied.
    return text(name, takeSecret(toBase64Url(value)).text());
}

JwkWriter& JwkWriter::number(std::string_view name, int value) {
    beginMember(name);
    out_.append(std::to_string(value));
    return *this;
}

std::string JwkWriter::finish() {
    out_.appendChar('}');
    return std::string(out_.text());
}

DataBuffer jsonBase64UrlBytes(const JsonObject& jwk, std::string_view name) {
    DataBuffer bytes = secretBuffer();
    // A missing member and one that decodes to nothing both give an empty buffer, which
    // jsonBase64UrlToMpInt reports as failure.
    if (auto text = jwk.stringOfPath(name)) appendBase64UrlDecoded(takeSecret(std::move(*text)).text(), bytes);
    return bytes;
}

bool jsonBase64UrlToMpInt(const JsonObject& jwk, std::string_view name, mp_int& value) {
    const DataBuffer bytes = jsonBase64UrlBytes(jwk, name);
    value = mp_int::fromBytes(bytes);
    return !bytes.empty();
}

DataBuffer decodeSecretBase64(std::string_view text) {
    DataBuffer bytes = secretBuffer();
    appendBase64Decoded(text, bytes);
    return bytes;
}

DataBuffer takeSecret(std::string&& text) {
    DataBuffer bytes = secretBuffer(asBytes(text));
    // The copy must be made first, since this destroys the caller's string.
    secureClear(text);
    return bytes;
}

}  // namespace vantrel
