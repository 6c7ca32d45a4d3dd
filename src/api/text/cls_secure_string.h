// SecureString: a password or other secret text that does not stay in memory in the clear.
#pragma once

#include "crypto/hash/hash_id.h"
#include "crypto/secure_holders.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsStringBuilder;

/// The type shows no log, so its methods open no frame.
class ClsSecureString final : public ClsBase {
public:
    bool ReadOnly = false;

    // The secret, in a value that wipes itself.
    XBurnAfterUsing getSecStr() const { return secret_.getSecString(); }
    DataBuffer getSecBytes() const { return secret_.getSecData(); }
    [[nodiscard]] bool appendSecure(std::string_view text, LogBase& log);

    const std::string& get_MaintainHash() const { return hashName_; }
    void put_MaintainHash(std::string_view name);

    std::string Access() const { return getSecStr().getUtf8(); }
    bool Append(std::string_view text);
    bool AppendSb(ClsStringBuilder& sb);
    bool AppendSecure(ClsSecureString& other) { return Append(other.getSecStr()); }
    bool LoadFile(std::string_view path, std::string_view charset);
    bool SecStrEquals(ClsSecureString& other) const { return constantTimeEqual(getSecBytes(), other.getSecBytes()); }
    std::string HashVal(std::string_view encoding) const;
    bool VerifyHash(std::string_view hashValue, std::string_view encoding) const;

private:
    void store(ByteView text);

    vnSecureString secret_;
    std::string hashName_;
    HashId hashId_ = HashId::None;
    DataBuffer hash_;
};

}  // namespace vantrel
