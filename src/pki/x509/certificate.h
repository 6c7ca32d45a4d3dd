// The certificate that the whole library passes around.
#pragma once

#include <vector>

#include "core/xstring.h"
#include "pki/x509/x509.h"

namespace vantrel {

class Certificate;
class SystemCerts;

/// No entry is null. In a chain each certificate is followed by its issuer.
using CertList = std::vector<Ref<Certificate>>;

/// What the device that holds a certificate's key needs to be told.
struct CardSettings {
    XBurnAfterUsing pin;
    bool noDialog = false;
};

/// Where a store says that a certificate's private key lives.
struct KeyContainerInfo {
    std::string storageProvider;
    std::string keyName;
    bool machineKeyset = false;
    bool silent = false;  ///< the provider is to show no dialog
};

/// The fields of VantrelX509 together with what makes them a credential: the private key, or the way to it. It is
/// shared, not copied, so a key that is set on it is seen by every holder. All of it may be used from any thread.
class Certificate final : public RefCountedObject, public VantrelX509 {
public:
    // Creation (certificate_loading.cpp). Each gives null on failure. Where the input holds further certificates,
    // they are added to `sink`, if there is one.

    /// One certificate, or the first of a PKCS#7.
    static Ref<Certificate> certCreateFromDer(ByteView der, SystemCerts* sink, LogBase& log);
    static Ref<Certificate> certCreateFromDer(ByteView der, LogBase& log) {
        return certCreateFromDer(der, nullptr, log);
    }
    /// The first CERTIFICATE block.
    static Ref<Certificate> createFromPemCertificate(std::string_view text, SystemCerts* sink, LogBase& log);
    /// The first certificate whose private key is in the text too, with that key; or else the last.
    static Ref<Certificate> createFromPemMultiple(std::string_view text, SystemCerts* sink, LogBase& log);
    /// PEM or base64.
    static Ref<Certificate> createFromEncodedText(std::string_view text, SystemCerts* sink, LogBase& log);
    /// Any of these forms, recognised by the content.
    static Ref<Certificate> createFromBinary(ByteView data, SystemCerts* sink, LogBase& log);
    static Ref<Certificate> createFromFile(std::string_view path, SystemCerts* sink, LogBase& log);
    /// The same fields in a new object, without key or attributes.
    static Ref<Certificate> createFromX509(const VantrelX509& fields);

    /// The key that signs and decrypts, be its numbers here (isPrivateKey) or in an external key. Null without one.
    std::shared_ptr<const _vnPublicKey> privateKey() const;
    bool hasPrivateKey() const { return privateKey() != nullptr; }
    /// Takes the key without asking whether it is the right one (see isForKey). One that cannot sign empties the slot.
    void setPrivateKey(_vnPublicKey key);
    /// These first empty the slot.
    [[nodiscard]] bool setPrivateKeyFromDer(ByteView der, LogBase& log);
    [[nodiscard]] bool setPrivateKeyPem(std::string_view pem, LogBase& log);
    /// Names a key that stays in its store, token or card.
    [[nodiscard]] bool setExternalKey(std::shared_ptr<ExternalKey> key, LogBase& log);
    /// The traditional form; nothing for an external key.
    std::optional<DataBuffer> getPrivateKeyDer(LogBase& log) const;

    SafeBagAttributes bagAttributes() const;
    void setBagAttributes(SafeBagAttributes attributes);
    CardSettings cardSettings() const;
    void setCardSettings(const CardSettings& settings);
    /// Known once the certificate was met in a store; see pki/store/store_keys.h.
    std::optional<KeyContainerInfo> keyContainer() const;
    void setKeyContainer(KeyContainerInfo container);

private:
    mutable std::mutex lock_;
    std::shared_ptr<const _vnPublicKey> privateKey_;
    SafeBagAttributes bagAttributes_;
    CardSettings cardSettings_;
    std::optional<KeyContainerInfo> keyContainer_;
};

/// The certificates of a PKCS#7 SignedData, such as a .p7b file; nothing when it has no list of them.
std::optional<CertList> certificatesOfPkcs7(ByteView contentInfo, LogBase& log);

}  // namespace vantrel
