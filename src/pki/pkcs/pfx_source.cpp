#include "pki/pkcs/pfx_source.h"

#include "core/file_io.h"
#include "crypto/keys/key_encoding.h"
#include "pki/pkcs/pkcs12.h"

namespace vantrel {

bool addPfxSource(SystemCerts& finder, ByteView pfx, std::string_view password, LogBase& log,
                  Ref<Certificate>* primary) {
    LogContextExitor context(log, "addPfxSource");
    if (pfx.empty()) return false;
    Pkcs12 pkcs12;
    if (!pkcs12.pkcs12FromDb(pfx, password, log)) return log.fail("Failed to load and parse PCKS12.");
    return addPkcs12(finder, pkcs12, log, primary);
}

bool addPfxSourceFile(SystemCerts& finder, std::string_view path, std::string_view password, LogBase& log,
                      Ref<Certificate>* primary) {
    DataBuffer pfx = secretBuffer();
    return loadFileUtf8(path, pfx, log) && addPfxSource(finder, pfx, password, log, primary);
}

bool addPkcs12(SystemCerts& finder, const Pkcs12& pkcs12, LogBase& log, Ref<Certificate>* primary) {
    LogContextExitor context(log, "addPkcs12");
    log.LogDataLong("numCerts", pkcs12.certificates().size());
    if (!finder.addCertificates(pkcs12.certificates(), log)) return log.fail("Failed to add certificate.");
    if (primary) *primary = pkcs12.getPrimaryCert();
    return true;
}

}  // namespace vantrel
