// A Cert to and from PKCS#12.
#include "api/pki/cls_cert.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "core/file_io.h"
#include "crypto/keys/key_encoding.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pfx_source.h"

namespace vantrel {

bool ClsCert::loadPfxData(ByteView pfx, Text password, LogBase& log) {
    resetSystemCerts();
    Ref<Certificate> primary;
    if (!addPfxSource(systemCerts(), pfx, password, log, &primary)) return false;
    if (!primary) return log.fail("No primary certificate found.");
    injectCert(primary, log);
    if (!verifyPublicMatchesPrivate(log)) return false;
    applyCardSettings();
    return true;
}

bool ClsCert::LoadPfxData(ByteView pfx, Text password) {
    MethodFrame call(*this, "LoadPfxData");
    return call.finish(loadPfxData(pfx, password, log()));
}

bool ClsCert::LoadPfxBd(ClsBinData& pfx, Text password) {
    MethodFrame call(*this, "LoadPfxBd");
    return call.finish(loadPfxData(pfx.data, password, log()));
}

bool ClsCert::LoadPfxFile(Text path, Text password) {
    MethodFrame call(*this, "LoadPfxFile");
    log().LogData("class", "Cert");
    log().LogData("pfxPath", path);
    DataBuffer pfx = secretBuffer();
    return call.finish(loadFileUtf8(path, pfx, log()) && loadPfxData(pfx, password, log()));
}

std::optional<DataBuffer> ClsCert::exportToPfx(Text password, bool includeChain, LogBase& log) {
    const auto pfx = makeRef<ClsPfx>();
    return pfx->addCert(*this, includeChain, log) ? pfx->pfxToDb(password, log) : std::nullopt;
}

bool ClsCert::ExportToPfxData(Text password, bool includeChain, DataBuffer& out) {
    MethodFrame call(*this, "ExportToPfxData");
    return call.finish(deliver(exportToPfx(password, includeChain, log()), out));
}

bool ClsCert::ExportToPfxBd(Text password, bool includeChain, ClsBinData& out) {
    MethodFrame call(*this, "ExportToPfxBd");
    out.data.clear();
    return call.finish(deliver(exportToPfx(password, includeChain, log()), out.data));
}

bool ClsCert::ExportToPfxFile(Text path, Text password, bool includeChain) {
    MethodFrame call(*this, "ExportToPfxFile");
    log().LogData("pfxFilename", path);
    log().LogDataLong("includeCertChain", int{includeChain});
    const auto pfx = exportToPfx(password, includeChain, log());
    return call.finish(pfx && writeSecretFile(path, *pfx, log()));
}

}  // namespace vantrel
