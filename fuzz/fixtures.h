// What several entries need beside their input.
#pragma once

#include "core/output.h"
#include "pki/x509/certificate.h"

namespace vantrel::fuzz {

/// Of every seed that is protected by one.
inline constexpr std::string_view kPassword = "secret";

/// The certificates of identities/ with their private keys. Seeds are signed by them and encrypted for them.
const Ref<Certificate>& rsaIdentity();
const Ref<Certificate>& ecIdentity();

/// A few bytes may rightly decompress to gigabytes, so decoders are stopped after this many.
inline constexpr size_t kOutputLimit = 1 << 18;

/// Drops what it is given, and fails beyond kOutputLimit.
class LimitedOutput final : public _vnOutput {
    bool _writeBytes(ByteView, LogBase&) override { return totalWritten() < kOutputLimit; }
};

/// For parsers that take only a path: writes the bytes to a file of the current folder and returns its name.
std::string asFile(ByteView content, std::string name);

}  // namespace vantrel::fuzz
