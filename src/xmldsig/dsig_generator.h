// Creates XML signatures (enveloped, enveloping and detached, with XAdES properties) over a document's text, which
// it keeps byte for byte outside the inserted Signature element.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "crypto/keys/public_key.h"
#include "pki/x509/certificate.h"
#include "xml/xml_sax.h"
#include "xmldsig/dsig_schema.h"

namespace vantrel {

class HttpFetcher;
class ProgressMonitor;
class SystemCerts;
class TreeNode;
class _clsCades;

/// One Reference to be signed.
struct _xmlSigReference {
    enum class External { None = 0, File = 1, Text = 2, Binary = 3, Xml = 4 };

    External externalKind = External::None;
    std::string localFilePath;
    DataBuffer externalBytes;
    std::string externalText;
    std::string externalUri;
    std::string charset;
    bool includeBom = false;
    bool isObjectRef = false;
    bool isKeyInfoRef = false;
    bool isEbics = false;
    std::string IdAttr;
    /// Without '#'; empty for the whole document.
    std::string sameDocId;
    bool omitUri = false;
    std::string digestMethod;
    std::string canonMethod;
    std::string prefixList;

    // Chosen for each signing from Behaviors.
    bool needEnvelopedTransform = false;
    bool useEbXmlTransform = false;
    bool useSubtractFilterTransform = false;
    bool useUblSignaturesTransform = false;
    bool useSignatureXPathTransform = false;
    bool useNotAncestorSelfTransform = false;

    /// Given by the caller; else written for each signing.
    std::string transformsXml;
    bool transformsGiven = false;
    std::string refType;

    // Where the scan found the element, and its digest.
    int found = 0;
    size_t startOffset = 0;
    size_t fragmentLength = 0;
    int startDepth = 0;
    std::string digestValue;

    bool isExternal() const { return externalKind != External::None; }
    /// Neither external nor an Object or KeyInfo reference.
    bool isSameDocument() const { return !isExternal() && !isObjectRef && !isKeyInfoRef; }
    void resetForSigning();
};

struct _xmlSigObject {
    std::string id;
    std::string mimeType;
    std::string encoding;
    std::string content;
};

/// What the signer is given for one signing beside its settings.
struct DSigSigningContext {
    /// Where issuers are sought; may be null.
    SystemCerts* finder = nullptr;
    /// For CRLs and OCSP; may be null.
    HttpFetcher* http = nullptr;
    /// For the time stamp.
    const _clsCades* cades = nullptr;
    ProgressMonitor* progress = nullptr;
};

class DSigGenerator final : public _vnXmlSax {
public:
    // Settings
    std::string SigLocation;
    int SigLocationMod = 0;
    std::string SigNamespacePrefix = "ds";
    std::string SigNamespaceUri = "http://www.w3.org/2000/09/xmldsig#";
    std::string IncNamespacePrefix = "ec";
    std::string IncNamespaceUri = "http://www.w3.org/2001/10/xml-exc-c14n#";
    std::string SigningAlg = "PKCS1-v1_5";
    std::string SignedInfoCanonAlg = "EXCL_C14N";
    std::string SignedInfoPrefixList;
    std::string SignedInfoDigestMethod = "sha256";
    std::string SignedInfoId;
    std::string KeyInfoType = "KeyValue";
    std::string X509Type = "Certificate";
    std::string CustomKeyInfoXml;
    std::string KeyInfoKeyName;
    std::string KeyInfoId;
    std::string SigId;
    std::string SigValueId;
    std::string Behaviors;

    std::vector<_xmlSigReference> references;
    std::vector<_xmlSigObject> objects;
    /// Further declarations of the Signature element: prefix and URI.
    std::vector<std::pair<std::string, std::string>> namespaces;
    std::string tsaJson;

    /// The key that signs; it may hold its private half or reach it through its store.
    std::optional<_vnPublicKey> privateKey;
    Ref<Certificate> certificate;
    /// The certificate's key when it may not leave its store, token or card: it signs the hash where it is.
    std::optional<_vnPublicKey> providerKey;
    DataBuffer hmacKey;

    /// Both switches stay once a document has set them.
    bool repositoryCompact = false;
    bool issuerSerialFirst = false;

    void setKeyInfoId(std::string_view id);
    void addSignatureNamespace(std::string_view prefix, std::string_view uri, LogBase& log);
    /// Whether a reference with that URI was found.
    bool setRefIdAttr(std::string_view uri, std::string_view id);
    void addObject(std::string_view id, std::string_view content, std::string_view mimeType, std::string_view encoding,
                   bool asGiven, LogBase& log);

    /// The signed document, or with `signedInfoOnly` the canonical SignedInfo.
    [[nodiscard]] bool createXmlDSigCore(std::string_view document, bool signedInfoOnly, DSigSigningContext& context,
                                         std::string& out, LogBase& log);

    /// The SignatureMethod that the key held asks for.
    std::string getSignatureMethodUri() const;

private:
    // Per-signing switches
    bool attributeOrder_ = false;
    bool keyValueAfterX509_ = false;
    bool ebics_ = false;
    bool certificateOrder_ = false;
    bool localSigningTime_ = false;
    bool envelopedFirst_ = false;
    bool hexSerial_ = false;
    bool hexSerialUpper_ = false;
    bool needsSignatureTimeStamp_ = false;
    bool indentSignature_ = false;
    bool useCrlf_ = false;
    bool compactOutput_ = false;
    bool sigNsAlreadyDeclared_ = false;
    DSigSchemaFlags flags_;

    // Scan state
    std::string elementPath_;
    int depth_ = 0;
    int saxPass_ = 1;
    bool locationFound_ = false;
    size_t sigInsertOffset_ = 0;
    bool locationIsEmptyElement_ = false;
    bool wholeDocumentPending_ = false;
    int toFind_ = 0, found_ = 0, closed_ = 0;
    size_t startTagLength_ = 0;
    size_t signedInfoLength_ = 0;
    std::string_view scanText_;

    // Scan (dsig_gen_references.cpp)
    bool startElement(size_t start, const XmlElementTag& tag, LogBase& log) override;
    bool endElement(size_t start, size_t last, LogBase& log) override;
    bool emptyElementEnd(size_t start, size_t last, LogBase& log) override;
    void endOfElement(size_t start, size_t after, bool empty);
    bool inPass(const _xmlSigReference& reference) const;
    void matchIdAttributes(size_t start, const XmlElementTag& tag);
    void closeReference(size_t last);
    void resetScan(int pass);
    void scan(std::string_view text, int pass, LogBase& log);
    void calcNumSameDocIdsToFind(LogBase& log);
    int countObjectKeyInfoRefs() const;
    bool checkAllReferencesFound(int pass, LogBase& log);
    void assignBehaviors(const std::string& behaviors, LogBase& log);
    void logReference(const _xmlSigReference& reference, LogBase& log) const;
    bool computeReferenceDigests(std::string_view text, int pass, LogBase& log);
    bool computeInternalRefDigest(std::string_view text, _xmlSigReference& reference, LogBase& log);
    bool computeExternalDigest(_xmlSigReference& reference, LogBase& log);
    void addTransforms(const _xmlSigReference& reference, bool endTags, std::string& out, LogBase& log);

    // SignedInfo and the value (dsig_gen_signed_info.cpp)
    void checkSigNamespaceDeclared(const TreeNode& root);
    void appendSignatureStartTag(std::string& out);
    void createSignedInfo(std::string& out, LogBase& log);
    void appendInclusiveNamespaces(std::string_view prefixList, std::string& out) const;
    bool canonicalizeSignedInfo(std::string_view text, size_t offset, std::string& out, LogBase& log);
    bool signatureValueElement(std::string_view canonical, std::string& out, LogBase& log);
    std::optional<DataBuffer> signCanonical(std::string_view canonical, LogBase& log);
    std::optional<DataBuffer> signWithProviderKey(HashId hash, std::string_view canonical, LogBase& log);

    // KeyInfo (dsig_gen_key_info.cpp)
    bool buildKeyInfo(std::string& out, SystemCerts* finder, LogBase& log);
    bool keyValueText(const _vnPublicKey& key, std::string& out, LogBase& log) const;
    bool buildX509Data(bool withKeyValue, SystemCerts* finder, std::string& out, LogBase& log);
    std::string getCertDn(const VantrelX509& certificate, bool subject, LogBase& log) const;

    // XAdES (dsig_gen_xades.cpp): one step for each property of a template.
    struct XadesOptions;
    XadesOptions xadesOptions(LogBase& log) const;
    static std::string serialText(const VantrelX509& cert, const XadesOptions& options);
    void xadesSubstituteObjects(DSigSigningContext& context, LogBase& log);
    void xadesSubstitute(_xmlSigObject& object, const XadesOptions& options, DSigSigningContext& context, LogBase& log);
    void xadesSigningTime(TreeNode& root, const XadesOptions& options, LogBase& log) const;
    void xadesSigningCertificate(TreeNode& root, bool v2, const std::vector<Ref<Certificate>>& chain,
                                 const XadesOptions& options, LogBase& log) const;
    void xadesCompleteCertificateRefs(TreeNode& root, const XadesOptions& options, DSigSigningContext& context,
                                      LogBase& log) const;
    void xadesCrlRefs(TreeNode& root, DSigSigningContext& context, LogBase& log);
    void xadesOcspRefs(TreeNode& root, DSigSigningContext& context, LogBase& log) const;
    void xadesSignatureTimeStamp(TreeNode& root, LogBase& log);
    void xadesIssuerCertificate(TreeNode& root, const std::vector<Ref<Certificate>>& chain, LogBase& log) const;
    bool addTimeStamp(std::string& text, DSigSigningContext& context, LogBase& log);
    void fetchCrlRefs(TreeNode& list, std::string_view prefix, std::string_view algorithm, DSigSigningContext& context,
                      LogBase& log);
    bool fetchCrlRevocationRef(TreeNode& list, int index, std::string_view url, std::string_view prefix,
                               std::string_view algorithm, DSigSigningContext& context, LogBase& log);

    // The whole routine (dsig_gen_core.cpp)
    void applySchemaRules(std::string_view text, LogBase& log);
    std::string prepareDocument(std::string_view document, LogBase& log);
    void expandEmptyElement(std::string& text, LogBase& log);
    void buildObjectElements(std::string& out, LogBase& log);

    // Writing elements of the signature
    std::string tagStart(std::string_view tag) const;
    std::string open(std::string_view tag) const;
    std::string close(std::string_view tag) const;
    std::string nl(int blanks) const;
    bool shorthand() const;
    std::string emptyElement(std::string_view tag, std::string_view attributes) const;
};

}  // namespace vantrel
