// The signing methods of Pdf: the signing certificates, the image, the HTTP client, and SignPdf with its revocation
// pre-fetch and its choice of the page.
#include "api/http/client_fetcher.h"
#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/pdf/cls_pdf.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "frame/method_frame.h"
#include "fs/temp_file.h"
#include "pdf/signatures/pdf_sign_options.h"
#include "pdf/signatures/pdf_signing.h"
#include "pki/store/store_keys.h"
#include "pki/x509/ocsp.h"

namespace vantrel {
namespace {

constexpr size_t kSmallestCrl = 21;
constexpr size_t kLargestCrl = 65536;

bool looksLikeCrl(ByteView bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x30 && (bytes[1] == 0x82 || bytes[1] == 0x83);
}

}  // namespace

bool ClsPdf::addSigningCert(ClsCert& cert) {
    LogContextExitor context(log(), "addSigningCert");
    return appendSigningCert(*this, cert, signingCerts_, log());
}

bool ClsPdf::SetSigningCert(ClsCert& cert) {
    MethodFrame call(*this, "SetSigningCert");
    signingCerts_.clear();
    return call.finish(addSigningCert(cert));
}

bool ClsPdf::SetSigningCert2(ClsCert& cert, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetSigningCert2");
    signingCerts_.clear();
    (void)cert.setPrivateKey(key.key, log());
    return call.finish(addSigningCert(cert));
}

bool ClsPdf::AddSigningCert(ClsCert& cert) {
    MethodFrame call(*this, "AddSigningCert");
    return call.finish(addSigningCert(cert));
}

bool ClsPdf::SetSignatureJpeg(ClsBinData& jpeg) {
    MethodFrame call(*this, "SetSignatureJpeg");
    signatureJpeg_.clear();
    signatureJpeg_.append(jpeg.data.view());
    return call.finish(true);
}

void ClsPdf::SetHttpObj(ClsHttp& http) {
    MethodFrame call(*this, "SetHttpObj");
    tsaHttp = makeHttpFetcher(http);
    tsaCerts = Ref(&http.systemCerts());
}

// CRLs of the issuers and OCSP responses of the signing certificates, for the signature to carry.
bool ClsPdf::prefetchRevocation(HttpFetcher& http, ProgressMonitor& progress) {
    ocspResponses.clear();
    crlResponses.clear();
    extraCerts.clear();
    prefetchedOcsp_.clear();
    bool failed = false;
    LogNull quiet(log());
    for (const Ref<Certificate>& cert : signingCerts_) {
        const Ref<Certificate> issuer = systemCerts().sysCertsFindIssuer(*cert, log());
        if (!issuer && !cert->isIssuerSelf())
            log().LogError("Unable to find the issuer certificate for a signing certificate.");
        if (issuer) {
            if (const std::string url = issuer->getCrlDistPointUrl(quiet); !url.empty()) {
                std::optional<HttpFetcher::Response> crl = http.get({url}, progress, log());
                if (crl && crl->statusCode < 400) {
                    const size_t size = crl->body.size();
                    log().LogDataLong("crlSize", size);
                    if (size >= kSmallestCrl && size <= kLargestCrl) {
                        if (looksLikeCrl(crl->body.view())) {
                            crlResponses.push_back(std::move(crl->body));
                        } else {
                            log().LogError("Unexpected CRL contents");
                        }
                    }
                }
            }
        }
        const std::string url = cert->getOcspUrl(quiet);
        if (url.empty()) continue;
        LogContextExitor context(log(), "OCSP_request");
        log().LogData("certCommonName", cert->subjectCN());
        log().LogData("ocspUrl", url);
        DataBuffer reply;
        if (!doOcspCheck(cert, http, url, systemCerts(), reply, progress, log()) || reply.empty()) {
            log().LogError("Failed to do OCSP check for this certificate.");
            failed = true;
            continue;
        }
        JsonObject json;
        const int status =
            parseOcspReply(reply.view(), json, &extraCerts, log().verbose() ? static_cast<LogBase&>(log()) : quiet);
        const int certStatus =
            json.findAtPath("response.cert[0].status") ? json.intOfPath("response.cert[0].status") : -1;
        if (status != 0) {
            log().LogDataLong("ocspStatus", status);
            log().LogError("OCSP request failed.");
            logOcspResponseStatus(status, log());
        } else if (certStatus < 0) {
            log().LogError("Could not find cert status in OCSP response.");
            log().LogData("ocspResponseJson", json.emit());
        } else if (certStatus == 0) {
            log().LogInfo("OCSP reply indicates certificate status is Good.");
            prefetchedOcsp_.emplace(std::string(asText(cert->der())), reply);
            ocspResponses.push_back(std::move(reply));
            continue;
        } else {
            log().LogInfo(certStatus == 1 ? "OCSP reply indicates certificate status is Revoked."
                                          : "OCSP reply indicates certificate status is Unknown.");
        }
        extraCerts.clear();
        failed = true;
    }
    if (failed) return log().fail("OCSP check(s) failed.");
    return true;
}

std::optional<PdfPage> ClsPdf::chooseSigningPage(const JsonObject& options) {
    PdfObjectId id;
    if (options.boolOfPath("appearance.fillUnsignedSignatureField")) {
        if (!findPdfSignatures(doc_, fields_, log())) log().LogError("Signature discovery failed.");
        if (fields_.unsignedFields.empty()) return log().fail("Failed to find unsigned signature field.");
        id = fields_.unsignedPages.front();
    } else {
        const int wanted = std::max(options.intOfPath("page"), 1);
        log().LogDataLong("page", wanted);
        const auto count = static_cast<size_t>(wanted);
        if (!doc_.pagesComplete() && doc_.pages().size() < count) {
            if (!doc_.walkPages(count, log()))
                return log().fail("Failed to walk the page tree to the desired page number.");
            if (doc_.pages().size() < count) {
                log().LogDataLong("numPageObjectNumbers", doc_.pages().size());
                log().LogDataLong("pageNum", wanted);
                return log().fail("Page number too large.  The PDF document does not have that many pages.");
            }
        }
        if (doc_.pages().size() < count) return log().fail("Failed to get PDF page.");
        id = doc_.pages()[count - 1];
    }
    const PdfObjectPtr page = doc_.fetch(id, log());
    if (!page || !page->value.isDict()) {
        log().LogDataLong("objNum", id.num);
        log().LogDataLong("genNum", id.gen);
        return log().fail("No page object found.");
    }
    return PdfPage{id, page->value};
}

bool ClsPdf::SignPdf(ClsJsonObject& options, Text outPath) {
    MethodFrame call(*this, "SignPdf");
    log().LogData("outFilePath", outPath);
    logUnknownPdfSignOptions(options, log());
    const bool ltv = options.boolOfPath("ltvOcsp");
    // Without a client of the caller's, one with the default settings serves this call.
    const std::shared_ptr<HttpFetcher> own = tsaHttp;
    if (!tsaHttp && (ltv || options.boolOfPath("timestampToken.enabled"))) tsaHttp = makeHttpFetcher();
    const bool signedOk = signInto(options, outPath, ltv, call.progress());
    tsaHttp = own;
    return call.finish(signedOk);
}

bool ClsPdf::signInto(const JsonObject& options, Text outPath, bool ltv, ProgressMonitor& progress) {
    if (ltv && !prefetchRevocation(*tsaHttp, progress)) return false;
    const std::optional<PdfPage> page = chooseSigningPage(options);
    if (!page) return false;
    PdfSigningContext how{signingCerts_,         *this,        systemCerts(),   progress, tsaHttp.get(),
                          signatureJpeg_.view(), &trialSizes_, &prefetchedOcsp_};
    DataBuffer signedFile;
    if (!signPdfDocument(doc_, fields_, options, *page, how, signedFile, log())) return false;
    ReplacementFile file;
    if (!file.open(outPath, log()) || !file.writeBytes(signedFile.view(), log()) || !file.commit(log())) {
        return log().fail("Failed to write the signed PDF.");
    }
    return true;
}

}  // namespace vantrel
