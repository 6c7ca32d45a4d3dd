// Jws: signs a payload, and validates the signatures of one that was loaded.
#pragma once

#include "frame/cls_base.h"
#include "jose/jws.h"

namespace vantrel {

class ClsBinData;
class ClsJsonObject;
class ClsPrivateKey;
class ClsPublicKey;
class ClsStringBuilder;

class ClsJws final : public ClsBase {
public:
    using Text = std::string_view;

    Jws jws;

    int get_NumSignatures() const { return static_cast<int>(jws.numSignatures()); }

    bool CreateJws(std::string& out);
    bool CreateJwsSb(ClsStringBuilder& out);
    bool LoadJws(Text text);
    bool LoadJwsSb(ClsStringBuilder& text);
    int Validate(int index);

    bool SetPayload(Text text, Text charset, bool includeBom) {
        return setPayload("SetPayload", text, charset, includeBom);
    }
    bool SetPayloadSb(ClsStringBuilder& text, Text charset, bool includeBom);
    bool SetPayloadBd(ClsBinData& bytes);
    bool GetPayload(Text charset, std::string& out);
    bool GetPayloadSb(Text charset, ClsStringBuilder& out);
    bool GetPayloadBd(ClsBinData& out);

    bool SetProtectedHeader(int index, ClsJsonObject& header);
    bool SetUnprotectedHeader(int index, ClsJsonObject& header);
    Ref<ClsJsonObject> GetProtectedHeader(int index);
    Ref<ClsJsonObject> GetUnprotectedHeader(int index);
    bool SetMacKey(int index, Text key, Text encoding);
    bool SetMacKeyBd(int index, ClsBinData& key);
    bool SetPrivateKey(int index, ClsPrivateKey& key);
    bool SetPublicKey(int index, ClsPublicKey& key);

private:
    bool setPayload(Text method, Text text, Text charset, bool includeBom);
    Ref<ClsJsonObject> getHeader(Text method, int index, JoseHeader Jws::Signature::*which);
};

}  // namespace vantrel
