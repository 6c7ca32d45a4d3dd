#include "fixtures.h"

#include <cstdlib>

#include "core/file_io.h"
#include "core/log_base.h"

namespace vantrel::fuzz {

namespace {

Ref<Certificate> loadIdentity(const std::string& name) {
    LogNull log;
    const auto identity = Certificate::createFromFile(IDENTITIES_FOLDER "/" + name, nullptr, log);
    if (!identity || !identity->hasPrivateKey()) std::abort();
    return identity;
}

}  // namespace

const Ref<Certificate>& rsaIdentity() {
    static const auto identity = loadIdentity("rsa.pem");
    return identity;
}

const Ref<Certificate>& ecIdentity() {
    static const auto identity = loadIdentity("ec.pem");
    return identity;
}

std::string asFile(ByteView content, std::string name) {
    LogNull log;
    if (!writeFileUtf8(name, content, log)) std::abort();
    return name;
}

}  // namespace vantrel::fuzz
