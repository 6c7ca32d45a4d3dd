// Adding the certificates of a PKCS#12 file, with their private keys, to a finder.
#pragma once

#include "pki/x509/system_certs.h"

namespace vantrel {

class Pkcs12;

/// `primary`, if given, receives the first certificate that has a private key, else the first, else null.
[[nodiscard]] bool addPfxSource(SystemCerts& finder, ByteView pfx, std::string_view password, LogBase& log,
                                Ref<Certificate>* primary = nullptr);
[[nodiscard]] bool addPfxSourceFile(SystemCerts& finder, std::string_view path, std::string_view password, LogBase& log,
                                    Ref<Certificate>* primary = nullptr);
[[nodiscard]] bool addPkcs12(SystemCerts& finder, const Pkcs12& pkcs12, LogBase& log,
                             Ref<Certificate>* primary = nullptr);

}  // namespace vantrel
