#include "api/text/cls_secure_string.h"

#include "api/text/cls_string_builder.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_files.h"

namespace vantrel {

bool ClsSecureString::appendSecure(std::string_view text, LogBase& log) {
    if (ReadOnly) return log.fail("Cannot append because the secure string is marked as read-only.");
    DataBuffer joined = getSecBytes();
    joined.append(text);
    store(joined);
    return true;
}

void ClsSecureString::put_MaintainHash(std::string_view name) {
    hashName_ = trimmed(name);
    const HashId id = hashName_.empty() ? HashId::None : _vnHash::hashId(hashName_);
    if (std::exchange(hashId_, id) != id) store(getSecBytes());
}

bool ClsSecureString::Append(std::string_view text) {
    LogNull quiet;
    return text.empty() || appendSecure(text, quiet);
}

bool ClsSecureString::AppendSb(ClsStringBuilder& sb) {
    if (!Append(sb.text)) return false;
    sb.SecureClear();
    return true;
}

bool ClsSecureString::LoadFile(std::string_view path, std::string_view charset) {
    LogNull quiet;
    XBurnAfterUsing text;
    if (!loadFileCharset(text.getUtf8Sb_rw(), path, charset, quiet)) return false;
    store(asBytes(text));
    return true;
}

std::string ClsSecureString::HashVal(std::string_view encoding) const {
    return hash_.empty() ? "" : _clsEncode(encoding).encode(hash_);
}

bool ClsSecureString::VerifyHash(std::string_view hashValue, std::string_view encoding) const {
    LogNull quiet;
    DataBuffer given;
    return hashId_ != HashId::None && _clsEncode(encoding).decodeToBinary(hashValue, given, false, quiet) &&
           constantTimeEqual(given, hash_);
}

void ClsSecureString::store(ByteView text) {
    secret_.setSecData(text);
    hash_.clear();
    if (hashId_ != HashId::None) _vnHash::doHash(text, hashId_, hash_);
}

}  // namespace vantrel
