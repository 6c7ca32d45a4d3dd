// Signing a loaded document: the signature dictionary with its reserved space, the field, the security store, the
// refreshed metadata and information, one write, and the CMS signature of the two byte ranges put into the space.
#pragma once

#include <map>

#include "json/json_object.h"
#include "pdf/signatures/pdf_dss.h"
#include "pdf/signatures/pdf_page.h"
#include "pdf/signatures/pdf_signatures.h"
#include "pki/pkcs/cades.h"

namespace vantrel {

class HttpFetcher;
class ProgressMonitor;

struct PdfSigningContext {
    const CertList& signers;
    _clsCades& cades;  ///< its signing attributes become the options
    SystemCerts& sysCerts;
    ProgressMonitor& progress;
    HttpFetcher* http = nullptr;
    ByteView jpeg;
    /// The sizes of trial signatures by certificates and options, kept by the caller between signings.
    std::map<std::string, size_t>* trialSizes = nullptr;
    /// The OCSP replies of the caller's revocation pre-fetch, which the security store takes too.
    const OcspRepliesByCert* ocspReplies = nullptr;
};

/// The signed file in `out`. The document itself is left as it was loaded.
[[nodiscard]] bool signPdfDocument(PdfDocument& doc, PdfSignatureFields& fields, const JsonObject& options,
                                   const PdfPage& page, PdfSigningContext& how, DataBuffer& out, LogBase& log);

}  // namespace vantrel
