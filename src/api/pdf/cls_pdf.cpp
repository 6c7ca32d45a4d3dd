#include "api/pdf/cls_pdf.h"

#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_bin_data.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "json/last_json_data.h"
#include "pdf/signatures/pdf_acroform.h"
#include "pdf/signatures/pdf_dss.h"

namespace vantrel {

bool ClsPdf::loadDocument(DataBuffer&& bytes, bool withFirstPage) {
    fields_.clear();
    if (!doc_.load(std::move(bytes), log()))
        return log().fail(withFirstPage ? "initFromFile returned false." : "Failed to load the PDF.");
    if (withFirstPage) {
        const PdfObjectPtr first =
            doc_.walkPages(1, log()) && !doc_.pages().empty() ? doc_.fetch(doc_.pages().front(), log()) : nullptr;
        if (!first) return log().fail("Failed to get 1st page object.");
        if (!examinePageFonts(doc_, first->value, log())) return log().fail("examinePageFonts returned false.");
    }
    if (!findPdfSignatures(doc_, fields_, log())) return log().fail("findSignatures returned false.");
    return true;
}

bool ClsPdf::LoadFile(Text path) {
    MethodFrame call(*this, "LoadFile");
    log().LogData("path", path);
    doc_.reset();
    fields_.clear();
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log())) return call.fail("Failed to load PDF file.");
    return call.finish(loadDocument(std::move(bytes), true));
}

bool ClsPdf::LoadBd(ClsBinData& data) {
    MethodFrame call(*this, "LoadBd");
    doc_.reset();
    fields_.clear();
    if (data.data.empty()) return call.fail("Empty PDF");
    return call.finish(loadDocument(std::move(data.data), false));
}

int ClsPdf::get_NumPages() {
    MethodFrame call(*this, "NumPages", MethodFrame::Header::VersionOnly);
    LogNull quiet(log());
    if (!doc_.walkPages(0, quiet) || !doc_.pagesComplete()) {
        log().LogInfo("Not all pages walked yet.");
        return 0;
    }
    return static_cast<int>(doc_.pages().size());
}

bool ClsPdf::VerifySignature(int index, ClsJsonObject& result) {
    MethodFrame call(*this, "VerifySignature");
    result.resetToEmpty();
    if (!findPdfSignatures(doc_, fields_, log())) log().LogError("Signature discovery failed.");
    std::string dictJson;
    const bool valid = verifySignatureAt(doc_, fields_, index, systemCerts(), dictJson, log());
    std::string report =
        valid ? R"({"validated":true,"signatureDictionary":)" : R"({"validated":false,"signatureDictionary":)";
    report += dictJson.empty() ? "null" : dictJson;
    report += "}";
    JsonObject combined;
    combined.loadJson(report);
    if (log().lastJsonData()) combined.appendCopyMembers(lastJsonData(log()));
    result.loadJson(combined.emit());
    return call.finish(valid);
}

bool ClsPdf::GetSignerCert(int index, ClsCert& cert) {
    MethodFrame call(*this, "GetSignerCert");
    if (index < 0 || index >= fields_.count()) {
        log().LogDataLong("signatureIndex", index);
        log().LogDataLong("numSignatures", fields_.count());
        return call.fail("Index out of range.");
    }
    const std::unique_ptr<_clsLastSignerCerts>& record = fields_.signers[index];
    if (!record) return call.fail("No last signer certs object found.");
    Ref<Certificate> signer = record->getSignerCert(0, log());
    if (!signer) return call.fail("Invalid index.");
    return call.finish(cert.injectCert(std::move(signer), log()));
}

bool ClsPdf::GetUnsignedSigFields(ClsJsonObject& result) {
    MethodFrame call(*this, "GetUnsignedSigFields");
    result.resetToEmpty();
    const std::vector<std::string> names = unsignedFieldNames(doc_, fields_, log());
    for (size_t j = 0; j < names.size(); ++j) {
        result.updateString("unsignedSigField[" + std::to_string(j) + "]", names[j]);
    }
    return true;
}

bool ClsPdf::GetDss(ClsJsonObject& result) {
    MethodFrame call(*this, "GetDss");
    result.resetToEmpty();
    std::string json;
    if (!dssToJson(doc_, log().hasUncommonOption("NoDssCertDer"), json, log()))
        return call.fail("Failed to read the /DSS.");
    return call.finish(result.loadJson(json, log()));
}

}  // namespace vantrel
