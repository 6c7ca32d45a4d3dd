#include "api/pki/cls_cert.h"
#include "frame/method_frame.h"
#include "pki/card/minidriver.h"
#include "pki/card/pkcs11_module.h"
#include "pki/card/smartcard_search.h"
#include "pki/x509/certificate.h"

namespace vantrel {

int ClsCert::CheckSmartCardPin() {
    constexpr int kCannotTell = -1;
    MethodFrame call(*this, "CheckSmartCardPin");
    if (!certificate_) return log().LogError("No certificate has yet been loaded."), kCannotTell;
    const std::shared_ptr<const _vnPublicKey> key = certificate_->privateKey();
    if (key && key->externalKey()) return key->externalKey()->checkCardPin(certificate_->cardSettings().pin, log());
    // A key that the operating system keeps on a card would be asked through its key storage provider.
    LogContextExitor context(log(), "msCngCheckSmartCardPin");
    log().LogInfo("Checking the smartcard PIN...");
    log().LogError("Unable to load NCrypt");
    return kCannotTell;
}

bool ClsCert::LoadFromSmartcard(Text argument) {
    MethodFrame call(*this, "LoadFromSmartcard");
    put_VerboseLogging(true);
    SmartcardSearch search{cardSettings_.pin, log().hasUncommonOption("NoScMinidriver"),
                           log().hasUncommonOption("NoPkcs11")};
    beginLoad();
    smartcard_.reset();
    std::optional<SmartcardCert> found = loadFromSmartcard(argument, search, log());
    if (!found || !finishLoad(found->certificate, log())) return call.finish(false);
    smartcard_ = std::make_shared<SmartcardCert>(std::move(*found));
    return call.finish(true);
}

}  // namespace vantrel
