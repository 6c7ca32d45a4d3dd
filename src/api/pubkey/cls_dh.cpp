/*
 * Puts Diffie-Hellman key agreement behind text arguments. A number comes in as hex, passes
 * through decodeHex and fromBitCountForm to become an mp_int, and goes out through toBitCountHex.
 * All state is in engine_: the group is set by UseKnownPrime, GenPG or SetPG, then CreateE yields
 * the value for the peer, and FindK turns the peer's value into the shared secret.
 */
#include "api/pubkey/cls_dh.h"

#include "core/byte_reader.h"
#include "core/hex.h"
#include "core/secret_buffer.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

// Empty text is no error here and yields an empty buffer; nullopt means that the text did not
// decode as hex.
std::optional<DataBuffer> decodeHex(std::string_view text) {
    DataBuffer bytes;
    if (!text.empty() && !appendEncodedChecked(bytes, trimmed(text), "hex")) return std::nullopt;
    return bytes;
}

// The count is in bits and is rounded up to bytes: 15 gives (15 + 7) / 8 = 2 bytes. A count of
// zero asks for no bytes and ends as nullopt.
std::optional<mp_int> fromBitCountForm(ByteReader in) {
    const ByteView bytes = in.bytes((in.u16() + 7) / 8);
    if (bytes.empty()) return std::nullopt;
    return mp_int::fromBytes(bytes);
}

// Zero counts as one bit.
std::string toBitCountHex(const mp_int& value) {
    DataBuffer form = secretBuffer();
    // The value 5 has three bits, so its count is written as 0003. The cast keeps 16 bits, so the
    // form holds for numbers of up to 65535 bits.
    form.appendUint16_be(static_cast<uint16_t>(std::max<size_t>(value.bitCount(), 1)));
    form.append(value.toBytes(1));
    return toHex(form);
}

}  // namespace

void ClsDh::UseKnownPrime(int index) {
    MethodFrame call(*this, "UseKnownPrime");
    engine_.useKnownPrimeByIndex(index);
}

bool ClsDh::GenPG(int numBits, int g) {
    MethodFrame call(*this, "GenPG");
    return call.finish(engine_.genPG(numBits, g, call.log()));
}

bool ClsDh::SetPG(std::string_view p, int g) {
    MethodFrame call(*this, "SetPG");
    const auto bytes = decodeHex(p);
    if (!bytes) return call.fail("Invalid hex input.");
    const auto prime = fromBitCountForm(bytes->view());
    if (!prime) return call.fail("Invalid P.");
    if (g == 0) return call.fail("Invalid G.");
    if (!engine_.setPG(*prime, static_cast<uint32_t>(g))) return call.fail("Invalid P.");
    return call.finish(true);
}

bool ClsDh::CreateE(int numBits, std::string& out) {
    MethodFrame call(*this, "CreateE");
    if (!engine_.create_E(numBits, call.log())) return call.finish(false);
    out = toBitCountHex(engine_.E());
    return call.finish(true);
}

bool ClsDh::FindK(std::string_view e, std::string& out) {
    MethodFrame call(*this, "FindK");
    const auto bytes = decodeHex(e);
    // A failed decode and a malformed number both end as nullopt, so one message serves for
    // either.
    const auto peerE = bytes ? fromBitCountForm(bytes->view()) : std::nullopt;
    if (!peerE) return call.fail("Input is not a bignum.");
    const auto secret = engine_.find_K(*peerE, call.log());
    if (!secret) return call.fail("Failed to find K.");
    out = toBitCountHex(*secret);
    return call.finish(true);
}

std::string ClsDh::get_P() const {
    return toBitCountHex(engine_.p());
}

}  // namespace vantrel
