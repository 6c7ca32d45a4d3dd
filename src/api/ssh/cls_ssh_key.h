// SshKey: one SSH user key with its comment and the password of its files. Every public-key login copies the key
// out of it through copyToKey.
#pragma once

#include <string>
#include <string_view>

#include "crypto/keys/public_key.h"
#include "crypto/secure_holders.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsSshKey final : public ClsBase {
public:
    using Text = std::string_view;

    ClsSshKey() = default;
    ~ClsSshKey() override;

    // Properties.
    std::string get_Comment() const { return comment_; }
    void put_Comment(Text comment) { comment_ = comment; }
    XBurnAfterUsing get_Password() const { return password_.getSecString(); }
    void put_Password(Text password) { password_.setSecString(password); }
    bool get_IsPrivateKey() const { return key_.isPrivateKey(); }
    bool get_IsRsaKey() const { return key_.isRsa(); }
    bool get_IsDsaKey() const { return key_.isDsa(); }
    std::string_view get_KeyType() const;

    // Generating and fingerprints.
    bool GenerateRsaKey(int numBits, int exponent);
    bool GenerateDsaKey(int numBits);
    bool GenerateEcdsaKey(Text curveName);
    bool GenerateEd25519Key();
    bool GenFingerprint(std::string& out);

    // Files of text.
    bool LoadText(Text path, std::string& out);
    bool SaveText(Text text, Text path);

    // PuTTY files.
    bool ToPuttyPrivateKey(bool encrypt, std::string& out);
    bool FromPuttyPrivateKey(Text text);

    // OpenSSH, RFC 4716 and XML.
    bool ToOpenSshPublicKey(std::string& out);
    bool FromOpenSshPublicKey(Text text);
    bool ToRfc4716PublicKey(std::string& out);
    bool FromRfc4716PublicKey(Text text);
    bool ToOpenSshPrivateKey(bool encrypt, std::string& out);
    bool FromOpenSshPrivateKey(Text text);
    bool ToXml(std::string& out);
    bool FromXml(Text text);

    /// Replaces the content of `destination` with a copy of the key, under the object's lock.
    bool copyToKey(_vnPublicKey& destination, LogBase& log) const;
    /// Wipes the comment and drops the key.
    void clearKey();

private:
    bool fromPuttyText(Text text, LogBase& log);
    bool fromOpenSshPrivateKey(Text text, LogBase& log);
    bool toTraditionalPem(bool encrypt, std::string& out, LogBase& log);

    _vnPublicKey key_;
    vnSecureString password_;
    std::string comment_;
};

}  // namespace vantrel
