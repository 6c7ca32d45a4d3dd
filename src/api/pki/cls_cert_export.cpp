// The forms in which a Cert writes its certificate.
#include "api/pki/cls_cert.h"
#include "api/text/cls_bin_data.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/keys/key_encoding.h"
#include "frame/method_frame.h"
#include "pki/x509/cert_chain.h"

namespace vantrel {
namespace {

std::atomic<bool> base64HasNoLineBreaks = false;

// The file may hold a key as well as a certificate, so the label is not looked at.
std::optional<DataBuffer> decodeFirstBlock(std::string& text, LogBase& log) {
    trim2(text);
    if (!text.starts_with("---")) return log.fail("The file does not begin with a PEM boundary line.");
    if (!removeUpTo(text, "\n", true)) return log.fail("Failed to find base64 content");
    chopAtSubstr(text, "\n---");
    if (containsChar(text, ':')) {
        toLF(text);
        if (!removeUpTo(text, "\n\n", true)) return log.fail("Failed to find base64 content after header");
    }
    chopAtFirstChar(text, '-');
    DataBuffer der = decodeSecretBase64(text);
    if (der.empty()) return log.fail("Failed to find base64 content");
    return der;
}

}  // namespace

void ClsCert::dropBase64LineBreaks() {
    base64HasNoLineBreaks = true;
}

bool ClsCert::ExportCertDer(DataBuffer& out) {
    MethodFrame call(*this, "ExportCertDer");
    if (!loaded()) return call.finish(false);
    out.assign(certificate_->der());
    return call.finish(true);
}

bool ClsCert::ExportCertDerBd(ClsBinData& out) {
    MethodFrame call(*this, "ExportCertDerBd");
    if (!loaded()) return call.finish(false);
    out.data.append(certificate_->der());
    return call.finish(true);
}

bool ClsCert::ExportCertDerFile(Text path) {
    MethodFrame call(*this, "ExportCertDerFile");
    return loaded() && writeFileUtf8(path, certificate_->der(), log());
}

bool ClsCert::ExportCertPem(std::string& out) {
    MethodFrame call(*this, "ExportCertPem");
    if (!loaded()) return false;
    certificate_->appendPem(out);
    return true;
}

bool ClsCert::ExportCertPemFile(Text path) {
    MethodFrame call(*this, "ExportCertPemFile");
    if (!loaded()) return false;
    std::string pem;
    certificate_->appendPem(pem);
    return writeFileUtf8(path, asBytes(pem), log());
}

bool ClsCert::ExportCertXml(std::string& out) {
    MethodFrame call(*this, "ExportCertXml");
    out = loaded() ? certificate_->getCertXml(log()) : "";
    return !out.empty();
}

bool ClsCert::GetEncoded(std::string& out) {
    MethodFrame call(*this, "GetEncoded");
    if (!loaded()) return false;
    const bool oneLine = base64HasNoLineBreaks || log().hasUncommonOption("Base64CertNoCRLF");
    out = oneLine ? toBase64(certificate_->der()) : certificate_->getBase64Lines();
    return true;
}

bool ClsCert::PemFileToDerFile(Text pemPath, Text derPath) {
    MethodFrame call(*this, "PemFileToDerFile");
    XBurnAfterUsing text;
    if (!loadFromFile(text.getUtf8Sb_rw(), pemPath, log())) return false;
    const std::optional<DataBuffer> der = decodeFirstBlock(text.getUtf8Sb_rw(), log());
    return der && writeFileUtf8(derPath, *der, log());
}

bool ClsCert::SaveToFile(Text path) {
    MethodFrame call(*this, "SaveToFile");
    return call.finish(loaded() && writeFileUtf8(path, certificate_->der(), log()));
}

bool ClsCert::X509PKIPathv1(std::string& out) {
    MethodFrame call(*this, "X509PKIPathv1");
    if (!loaded()) return false;
    out = getX509PKIPathv1({certificate_});
    return true;
}

}  // namespace vantrel
