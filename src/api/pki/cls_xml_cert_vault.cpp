#include "api/pki/cls_xml_cert_vault.h"

#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_pfx.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_armour.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

std::optional<DataBuffer> decode(std::string_view encoded, std::string_view encoding, LogBase& log) {
    DataBuffer bytes = secretBuffer();
    if (appendEncoded(bytes, encoded, encoding) && !bytes.empty()) return bytes;
    log.LogData("encoding", encoding);
    return log.fail("0 bytes after decoding..");
}

}  // namespace

bool ClsXmlCertVault::copyTo(SystemCerts& finder, LogBase& log) const {
    if (!vault_) return log.fail("Nothing has been added to the vault or loaded into it.");
    vault_->copyTo(finder, log);
    return true;
}

bool ClsXmlCertVault::toText(std::string& out) {
    out = vault().getXml();
    return true;
}

bool ClsXmlCertVault::addCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    LogContextExitor context(log, "addCertificate_1");
    CertMgr& target = vault();
    if (!certificate) return log.fail("No certificate");
    const bool added = target.importCertificate(*certificate, log);
    if (log.verbose()) log.LogDataLong("success", int{added});
    return added;
}

bool ClsXmlCertVault::AddCert(ClsCert& cert) {
    MethodFrame call(*this, "AddCert");
    return call.finish(addCertificate(cert.certificate(), log()));
}

bool ClsXmlCertVault::AddCertBinary(ByteView data) {
    MethodFrame call(*this, "AddCertBinary");
    return call.finish(addCertificate(Certificate::createFromBinary(data, nullptr, log()), log()));
}

bool ClsXmlCertVault::AddCertString(Text text) {
    MethodFrame call(*this, "AddCertString");
    return call.finish(addCertificate(Certificate::createFromBinary(asBytes(text), nullptr, log()), log()));
}

bool ClsXmlCertVault::AddCertEncoded(Text encoded, Text encoding) {
    MethodFrame call(*this, "AddCertEncoded");
    const std::optional<DataBuffer> data = decode(encoded, encoding, log());
    return call.finish(data && addCertificate(Certificate::createFromBinary(*data, nullptr, log()), log()));
}

bool ClsXmlCertVault::AddCertFile(Text path) {
    MethodFrame call(*this, "AddCertFile");
    log().LogData("path", path);
    return call.finish(addCertificate(Certificate::createFromFile(path, nullptr, log()), log()));
}

bool ClsXmlCertVault::AddCertChain(ClsCertChain& chain) {
    MethodFrame call(*this, "AddCertChain");
    log().LogDataLong("numCerts", chain.certificates.size());
    bool allAdded = true;
    for (const Ref<Certificate>& certificate : chain.certificates) allAdded &= addCertificate(certificate, log());
    return call.finish(allAdded);
}

bool ClsXmlCertVault::AddPemFile(Text pathOrText, Text password) {
    MethodFrame call(*this, "AddPemFile");
    // The text may hold a private key, and so is not logged.
    if (hasPemBegin(pathOrText)) return call.finish(vault().importPem(pathOrText, password, log()));
    log().LogData("path", pathOrText);
    return call.finish(vault().importPemFile(pathOrText, password, log()));
}

bool ClsXmlCertVault::AddPfx(ClsPfx& pfx) {
    MethodFrame call(*this, "AddPfx");
    return call.finish(vault().importPkcs12(pfx.pkcs12, "", log()));
}

bool ClsXmlCertVault::AddPfxBinary(ByteView data, Text password) {
    MethodFrame call(*this, "AddPfxBinary");
    return call.finish(vault().importPfxData(data, password, log()));
}

bool ClsXmlCertVault::AddPfxEncoded(Text encoded, Text encoding, Text password) {
    MethodFrame call(*this, "AddPfxEncoded");
    const std::optional<DataBuffer> data = decode(encoded, encoding, log());
    return call.finish(data && vault().importPfxData(*data, password, log()));
}

bool ClsXmlCertVault::AddPfxFile(Text path, Text password) {
    MethodFrame call(*this, "AddPfxFile");
    return call.finish(vault().importPfxFile(path, password, log()));
}

bool ClsXmlCertVault::GetXml(std::string& out) {
    MethodFrame call(*this, "GetXml");
    return call.finish(toText(out));
}

bool ClsXmlCertVault::LoadXml(Text xml) {
    MethodFrame call(*this, "LoadXml");
    return call.finish(vault().loadXml(xml, log()));
}

bool ClsXmlCertVault::LoadXmlFile(Text path) {
    MethodFrame call(*this, "LoadXmlFile");
    return call.finish(vault().loadXmlFile(path, log()));
}

bool ClsXmlCertVault::SaveXml(Text path) {
    MethodFrame call(*this, "SaveXml");
    return call.finish(vault().saveXml(path, log()));
}

}  // namespace vantrel
