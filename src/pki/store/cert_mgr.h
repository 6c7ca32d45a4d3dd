// The XML certificate vault: certificates, and their private keys under a master password, in one document.
#pragma once

#include <span>
#include <unordered_map>

#include "pki/x509/certificate.h"
#include "xml/xml_handle.h"

namespace vantrel {

class Pkcs12;

/// Holds one certificate for each subject. Nothing is ever removed, and what an earlier document held can still be
/// found after another is loaded. It relies on its owner's lock.
class CertMgr {
public:
    using Text = std::string_view;

    static constexpr Text kDefaultMasterPassword = "vantrel";

    CertMgr();

    /// Keys that were stored under another password stay in the document, but no longer come with their certificates.
    XBurnAfterUsing masterPassword{kDefaultMasterPassword};

    // Adding. A certificate whose subject the document has is left out, but its key is added if that one can use it.

    /// With its private key, if that is loaded.
    [[nodiscard]] bool importCertificate(const Certificate& certificate, LogBase& log);
    /// The password is stored too, encrypted.
    [[nodiscard]] bool importPkcs12(const Pkcs12& pkcs12, Text password, LogBase& log);
    [[nodiscard]] bool importPfxData(ByteView pfx, Text password, LogBase& log);
    [[nodiscard]] bool importPfxFile(Text path, Text password, LogBase& log);
    [[nodiscard]] bool importPem(Text pem, Text password, LogBase& log);
    [[nodiscard]] bool importPemFile(Text path, Text password, LogBase& log);

    // The document

    [[nodiscard]] bool loadXml(Text xml, LogBase& log);
    [[nodiscard]] bool loadXmlFile(Text path, LogBase& log);
    std::string getXml() const;
    [[nodiscard]] bool saveXml(Text path, LogBase& log) const;

    // Finding. Each gives a certificate of the caller's own, with its key, or null.

    size_t getNumCerts() const { return listed_.size(); }
    Ref<Certificate> getCert(size_t index, LogBase& log) const;
    Ref<Certificate> findCertByEmailAddress(Text address, LogBase& log) const;
    /// These two compare exactly.
    Ref<Certificate> findBySubjectPart(Text part, Text value, LogBase& log) const;
    Ref<Certificate> findBySerial(Text serialHex, LogBase& log) const;
    Ref<Certificate> findByThumbprint(Text thumbprintHex, LogBase& log) const;

    /// Gives the finder the certificates that are here now.
    void copyTo(SystemCerts& finder, LogBase& log) const;

private:
    struct Entry {
        Ref<Certificate> fields;
        std::string encryptedKey;  ///< base64; empty without a key
    };

    /// A "cert" element of the present document.
    struct Element {
        TreeNode* node;
        const Entry* entry;
    };

    bool importBundle(const CertList& certificates, std::span<const _vnPublicKey> keys, Text password, LogBase& log);
    bool importOne(TreeNode& parent, const VantrelX509& certificate, const _vnPublicKey* key, LogBase& log);
    bool writeKey(TreeNode& element, const _vnPublicKey& key, LogBase& log) const;
    std::optional<std::string> encrypt(ByteView secret, LogBase& log) const;
    bool takeDocument(XmlHandle document, LogBase& log);
    bool indexSection(Text tag, LogBase& log);
    bool indexElement(TreeNode& element, LogBase& log);
    Ref<Certificate> handOut(const Entry& entry, LogBase& log) const;
    template <class Predicate>
    Ref<Certificate> firstWhere(Predicate matches, LogBase& log) const;

    XmlHandle document_;
    std::unordered_map<std::string, Element> elementOfSubject_;
    std::unordered_map<std::string, Entry> byThumbprint_;
    std::unordered_map<std::string, const Entry*> bySubject_;
    std::unordered_map<std::string, const Entry*> byEmail_;
    std::vector<const Entry*> listed_;  ///< the first of each subject, in order
};

}  // namespace vantrel
