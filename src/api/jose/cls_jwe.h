// Jwe: encrypts content for one or more recipients, and decrypts a JWE that was loaded.
#pragma once

#include "frame/cls_base.h"
#include "jose/jwe.h"

namespace vantrel {

class ClsBinData;
class ClsJsonObject;
class ClsPrivateKey;
class ClsPublicKey;
class ClsStringBuilder;

class ClsJwe final : public ClsBase {
public:
    using Text = std::string_view;

    Jwe jwe;

    int get_NumRecipients() const { return static_cast<int>(jwe.numRecipients()); }

    bool Encrypt(Text content, Text charset, std::string& out) { return encryptText("Encrypt", content, charset, out); }
    bool EncryptBd(ClsBinData& content, ClsStringBuilder& out);
    bool EncryptSb(ClsStringBuilder& content, Text charset, ClsStringBuilder& out);
    bool LoadJwe(Text text);
    bool LoadJweSb(ClsStringBuilder& text);
    bool Decrypt(int index, Text charset, std::string& out) { return decryptText("Decrypt", index, charset, out); }
    bool DecryptBd(int index, ClsBinData& out);
    bool DecryptSb(int index, Text charset, ClsStringBuilder& out);

    bool SetProtectedHeader(ClsJsonObject& header);
    bool SetUnprotectedHeader(ClsJsonObject& header);
    bool SetRecipientHeader(int index, ClsJsonObject& header);
    bool GetProtectedHeader(ClsJsonObject& out) { return copyOut("GetProtectedHeader", jwe.protectedHeader, out); }
    bool GetHeader(ClsJsonObject& out) { return copyOut("GetHeader", jwe.loadedJwe(), out); }
    int FindRecipient(Text name, Text value, bool caseSensitive);
    bool SetAad(Text aad, Text charset);
    bool SetAadBd(ClsBinData& aad);

    bool SetWrappingKey(int index, Text key, Text encoding);
    bool SetPassword(int index, Text password);
    bool SetPublicKey(int index, ClsPublicKey& key);
    bool SetPrivateKey(int index, ClsPrivateKey& key);

private:
    bool encryptText(Text method, Text content, Text charset, std::string& out);
    bool decryptText(Text method, int index, Text charset, std::string& out);
    bool copyOut(Text method, const JoseHeader& json, ClsJsonObject& out);
};

}  // namespace vantrel
