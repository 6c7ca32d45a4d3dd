// The system's smart-card reader service, reached through its client library. The library is loaded on first use,
// once for the process, and never unloaded; the calls below are its C interface as this system builds it, with words,
// results and handles the width of a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::pcsc {

using Word = unsigned long;
using Result = long;
using Handle = long;  ///< a context or a card connection

constexpr Word kMaxAtrSize = 33;
constexpr Word kAutoAllocate = static_cast<Word>(-1);
constexpr Word kInfinite = 0xFFFFFFFF;

struct ReaderState {
    const char* reader = nullptr;
    void* userData = nullptr;
    Word currentState = 0;
    Word eventState = 0;
    Word atrLength = 0;
    unsigned char atr[kMaxAtrSize] = {};
};

/// The protocol header of a transmission.
struct IoRequest {
    Word protocol = 0;
    Word length = sizeof(IoRequest);
};

namespace scope {
constexpr Word user = 0, terminal = 1, system = 2;
}
namespace share {
constexpr Word exclusive = 1, shared = 2, direct = 3;
}
namespace protocol {
constexpr Word undefined = 0, t0 = 1, t1 = 2, raw = 4;
}
namespace disposition {
constexpr Word leave = 0, reset = 1, unpower = 2, eject = 3;
}
/// Reader states of a status wait.
namespace state {
constexpr Word unaware = 0, ignore = 0x1, changed = 0x2, unknown = 0x4, unavailable = 0x8, empty = 0x10, present = 0x20,
               atrMatch = 0x40, exclusive = 0x80, inUse = 0x100, mute = 0x200;
}
/// Card states of a status read: one bit each.
namespace card {
constexpr Word unknown = 0x1, absent = 0x2, present = 0x4, swallowed = 0x8, powered = 0x10, negotiable = 0x20,
               specific = 0x40;
}

/// Each entry is null when the library does not export it.
struct Library {
    Result (*establishContext)(Word scope, const void* reserved1, const void* reserved2, Handle* context);
    Result (*releaseContext)(Handle context);
    Result (*listReaders)(Handle context, const char* groups, char* readers, Word* length);
    Result (*listReaderGroups)(Handle context, char* groups, Word* length);
    Result (*freeMemory)(Handle context, const void* memory);
    Result (*connect)(Handle context, const char* reader, Word shareMode, Word preferredProtocols, Handle* card,
                      Word* activeProtocol);
    Result (*reconnect)(Handle card, Word shareMode, Word preferredProtocols, Word initialization,
                        Word* activeProtocol);
    Result (*disconnect)(Handle card, Word disposition);
    Result (*status)(Handle card, char* readerName, Word* readerLength, Word* state, Word* protocol, unsigned char* atr,
                     Word* atrLength);
    Result (*getStatusChange)(Handle context, Word timeoutMs, ReaderState* states, Word count);
    Result (*cancel)(Handle context);
    Result (*beginTransaction)(Handle card);
    Result (*endTransaction)(Handle card, Word disposition);
    Result (*transmit)(Handle card, const IoRequest* sendHeader, const unsigned char* sendBuffer, Word sendLength,
                       IoRequest* receiveHeader, unsigned char* receiveBuffer, Word* receiveLength);
    Result (*control)(Handle card, Word controlCode, const void* sendBuffer, Word sendLength, void* receiveBuffer,
                      Word receiveLength, Word* bytesReturned);
    Result (*getAttrib)(Handle card, Word attributeId, unsigned char* buffer, Word* length);
};

/// The client library of the reader service when nothing else is named.
constexpr std::string_view kDefaultLibrary = "libpcsclite.so.1";

enum class LoadOutcome { loaded, failedNow, failedBefore };

struct LoadResult {
    LoadOutcome outcome;
    std::string error;  ///< why the load failed now
};

/// Loads the library once for the process: `path` (or kDefaultLibrary when empty) counts only at the first call.
LoadResult loadLibrary(std::string_view path);
/// Null until a load succeeded.
const Library* library();

/// Results are reported by their low 32 bits, as the published codes are.
constexpr uint32_t resultCode(Result result) {
    return static_cast<uint32_t>(static_cast<unsigned long>(result) & 0xFFFFFFFFu);
}

}  // namespace vantrel::pcsc
