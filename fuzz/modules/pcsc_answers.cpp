// A client library of the smart-card reader service whose answers come from the file that recorded_answers.h reads.
// Results index kResults. Readers and groups are lists of zero-terminated names as the service gives them. A status
// is the state and protocol (a byte each), then the reader's name; the ATR is the answer of Call::Atr. A status
// change gives each reader its event state (four bytes), the length of its ATR (a byte) and the ATR. Asking for the
// size of a list takes nothing.
#include <cstdlib>
#include <cstring>

#include "platform/pcsc_library.h"
#include "recorded_answers.h"

using namespace vantrel::pcsc;
using vantrel::fuzz::loadBe32;

namespace {

enum class Call : uint8_t {
    EstablishContext,
    ListReaders,
    ListReaderGroups,
    Connect,
    Reconnect,
    Status,
    Atr,
    StatusChange,
    Transmit,
    Control,
    Attribute,
    Other,
    Count
};

constexpr Result kResults[] = {0,
                               static_cast<Result>(0x80100008),   // insufficient buffer
                               static_cast<Result>(0x8010000C),   // no smart card
                               static_cast<Result>(0x80100069),   // removed card
                               static_cast<Result>(0x8010002E),   // no readers available
                               static_cast<Result>(0x8010000A),   // timeout
                               static_cast<Result>(0x80100017),   // reader unavailable
                               static_cast<Result>(0x80100002)};  // cancelled
constexpr Result kInsufficientBuffer = kResults[1];

vantrel::fuzz::RecordedAnswers<Result, static_cast<size_t>(Call::Count)> answers(kResults);
using Answer = decltype(answers)::Answer;

Answer take(Call call) {
    return answers.take(static_cast<size_t>(call));
}

/// Bytes into a buffer of the caller's, or one of ours that SCardFreeMemory frees, or only their size.
Result deliver(const Answer& answer, std::span<const uint8_t> bytes, void* out, Word* length) {
    if (answer.result != 0) return answer.result;
    if (*length == kAutoAllocate && out) {
        void* block = std::malloc(std::max<size_t>(bytes.size(), 1));
        std::memcpy(block, bytes.data(), bytes.size());
        *static_cast<void**>(out) = block;
    } else if (out && *length < bytes.size()) {
        *length = bytes.size();
        return kInsufficientBuffer;
    } else if (out) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    *length = bytes.size();
    return 0;
}

/// The size alone takes nothing, so that the next call gets the same list.
Result names(Call call, char* out, Word* length) {
    const Answer* next = answers.peek(static_cast<size_t>(call));
    if (!out && next) {
        *length = next->data.size();
        return next->result;
    }
    const Answer answer = take(call);
    return deliver(answer, answer.data, out, length);
}

Word protocolOf(const Answer& answer, size_t at) {
    return answer.data.size() > at ? answer.data[at] : protocol::t1;
}

}  // namespace

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED Result SCardEstablishContext(Word, const void*, const void*, Handle* context) {
    answers.read();
    *context = 1;
    return take(Call::EstablishContext).result;
}
EXPORTED Result SCardReleaseContext(Handle) {
    return take(Call::Other).result;
}

EXPORTED Result SCardListReaders(Handle, const char*, char* readers, Word* length) {
    return names(Call::ListReaders, readers, length);
}
EXPORTED Result SCardListReaderGroups(Handle, char* groups, Word* length) {
    return names(Call::ListReaderGroups, groups, length);
}
EXPORTED Result SCardFreeMemory(Handle, const void* memory) {
    std::free(const_cast<void*>(memory));
    return 0;
}

EXPORTED Result SCardConnect(Handle, const char*, Word, Word, Handle* card, Word* active) {
    const Answer answer = take(Call::Connect);
    *card = 2;
    *active = protocolOf(answer, 0);
    return answer.result;
}
EXPORTED Result SCardReconnect(Handle, Word, Word, Word, Word* active) {
    const Answer answer = take(Call::Reconnect);
    *active = protocolOf(answer, 0);
    return answer.result;
}
EXPORTED Result SCardDisconnect(Handle, Word) {
    return take(Call::Other).result;
}

EXPORTED Result SCardStatus(Handle, char* reader, Word* readerLength, Word* state, Word* active, unsigned char* atr,
                            Word* atrLength) {
    const Answer answer = take(Call::Status);
    const std::span<const uint8_t> data = answer.data;
    if (state) *state = data.empty() ? card::present | card::powered : Word{1} << (data[0] % 7);
    if (active) *active = protocolOf(answer, 1);
    if (atr && atrLength) {
        const Answer atrAnswer = take(Call::Atr);
        const Result result = deliver(atrAnswer, atrAnswer.data, atr, atrLength);
        if (result != 0) return result;
    }
    if (!readerLength) return answer.result;
    return deliver(answer, data.subspan(std::min<size_t>(data.size(), 2)), reader, readerLength);
}

EXPORTED Result SCardGetStatusChange(Handle, Word, ReaderState* states, Word count) {
    const Answer answer = take(Call::StatusChange);
    size_t at = 0;
    for (ReaderState& reader : std::span(states, count)) {
        if (at + 5 > answer.data.size()) break;
        reader.eventState = loadBe32(&answer.data[at]);
        reader.atrLength = std::min<size_t>({answer.data[at + 4], kMaxAtrSize, answer.data.size() - at - 5});
        std::memcpy(reader.atr, answer.data.data() + at + 5, reader.atrLength);
        at += 5 + reader.atrLength;
    }
    return answer.result;
}

EXPORTED Result SCardCancel(Handle) {
    return take(Call::Other).result;
}
EXPORTED Result SCardBeginTransaction(Handle) {
    return take(Call::Other).result;
}
EXPORTED Result SCardEndTransaction(Handle, Word) {
    return take(Call::Other).result;
}

EXPORTED Result SCardTransmit(Handle, const IoRequest*, const unsigned char*, Word, IoRequest*, unsigned char* response,
                              Word* responseLength) {
    const Answer answer = take(Call::Transmit);
    return deliver(answer, answer.data, response, responseLength);
}

EXPORTED Result SCardControl(Handle, Word, const void*, Word, void* response, Word responseLength, Word* returned) {
    const Answer answer = take(Call::Control);
    Word length = responseLength;
    const Result result = deliver(answer, answer.data, response, &length);
    if (returned) *returned = length;
    return result;
}

EXPORTED Result SCardGetAttrib(Handle, Word, unsigned char* buffer, Word* length) {
    const Answer answer = take(Call::Attribute);
    return deliver(answer, answer.data, buffer, length);
}
