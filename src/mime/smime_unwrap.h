// Replaces the S/MIME layers of a tree by their content, in place.
#pragma once

#include "mime/mime_message.h"
#include "pki/pkcs/pkcs7.h"

namespace vantrel {

/// What was found. The two verdicts only ever go to false, so a good layer cannot hide a bad one. A valid signature
/// says nothing about whether its signer can be trusted.
struct UnwrapInfo {
    bool sawSecurityLayer = false;
    bool signaturesValid = true;
    bool decryptOk = true;
    size_t numSigned = 0;
    size_t numEncrypted = 0;
    std::vector<FoundSigner> signers;
    /// The certificate whose key opened each enveloped layer.
    CertList decryptCerts;
};

struct UnwrapOptions {
    bool stopAtMixed = true;  ///< do not look inside multipart/mixed
    bool noDecrypt = false;   ///< leave enveloped data as it is
    bool noVerify = false;    ///< leave opaque signed data as it is
};

/// A layer whose signature is bad is unwrapped all the same; one that cannot be read or decrypted stays.
class SmimeUnwrapper {
public:
    SmimeUnwrapper(UnwrapOptions options, const _clsCades& cades, SystemCerts& sysCerts, UnwrapInfo& info, LogBase& log)
        : options_(options), cades_(cades), sysCerts_(sysCerts), info_(info), log_(log) {}

    /// Every layer of the part and of its descendants.
    void unwrapAllLayers(MimeMessage2& root) { unwrapInner2(root, 0); }
    /// The part's own signature, and the layers directly inside a detached one.
    void unwrapSignedNoRecursion(MimeMessage2& part);
    /// One layer of CMS data, whichever kind it turns out to be. Tells whether it was signed data.
    bool unwrapOneLayer(MimeMessage2& part);

private:
    enum class Outcome {
        unwrapped,  ///< what came out may have layers of its own
        walked,     ///< what came out has been dealt with too
        left,
        failed,
    };

    void unwrapInner2(MimeMessage2& part, int depth);
    Outcome unwrapMultipartSigned(MimeMessage2& part, int depth);
    bool checkLayout(const MimeMessage2& multipartSigned);
    Outcome unwrapSignedData(MimeMessage2& part, int depth);
    Outcome unwrapMime(MimeMessage2& part, int depth);
    bool verifyOpaque(Pkcs7& message, DataBuffer& content);
    bool decrypt(const Pkcs7& message, DataBuffer& content);
    bool replaceWithUnwrapped(MimeMessage2& part, DataBuffer content, int depth);
    bool load(Pkcs7& message, const MimeMessage2& part, CmsType expected);
    void recordSigners(const Pkcs7& message);
    Outcome rejectSignature(std::string_view reason);

    UnwrapOptions options_;
    const _clsCades& cades_;
    SystemCerts& sysCerts_;
    UnwrapInfo& info_;
    LogBase& log_;
    bool lastLayerWasSigned_ = false;
};

}  // namespace vantrel
