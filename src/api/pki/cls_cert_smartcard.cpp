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
    if (!key || !key->externalKey()) return log().LogError("The certificate has no key on a card."), kCannotTell;
    const CardSettings settings = certificate_->cardSettings();
    return key->externalKey()->checkCardPin(settings.pin, log());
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
