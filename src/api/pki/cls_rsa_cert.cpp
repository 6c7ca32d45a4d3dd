#include "api/pki/cls_rsa_cert.h"

#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_rsa.h"
#include "frame/method_frame.h"

namespace vantrel {

bool SetX509Cert(ClsRsa& rsa, ClsCert& cert, bool usePrivateKey) {
    MethodFrame call(rsa, "SetX509Cert");
    _vnLogger& log = rsa.log();
    log.LogDataLong("usePrivateKey", int{usePrivateKey});
    rsa.certificateKey_.reset();
    const Ref<Certificate>& certificate = cert.certificate();
    if (!usePrivateKey) {
        const _vnPublicKey* publicKey = certificate ? certificate->getCertPublicKey(log) : log.fail("No certificate");
        return publicKey && call.finish(rsa.takeKey(*publicKey));
    }

    std::shared_ptr<const _vnPublicKey> key;
    {
        LogContextExitor context(log, "checkIncomingCertForPrivateKey");
        if (cert.hasPrivateKey(log)) key = certificate->privateKey();
        if (!key) return log.fail("Incoming certificate does not have a private key.");
    }
    if (key->isPrivateKey() || !key->isRsa()) return call.finish(rsa.takeKey(*key));
    log.LogInfo(
        "The cert's private key is not exportable.  This is not an error (yet).  Will attempt to use CryptoAPI, "
        "ScMinidriver, or Pkcs11 to do the signing.");
    rsa.certificateKey_ = std::move(key);
    return call.finish(true);
}

}  // namespace vantrel
