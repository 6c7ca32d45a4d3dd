// What the readers and writers of the four kinds of key share.
#pragma once

#include <initializer_list>
#include <vector>

#include "asn1/der_reader.h"
#include "asn1/der_writer.h"
#include "core/log_base.h"
#include "core/secret_buffer.h"
#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

class JsonObject;
class TreeNode;

inline constexpr std::string_view kNotPrivateKey = "Not a private key.";

// DER

using DerElements = std::vector<DerElement>;

/// The elements of the SEQUENCE with which the bytes begin; none for anything else. Key structures are told apart by
/// the number and the types of their elements.
DerElements sequenceElements(ByteView der);
/// The dotted text; empty for an element that is no object identifier.
std::string oidOf(const DerElement& element);
/// Without the count of unused bits; empty for an element that is no BIT STRING.
ByteView bitStringOf(const DerElement& element);

/// Reads as many INTEGERs, from element `first` on, as there are targets.
[[nodiscard]] bool readIntegers(const DerElements& elements, size_t first, std::initializer_list<mp_int*> targets);
/// SEQUENCE OF INTEGER
DataBuffer integerSequence(std::initializer_list<mp_int> values);

/// `parameters` and `attributes` are whole elements, or empty for none.
DataBuffer privateKeyInfo(std::string_view oid, ByteView parameters, ByteView key, ByteView attributes = {});
DataBuffer subjectPublicKeyInfo(std::string_view oid, ByteView parameters, ByteView key);

// XML and JWK

/// The content of the INTEGER, padded to `width`, less a leading zero that makes its length odd.
DataBuffer textFormBytes(const mp_int& value, size_t width = 0);

/// Appends <tag>base64</tag>.
void appendXmlNumber(std::string& out, std::string_view tag, ByteView bytes);
/// Reads the child of that name, whatever its namespace prefix.
[[nodiscard]] bool xmlBase64ToMpInt(const TreeNode& parent, std::string_view name, mp_int& value, LogBase& log);

/// Writes a JSON object on one line. Names and texts must need no escaping.
class JwkWriter {
public:
    JwkWriter();

    JwkWriter& text(std::string_view name, std::string_view value);
    JwkWriter& bytes(std::string_view name, ByteView value);
    JwkWriter& number(std::string_view name, int value);
    std::string finish();

private:
    void beginMember(std::string_view name);

    DataBuffer out_;
};

/// Empty when the member is missing.
DataBuffer jsonBase64UrlBytes(const JsonObject& jwk, std::string_view name);
[[nodiscard]] bool jsonBase64UrlToMpInt(const JsonObject& jwk, std::string_view name, mp_int& value);

// Secrets

/// These give a buffer that is wiped when freed.
DataBuffer decodeSecretBase64(std::string_view text);
DataBuffer takeSecret(std::string&& text);  ///< also wipes the text

}  // namespace vantrel
