// The document security store (/DSS): its JSON report, and its update with the validation data of the signatures
// already in a document.
#pragma once

#include <map>

#include "pdf/signatures/pdf_signatures.h"
#include "pdf/writer/pdf_update.h"

namespace vantrel {

class HttpFetcher;
class ProgressMonitor;

/// "{}" for a document without a store.
[[nodiscard]] bool dssToJson(PdfDocument& doc, bool withoutCertDer, std::string& out, LogBase& log);

/// OCSP replies already received during this signing, by the DER of the certificate they are about.
using OcspRepliesByCert = std::map<std::string, DataBuffer, std::less<>>;

struct DssUpdate {
    SystemCerts& sysCerts;
    ProgressMonitor& progress;
    HttpFetcher* http = nullptr;
    bool ltvOcsp = false;  ///< asks for OCSP responses of the certificates added
    /// Taken instead of asking the responder again.
    const OcspRepliesByCert* knownReplies = nullptr;
};

/// Verifies every signature of the document and adds to the store the certificates of their chains and time-stamp
/// tokens that it does not hold yet (and, with ltvOcsp, OCSP responses for them). The catalog copy receives
/// /DSS when the store is new. A document without signatures is left as it is.
[[nodiscard]] bool updateDss(PdfDocument& doc, PdfSignatureFields& fields, const DssUpdate& how, PdfValue& catalog,
                             PdfUpdate& update, LogBase& log);

}  // namespace vantrel
