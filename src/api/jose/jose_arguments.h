// Steps that the methods of Jwe and Jws share.
#pragma once

#include "core/secret_buffer.h"
#include "crypto/keys/public_key.h"
#include "frame/method_frame.h"
#include "jose/jose_common.h"

namespace vantrel {

/// Stores a value in one field of a recipient or signature, and finishes the call. Without a value the call fails.
template <class Slot, class Value>
bool storeInSlot(MethodFrame& call, std::vector<Slot>& slots, int index, std::optional<Value> Slot::*field,
                 std::optional<Value> value) {
    Slot* slot = joseSlot(slots, index, call.log());
    if (!slot || !value) return call.finish(false);
    slot->*field = std::move(value);
    return call.finish(true);
}

/// In a buffer that wipes itself.
std::optional<DataBuffer> decodedSecret(std::string_view text, std::string_view encoding, LogBase& log);
/// `kind` is "public" or "private".
std::optional<_vnPublicKey> copyOfKey(const _vnPublicKey& key, std::string_view kind, LogBase& log);
std::optional<DataBuffer> textInCharset(std::string_view text, std::string_view charset, bool withBom, LogBase& log);

/// Appends the text, if there is one, and finishes the call.
bool finishWithText(MethodFrame& call, const std::optional<std::string>& text, std::string& out);

}  // namespace vantrel
