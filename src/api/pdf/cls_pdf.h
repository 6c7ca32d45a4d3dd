// Pdf: loads a PDF document, verifies its signatures, reports its document security store and signs it.
// Loading and verifying are in cls_pdf.cpp, signing in cls_pdf_signing.cpp.
#pragma once

#include <map>

#include "frame/cls_base.h"
#include "pdf/reader/pdf_document.h"
#include "pdf/signatures/pdf_dss.h"
#include "pdf/signatures/pdf_page.h"
#include "pdf/signatures/pdf_signatures.h"
#include "pki/pkcs/cades.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsHttp;
class ClsJsonObject;
class ClsPrivateKey;
class HttpFetcher;
class ProgressMonitor;

class ClsPdf final : public ClsBase, public _clsCades, public SystemCertsHolder {
public:
    /// The Http it was given may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    // Loading and reading
    bool LoadFile(Text path);
    /// Takes the bytes over: the BinData is empty afterwards.
    bool LoadBd(ClsBinData& data);
    int get_NumPages();
    int get_NumSignatures() const { return fields_.count(); }

    // Signatures
    bool VerifySignature(int index, ClsJsonObject& result);
    bool GetSignerCert(int index, ClsCert& cert);
    bool GetUnsignedSigFields(ClsJsonObject& result);
    bool GetDss(ClsJsonObject& result);

    // Signing (cls_pdf_signing.cpp)
    bool SetSigningCert(ClsCert& cert);
    bool SetSigningCert2(ClsCert& cert, ClsPrivateKey& key);
    bool AddSigningCert(ClsCert& cert);
    bool SetSignatureJpeg(ClsBinData& jpeg);
    void SetHttpObj(ClsHttp& http);
    bool SignPdf(ClsJsonObject& options, Text outPath);

private:
    bool loadDocument(DataBuffer&& bytes, bool withFirstPage);
    bool addSigningCert(ClsCert& cert);
    bool prefetchRevocation(HttpFetcher& http, ProgressMonitor& progress);
    std::optional<PdfPage> chooseSigningPage(const JsonObject& options);
    bool signInto(const JsonObject& options, Text outPath, bool ltv, ProgressMonitor& progress);

    PdfDocument doc_;
    PdfSignatureFields fields_;
    CertList signingCerts_;
    DataBuffer signatureJpeg_;
    std::map<std::string, size_t> trialSizes_;
    /// The good OCSP replies of the last revocation pre-fetch, by certificate.
    OcspRepliesByCert prefetchedOcsp_;
};

}  // namespace vantrel
