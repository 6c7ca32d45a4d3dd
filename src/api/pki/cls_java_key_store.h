// JavaKeyStore: a JKS or JCEKS file in memory.
#pragma once

#include "frame/cls_base.h"
#include "pki/pkcs/jks_store.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsCertChain;
class ClsJsonObject;
class ClsPem;
class ClsPfx;
class ClsPrivateKey;
class ClsStringBuilder;

class ClsJavaKeyStore final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    // For other classes

    JksStore store;

    /// Each certificate that has a private key. The alias is for the first; the others get their default.
    [[nodiscard]] bool addPfx(const ClsPfx& pfx, Text alias, Text password, LogBase& log);
    /// The private keys in the same way or, if there are none, the certificates as trusted ones.
    [[nodiscard]] bool addClsPem(const ClsPem& pem, Text alias, Text password, LogBase& log);

    // Python

    int get_NumPrivateKeys() const { return static_cast<int>(store.privateKeys.size()); }
    int get_NumSecretKeys() const { return static_cast<int>(store.secretKeys.size()); }
    int get_NumTrustedCerts() const { return static_cast<int>(store.trustedCerts.size()); }
    bool get_RequireCompleteChain() const { return store.RequireCompleteChain; }
    void put_RequireCompleteChain(bool on) { store.RequireCompleteChain = on; }
    bool get_VerifyKeyedDigest() const { return store.VerifyKeyedDigest; }
    void put_VerifyKeyedDigest(bool on) { store.VerifyKeyedDigest = on; }

    // Loading and writing (cls_java_key_store_io.cpp)

    bool LoadBd(Text password, ClsBinData& data);
    bool LoadBinary(Text password, ByteView data);
    bool LoadEncoded(Text password, Text encodedData, Text encoding);
    bool LoadFile(Text password, Text path);
    bool LoadJwkSet(Text password, ClsJsonObject& set);
    bool ToBinary(Text password, DataBuffer& out);
    bool ToEncodedString(Text password, Text encoding, std::string& out);
    bool ToFile(Text password, Text path);
    bool ToJwkSet(Text password, ClsStringBuilder& out);
    Ref<ClsPem> ToPem(Text password);
    Ref<ClsPfx> ToPfx(Text password);

    // Entries (cls_java_key_store.cpp)

    bool AddPfx(ClsPfx& pfx, Text alias, Text password);
    bool AddPrivateKey(ClsCert& cert, Text alias, Text password);
    bool AddSecretKey(Text encodedKey, Text encoding, Text algorithm, Text alias, Text password);
    bool AddTrustedCert(ClsCert& cert, Text alias);
    bool ChangePassword(int index, Text oldPassword, Text newPassword);
    bool RemoveEntry(int entryType, int index);
    bool SetAlias(int entryType, int index, Text alias);

    Ref<ClsCertChain> FindCertChain(Text alias, bool caseSensitive);
    Ref<ClsPrivateKey> FindPrivateKey(Text password, Text alias, bool caseSensitive);
    Ref<ClsCert> FindTrustedCert(Text alias, bool caseSensitive);
    Ref<ClsCertChain> GetCertChain(int index);
    Ref<ClsPrivateKey> GetPrivateKey(Text password, int index);
    bool GetPrivateKeyAlias(int index, std::string& out);
    bool GetSecretKey(Text password, int index, Text encoding, std::string& out);
    bool GetSecretKeyAlias(int index, std::string& out);
    Ref<ClsCert> GetTrustedCert(int index);
    bool GetTrustedCertAlias(int index, std::string& out);

private:
    bool load(Text method, Text password, ByteView data);
    bool addJksPrivateKey(ClsCert& cert, Text alias, Text password, LogBase& log);
    Ref<ClsCert> certOf(const JksTrustedCert* entry);
    JksEntry* entryOfType(int entryType, int index);
};

}  // namespace vantrel
