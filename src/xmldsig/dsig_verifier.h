// A loaded signed document and the checks of one of its signatures: references, SignedInfo and the signature value.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/keys/public_key.h"
#include "xml/xml_handle.h"
#include "xmldsig/dsig_schema.h"
#include "xmldsig/dsig_transforms.h"
#include "xmldsig/sig_locate.h"

namespace vantrel {

class HttpFetcher;
class JsonObject;
class ProgressMonitor;
class SystemCerts;
class _clsCades;

/// What the caller gave for an external reference: the bytes, or a file to read.
struct DSigRefExternalData {
    DataBuffer data;
    std::string path;
};

class DSigVerifier {
public:
    static constexpr int kMaxKeyedSignatures = 200;
    static constexpr int kMaxExternalReference = 100;

    // Settings
    bool ignoreExternalRefs = false;
    std::string externalRefDirs;
    /// Also check an encapsulated XAdES time stamp.
    bool verifyEncapsulatedTimeStamp = false;
    /// Where certificates that KeyInfo only names are sought.
    SystemCerts* finder = nullptr;

    // Results
    RefFail refFailReason = RefFail::None;

    /// Takes the document; false only when it does not parse.
    [[nodiscard]] bool load(std::string text, LogBase& log);
    const std::string& text() const { return xml_; }
    DSigSchemaFlags& flags() { return flags_; }

    int numSignatures() const { return static_cast<int>(signatures_.size()); }
    int selector() const { return selector_; }
    void setSelector(int index) { selector_ = std::max(0, std::min(index, numSignatures() - 1)); }
    [[nodiscard]] bool selectBySignatureId(std::string_view id, LogBase& log);

    // The selected signature
    TreeNode* signature() const;
    std::string signatureId() const;
    /// The one SignedInfo that stands in the signature; null, with a log line, when there is none or more than one.
    TreeNode* signedInfo(LogBase& log) const;
    int numReferences() const;
    TreeNode* getReference(int index, LogBase& log) const;
    TreeNode* getKeyInfo(LogBase& log) const;
    /// The URI of a Reference; nothing when there is no such Reference.
    std::optional<std::string> referenceUri(int index) const;
    bool isReferenceExternal(int index) const;

    // Keys
    [[nodiscard]] bool setPublicKey(const _vnPublicKey& key, LogBase& log);
    void setHmacKey(DataBuffer key);
    /// The keys of KeyInfo; or, when the caller gave one for this signature and `keyInfoOnly` is clear, that one alone.
    std::vector<_vnPublicKey> candidateKeys(bool keyInfoOnly, LogBase& log);
    /// Adds the base64 of each certificate that KeyInfo holds or names; false when a source could not be read.
    bool certificates(std::vector<std::string>& out, LogBase& log);

    // External data
    DSigRefExternalData* getExtRef(int index, bool create, LogBase& log);

    [[nodiscard]] bool verifyReferenceDigest(int index, LogBase& log);
    [[nodiscard]] bool verifySignature(bool verifyReferenceDigests, LogBase& log);

    // Encapsulated time stamps (dsig_timestamp.cpp)
    bool hasEncapsulatedTimeStamp(LogBase& log);
    /// Replaces `out` by the document with a time stamp over the signature value.
    [[nodiscard]] bool addEncapsulatedTimeStamp(const JsonObject& settings, const _clsCades& cades, std::string& out,
                                                ProgressMonitor& progress, LogBase& log);

private:
    std::vector<std::string> splitDirectories() const;
    bool verifyWithRetry(int index, bool& noData, const std::vector<std::string>& dirs, LogBase& log);
    bool verifyReferenceDigestOnce(int index, bool& noData, const std::vector<std::string>& dirs, LogBase& log);
    bool verifyExternalReference(int index, const DSigReference& reference, bool& noData,
                                 const std::vector<std::string>& dirs, LogBase& log);
    bool verifyInternalReference(const DSigReference& reference, LogBase& log);
    bool compareDigest(ByteView computed, std::string_view stored, LogBase& log);
    bool checkReferences(LogBase& log);
    std::optional<SignatureParts> locateSignature(XmlSigLocate& locator, LogBase& log);
    bool isSelectedSignedInfo(const SignatureParts& parts, LogBase& log);
    bool canonicalSignedInfo(const SignatureParts& parts, std::string& out, LogBase& log);
    bool checkSignatureValue(std::string_view canonical, LogBase& log);
    bool verifyTimeStamp(std::string_view signatureText, LogBase& log);
    bool idIsUnique(std::string_view id, LogBase& log) const;

    std::string xml_;
    XmlHandle doc_;
    std::vector<TreeNode*> signatures_;
    int selector_ = 0;
    DSigSchemaFlags flags_;
    std::map<int, _vnPublicKey> publicKeys_;
    std::map<int, std::map<int, DSigRefExternalData>> extData_;
    DataBuffer hmacKey_;
    DSigLocatedSignature located_;
};

}  // namespace vantrel
