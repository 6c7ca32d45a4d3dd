// Receiving. Every method first serves the connection's read-ahead buffer, and leaves there what it read too far.
#include <algorithm>

#include "api/net/cls_socket.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/string_edit.h"
#include "fs/io/output_file.h"
#include "platform/memory_pages.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_conversion.h"
#include "text/charset/whole_characters.h"

namespace vantrel {
namespace {

/// Room that is made on the caller's word alone. Beyond it the output grows with what arrives.
constexpr size_t kLargestReservation = 64 * 1024 * 1024;
/// From this count on, the room for the bytes can hold a large page. The kernel zeroes each page as the receive first
/// writes to it, while it is still in the cache; asking for all of them before receiving would zero them all first and
/// write the whole room twice.
constexpr size_t kLargePagedReservation = 2 * 1024 * 1024;
constexpr size_t kMostLoggedBytes = 200;

uint32_t toInteger(ByteView bytes, bool bigEndian) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) value = value << 8 | bytes[bigEndian ? i : bytes.size() - 1 - i];
    return value;
}

bool appendToFile(std::string_view path, ByteView bytes, LogBase& log) {
    OutputFile file;
    return file.openForAppend(path, log) && file.writeBytes(bytes, log) && file.closeOutputFile(log);
}

}  // namespace

template <class Body>
bool ClsSocket::receiveMethod(std::string_view name, Body body, MethodFrame::Header header) {
    Call call(*this, name, header);
    // A clone may be receiving too, and the body may let go of the connection.
    const Ref<Socket2> shared = connection_;
    const auto receiving = shared ? std::unique_lock(shared->receiveLock()) : std::unique_lock<std::recursive_mutex>();
    return transfer(call, reading_, ReceiveFailReason, "Another thread is already reading this socket.", body);
}

size_t ClsSocket::receiveSize() const {
    const auto size = static_cast<uint32_t>(ReceivePacketSize);
    return size == 0 ? kDefaultReceiveSize : size;
}

/// Appends at least one byte.
bool ClsSocket::readMore(DataBuffer& out, size_t maxBytes, Call& call) {
    if (connection_->receiveAtLeast(out, out.size() + 1, maxBytes, maxReadIdleMs_, call.params, call.log()))
        return true;
    ReceiveFailReason = failReasonOf(call.params);
    return false;
}

void ClsSocket::keepSurplus(DataBuffer& out, size_t wantedSize) {
    if (out.size() > wantedSize) getReadAheadBuffer().append(out.view().subspan(wantedSize));
    out.truncate(wantedSize);
}

bool ClsSocket::receiveBytes(DataBuffer& out, Call& call) {
    if (!checkConnection(ReceiveFailReason, call.log())) return false;
    const size_t start = out.size();
    const bool wasBuffered = getReadAheadBuffer().takeInto(out) > 0;
    if (!wasBuffered && !readMore(out, receiveSize(), call)) {
        call.params.logSocketResults("socketErr", call.log());
        return false;
    }
    record(wasBuffered ? "ReceiveBytes0" : "ReceiveBytes", out.view().subspan(start));
    return true;
}

bool ClsSocket::receiveBytesN(size_t count, DataBuffer& out, Call& call) {
    LogBase& log = call.log();
    LogContextExitor context(log, "receiveBytesN", log.verbose());
    if (count == 0) {
        log.LogError("The application requested 0 bytes.");
        return true;
    }
    if (log.verbose()) log.LogDataLong("NumBytesToReceive", count);
    if (!checkConnection(ReceiveFailReason, log)) return false;
    if (log.verbose()) log.LogDataLong("BufferedInSize", getReadAheadBuffer().getViewSize());
    call.progress().addToTotal(static_cast<int64_t>(count));
    // TLS delivers whole records, so the last one may reach beyond the count.
    const size_t overshoot = connection_->isTls() ? tls::kMaxPlaintextSize : 0;
    if (out.empty()) {
        out.reserve(std::clamp<size_t>(count, kDefaultReceiveSize, kLargestReservation) + overshoot);
        if (count >= kLargePagedReservation) adviseLargePages(out.data(), out.capacity());
    }
    return receiveN(count, out, call);
}

/// For a result that cannot hold a part: after a failure the bytes that did come wait for the next call.
bool ClsSocket::receiveAllOrNothing(size_t count, DataBuffer& out, Call& call) {
    if (receiveBytesN(count, out, call)) return true;
    if (!out.empty()) getReadAheadBuffer().append(out);
    return false;
}

bool ClsSocket::receiveN(size_t count, DataBuffer& out, Call& call) {
    LogBase& log = call.log();
    const size_t start = out.size();
    const size_t end = start + count;
    const size_t buffered = getReadAheadBuffer().getViewSize();
    call.progress().consumeProgressNoAbort(static_cast<int64_t>(getReadAheadBuffer().takeInto(out, count)), log);
    record(buffered > count ? "ReceiveN1" : "ReceiveN0", out.view().subspan(start));
    if (buffered == count) log.LogInfo("Data already buffered and ready.");

    // A long count is read exactly, straight into the output. A short one reads ahead for the calls that follow.
    const size_t leastRead = count < receiveSize() ? receiveSize() : 1;
    while (out.size() < end) {
        const size_t readStart = out.size();
        if (!readMore(out, std::max(end - readStart, leastRead), call)) {
            log.LogError("Failed status...");
            call.params.logSocketResults("receiveN", log);
            return false;
        }
        keepSurplus(out, end);
        record(out.size() == end ? "ReceiveN2" : "ReceiveN3", out.view().subspan(readStart));
    }
    return true;
}

bool ClsSocket::receiveMaxN(size_t maxBytes, DataBuffer& out, Call& call) {
    const size_t buffered = getReadAheadBuffer().getViewSize();
    const size_t taken = getReadAheadBuffer().takeInto(out, maxBytes);
    if (taken < maxBytes && !readMore(out, receiveSize(), call)) return false;
    keepSurplus(out, maxBytes);
    record(buffered > maxBytes ? "ReceiveMaxN1" : "ReceiveMaxN0", out.view().first(taken));
    record("ReceiveMaxN2", out.view().subspan(taken));
    return true;
}

bool ClsSocket::receiveUntilByte(int byte, DataBuffer& out, Call& call) {
    if (!checkConnection(ReceiveFailReason, call.log())) return false;
    const auto delimiter = static_cast<char>(std::clamp(byte, 0, UINT8_MAX));
    size_t start = out.size();
    size_t found = asText(getReadAheadBuffer().getViewData()).find(delimiter);
    const bool wasBuffered = found != std::string_view::npos;
    getReadAheadBuffer().takeInto(out, wasBuffered ? found + 1 : SIZE_MAX);
    record(wasBuffered ? "ReceiveUntilByte1" : "ReceiveUntilByte0", out.view().subspan(start));
    while (found == std::string_view::npos) {
        start = out.size();
        if (!readMore(out, receiveSize(), call)) return false;
        found = out.text().find(delimiter, start);
        if (found != std::string_view::npos) keepSurplus(out, found + 1);
        record(found != std::string_view::npos ? "ReceiveUntilByte3" : "ReceiveUntilByte2", out.view().subspan(start));
    }
    return true;
}

/// Text ends at a zero.
std::string ClsSocket::decodeText(ByteView bytes) const {
    std::string text;
    if (codePage_ == kCodePageUtf8) {
        text = asText(bytes);
    } else if (codePage_ == kCodePageAnsi) {
        text = ansiToUtf8(asText(bytes));
    } else {
        text = textFromCharset(bytes, codePageToCharsetName(codePage_));
    }
    chopAtFirstChar(text, '\0');
    return text;
}

void ClsSocket::logUnreadableText(ByteView bytes, LogBase& log) const {
    if (equalsIgnoreCase(stringCharset_, "ansi")) {
        log.LogError("Failed to interpret received bytes as ANSI characters.");
        log.LogDataLong("AnsiCodePage", kCodePageAnsi);
        if (bytes.size() >= kMostLoggedBytes) log.LogInfo("Logging 1st 200 bytes received.");
        log.LogDataHex("receivedDataHexEncoded", bytes.first(std::min(bytes.size(), kMostLoggedBytes)));
    } else if (codePage_ != kCodePageUtf8 && bytes.size() >= 2) {
        log.LogError("Did not receive text in the expected character encoding.");
        log.LogData("charEncoding", stringCharset_);
    }
}

bool ClsSocket::receiveString(std::string& out, Call& call) {
    LogBase& log = call.log();
    if (!checkConnection(ReceiveFailReason, log)) return false;
    if (log.verbose()) log.LogData("stringCharset", stringCharset_);
    DataBuffer bytes;
    const size_t buffered = getReadAheadBuffer().takeInto(bytes);

    // The start of a character waits for its rest, unless the peer has closed and the rest will never come.
    size_t whole = wholeCharactersLength(codePage_, bytes);
    while (whole == 0 && readMore(bytes, receiveSize(), call)) whole = wholeCharactersLength(codePage_, bytes);
    if (call.params.connectionClosed) whole = bytes.size();
    keepSurplus(bytes, whole);
    if (whole == 0) {
        dropDeadConnection(call.params, log);
        return log.fail("Received 0 bytes for string.");
    }
    ReceiveFailReason = 0;
    record(whole <= buffered ? "ReceiveString0" : "ReceiveString1", bytes);
    out = decodeText(bytes);
    if (out.empty()) logUnreadableText(bytes, log);
    return true;
}

ReadUntilMatchSrc::Received ClsSocket::rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs,
                                                       _vnIoParams& io, LogBase& log) {
    const size_t start = out.size();
    const Received received = connection_->rumReceiveBytes(out, maxBytes, timeoutMs, io, log);
    record("ReceiveUntilMatch", out.view().subspan(start));
    return received;
}

bool ClsSocket::receiveUntilMatchX(std::string_view match, std::string& out, Call& call) {
    LogBase& log = call.log();
    LogContextExitor context(log, "receiveUntilMatchX", log.verbose());
    const DataBuffer delimiter = encodeText(match);
    if (delimiter.empty()) {
        ReceiveFailReason = kBadArgument;
        if (match.empty()) return log.fail("Match string is zero length.");
        log.LogData("charset", stringCharset_);
        log.LogData("matchString", match);
        return log.fail("Match string is zero length after converting to charset.");
    }
    const bool wide = isUtf16(codePage_) || isUtf32(codePage_);
    DataBuffer bytes;
    if (!connection_) {
        log.LogError("No buffer for reading until match.");
    } else if (rumReceiveUntilMatchDb(delimiter, {}, bytes, {receiveSize(), maxReadIdleMs_}, call.params, log) ==
               Matched::yes) {
        if (log.verbose()) log.LogDataLong("numBytesReceived", bytes.size());
        out = decodeText(bytes);
        return true;
    }
    ReceiveFailReason = failReasonOf(call.params);
    call.params.logSocketResults(wide ? "receiveUntilMatchDb" : "receiveUntilMatchSb", log);
    dropDeadConnection(call.params, log);
    return log.fail(wide ? "Failed to receive to matching bytes." : "Failed to receive to a match string.");
}

bool ClsSocket::receiveInt(std::string_view method, size_t size, bool bigEndian, bool isUnsigned) {
    return receiveMethod(method, [&](Call& call) -> bool {
        LogContextExitor context(call.log(), "receiveInt");
        DataBuffer bytes;
        if (!receiveAllOrNothing(size, bytes, call)) return call.log().fail("Failed to receive bytes.");
        const uint32_t value = toInteger(bytes, bigEndian);
        const uint32_t signBit = isUnsigned ? 0 : 1U << (8 * size - 1);
        ReceivedInt = static_cast<int>((value ^ signBit) - signBit);
        return true;
    });
}

bool ClsSocket::ReceiveByte(bool isUnsigned) {
    return receiveInt("ReceiveByte", 1, true, isUnsigned);
}

bool ClsSocket::ReceiveInt16(bool bigEndian, bool isUnsigned) {
    return receiveInt("ReceiveInt16", 2, bigEndian, isUnsigned);
}

bool ClsSocket::ReceiveInt32(bool bigEndian) {
    return receiveInt("ReceiveInt32", 4, bigEndian, true);
}

int ClsSocket::ReceiveCount() {
    int count = -1;
    receiveMethod("ReceiveCount", [&](Call& call) {
        LogBase& log = call.log();
        DataBuffer bytes;
        if (receiveAllOrNothing(4, bytes, call)) {
            count = static_cast<int>(toInteger(bytes, !BigEndian));
        } else {
            log.LogError("Failed to receive 4 bytes for count");
            log.LogDataLong("receiveCount", bytes.size());
        }
        if (log.verbose()) log.LogDataLong("BigEndian", int{BigEndian});
        return count != -1;
    });
    return count;
}

bool ClsSocket::ReceiveBytes(DataBuffer& out) {
    return receiveMethod("ReceiveBytes", [&](Call& call) { return receiveBytes(out, call); });
}

bool ClsSocket::ReceiveBd(ClsBinData& binData) {
    return receiveMethod("ReceiveBd", [&](Call& call) { return receiveBytes(binData.data, call); });
}

bool ClsSocket::ReceiveBytesENC(std::string_view encoding, std::string& out) {
    return receiveMethod("ReceiveBytesENC", [&](Call& call) {
        DataBuffer bytes;
        if (!receiveBytes(bytes, call)) return false;
        out = _clsEncode(encoding).encode(bytes);
        return true;
    });
}

bool ClsSocket::ReceiveBytesToFile(std::string_view path) {
    return receiveMethod("ReceiveBytesToFile", [&](Call& call) -> bool {
        DataBuffer bytes;
        if (!receiveBytes(bytes, call)) return false;
        if (appendToFile(path, bytes, call.log())) return true;
        keepSurplus(bytes, 0);
        call.log().LogData("filename", path);
        return call.log().fail("Failed to write complete file (2)");
    });
}

bool ClsSocket::ReceiveBytesN(uint32_t numBytes, DataBuffer& out) {
    return receiveMethod("ReceiveBytesN", [&](Call& call) { return receiveBytesN(numBytes, out, call); });
}

bool ClsSocket::ReceiveBdN(uint32_t numBytes, ClsBinData& binData) {
    return receiveMethod("ReceiveBdN", [&](Call& call) { return receiveBytesN(numBytes, binData.data, call); });
}

bool ClsSocket::ReceiveNBytesENC(uint32_t numBytes, std::string_view encoding, std::string& out) {
    return receiveMethod("ReceiveNBytesENC", [&](Call& call) {
        DataBuffer bytes;
        if (!receiveAllOrNothing(numBytes, bytes, call)) return false;
        if (!bytes.empty()) out = _clsEncode(encoding).encode(bytes);
        return true;
    });
}

bool ClsSocket::ReceiveUntilByte(int byte, DataBuffer& out) {
    return receiveMethod("ReceiveUntilByte", [&](Call& call) { return receiveUntilByte(byte, out, call); });
}

bool ClsSocket::ReceiveUntilByteBd(int byte, ClsBinData& binData) {
    return receiveMethod("ReceiveUntilByteBd", [&](Call& call) { return receiveUntilByte(byte, binData.data, call); });
}

bool ClsSocket::ReceiveString(std::string& out) {
    return receiveMethod("ReceiveString", [&](Call& call) { return receiveString(out, call); });
}

bool ClsSocket::ReceiveSb(ClsStringBuilder& builder) {
    return receiveMethod("ReceiveSb", [&](Call& call) {
        std::string text;
        if (!receiveString(text, call)) return false;
        builder.text.appendUtf8(text);
        return true;
    });
}

bool ClsSocket::ReceiveStringMaxN(int maxBytes, std::string& out) {
    return receiveMethod("ReceiveStringMaxN", [&](Call& call) -> bool {
        call.log().LogDataLong("maxBytes", maxBytes);
        if (maxBytes == 0) {
            ReceiveFailReason = kBadArgument;
            return call.log().fail("maxBytes is 0");
        }
        if (!checkConnection(ReceiveFailReason, call.log())) return false;
        DataBuffer bytes;
        if (!receiveMaxN(static_cast<uint32_t>(maxBytes), bytes, call)) {
            keepSurplus(bytes, 0);
            return false;
        }
        out = decodeText(bytes);
        return true;
    });
}

bool ClsSocket::ReceiveStringUntilByte(int byte, std::string& out) {
    return receiveMethod("ReceiveStringUntilByte", [&](Call& call) {
        DataBuffer bytes;
        if (!receiveUntilByte(byte, bytes, call)) {
            keepSurplus(bytes, 0);
            return false;
        }
        bytes.shorten(1);
        out = decodeText(bytes);
        return true;
    });
}

bool ClsSocket::ReceiveUntilMatch(std::string_view match, std::string& out) {
    return receiveMethod("ReceiveUntilMatch", [&](Call& call) { return receiveUntilMatchX(match, out, call); });
}

bool ClsSocket::ReceiveToCRLF(std::string& out) {
    const auto receiveLine = [&](Call& call) -> bool {
        LogContextExitor context(call.log(), "receiveToCRLF", call.log().verbose());
        if (!checkConnection(ReceiveFailReason, call.log())) return call.log().fail("Not connected for receiving...");
        return receiveUntilMatchX("\r\n", out, call);
    };
    return receiveMethod("ReceiveToCRLF", receiveLine, MethodFrame::Header::Full);
}

}  // namespace vantrel
