#include "crypto/secure_holders.h"

#include "crypto/cipher/aes.h"
#include "crypto/cipher/ctr.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr size_t kKeySize = 32;

// Every secret gets a key of its own, so the counter can always start at zero.
DataBuffer applyKeyStream(ByteView key, ByteView data) {
    DataBuffer result;
    result.setSecure();
    if (!data.empty()) CtrModeContext().ctrProcess(Aes(key), data, result.extend(data.size()).data());
    return result;
}

}  // namespace

void vnSecureData::setSecData(ByteView secret) {
    secureClear();
    if (secret.empty()) return;
    key_.setSecure();
    fillRandom(key_.extend(kKeySize));
    encrypted_ = applyKeyStream(key_, secret);
}

DataBuffer vnSecureData::getSecData() const {
    return applyKeyStream(key_, encrypted_);
}

void vnSecureData::secureClear() {
    key_ = DataBuffer();
    encrypted_ = DataBuffer();
}

}  // namespace vantrel
