// Searching a token's objects and reading their attributes, within the bounds that a module's answers must keep.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "pki/card/pkcs11_abi.h"

namespace vantrel {

class LogBase;
class Pkcs11Session;

/// The largest modulus read from a token.
inline constexpr size_t kMaxModulusSize = 2048;

/// A search template of three attributes: an object class, one more attribute, and "on the token".
class SearchTemplate {
public:
    SearchTemplate(ck::Ulong objectClass, ck::AttributeType second, ck::Ulong secondValue)
        : class_(objectClass), second_(secondValue) {
        attributes_[0] = {ck::kClass, &class_, sizeof class_};
        attributes_[1] = {second, &second_, sizeof second_};
        attributes_[2] = {ck::kToken, &onToken_, sizeof onToken_};
    }
    SearchTemplate(const SearchTemplate&) = delete;

    ck::Attribute* data() { return attributes_; }
    static constexpr ck::Ulong size() { return 3; }

private:
    ck::Ulong class_;
    ck::Ulong second_;
    ck::Bool onToken_ = ck::kTrue;
    ck::Attribute attributes_[3]{};
};

// These need the session's lock.

/// One C_FindObjects of up to 512 handles. The search is ended on every path, so that the session stays usable.
std::optional<std::vector<ck::ObjectHandle>> findObjects(Pkcs11Session& session, SearchTemplate& wanted,
                                                         std::string_view finalFailure, LogBase& log);

/// Absent is CKR_ATTRIBUTE_TYPE_INVALID; Unsized, that the length could not be had.
enum class Read { Value, Absent, Unsized, Failed };

/// The attribute's value, asking for its length first. A length above maxSize is refused.
Read readAttribute(Pkcs11Session& session, ck::ObjectHandle object, ck::AttributeType type, ck::Ulong maxSize,
                   DataBuffer& value, std::string_view failure, LogBase& log);

/// Whether a token's modulus, which may carry the leading zero of an INTEGER, is the certificate's.
bool sameModulus(ByteView keyModulus, ByteView certModulus);

/// The first RSA private key of the token with that modulus; 0 when there is none.
ck::ObjectHandle findRsaKeyByModulus(Pkcs11Session& session, ByteView modulus, LogBase& log);

}  // namespace vantrel
