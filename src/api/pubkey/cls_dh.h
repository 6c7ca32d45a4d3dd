// Dh: Diffie-Hellman key agreement.
#pragma once

#include "crypto/pubkey/dh/dh.h"
#include "frame/cls_base.h"

namespace vantrel {

/// Big numbers cross as hexadecimal text: a 16-bit count of bits, then the bytes, all big-endian.
class ClsDh final : public ClsBase {
public:
    void UseKnownPrime(int index);
    bool GenPG(int numBits, int g);
    bool SetPG(std::string_view p, int g);
    bool CreateE(int numBits, std::string& out);
    bool FindK(std::string_view e, std::string& out);

    std::string get_P() const;
    int get_G() const { return static_cast<int>(engine_.g().low32()); }

private:
    VantrelDh engine_;
};

}  // namespace vantrel
