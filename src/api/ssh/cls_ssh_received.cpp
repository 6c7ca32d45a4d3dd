// Ssh: handing out what channels have received, as text or bytes, taking it or only looking.
#include "api/ssh/cls_ssh.h"

#include <algorithm>

#include "core/log_base.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// ESC 7, ESC [ r, ESC [ 999;999 H, ESC [ 6 n, ESC 8: a probe of the terminal's size.
constexpr uint8_t kSizeProbe[] = {0x1B, 0x37, 0x1B, 0x5B, 0x72, 0x1B, 0x5B, 0x39, 0x39, 0x39, 0x3B,
                                  0x39, 0x39, 0x39, 0x48, 0x1B, 0x5B, 0x36, 0x6E, 0x1B, 0x38};
/// A colour or attribute sequence ends with an 'm' this close to its ESC.
constexpr size_t kColourSequenceLimit = 16;

}  // namespace

void stripTerminalColours(DataBuffer& buffer) {
    const ByteView in = buffer.view();
    DataBuffer kept;
    kept.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in[i] != 0x1B) {
            kept.appendChar(in[i++]);
            continue;
        }
        if (in.size() - i >= sizeof kSizeProbe && std::equal(std::begin(kSizeProbe), std::end(kSizeProbe), &in[i])) {
            i += sizeof kSizeProbe;
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '[') {
            size_t m = i + 2;
            while (m < in.size() && m - i < kColourSequenceLimit && in[m] != 'm') ++m;
            if (m < in.size() && m - i < kColourSequenceLimit) {
                i = m + 1;
                continue;
            }
        }
        kept.appendChar(in[i++]);
    }
    buffer = std::move(kept);
}

bool ClsSsh::decodeInto(ByteView bytes, std::string_view charset, std::string& out, LogBase& log) {
    return setFromDbCharsetName(out, charset, bytes, log);
}

bool ClsSsh::GetReceivedText(int channel, std::string_view charset, std::string& out) {
    MethodFrame call(*this, "GetReceivedText");
    LogBase& log = call.log();
    out.clear();
    if (log.verbose()) {
        log.LogDataLong("channel", channel);
        log.LogData("charset", charset);
    }
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return call.finish(false);
    if (StripColorCodes) stripTerminalColours(held->m_dataPickup);
    if (log.verbose()) log.LogDataLong("numBytes", held->m_dataPickup.size());
    (void)decodeInto(held->m_dataPickup.view(), charset, out, log);
    held->m_dataPickup.clear();
    cleanupAfter(std::move(held));
    return call.finish(true);
}

void ClsSsh::cleanupAfter(ChannelCheckout held) {
    const bool drainedAfterClose = held->receivedClose && held->isDrained();
    held.release();
    // The pool deletes a record only while nobody holds it, so the clean-up comes after the return.
    if (drainedAfterClose) pool_.moveClosedChannels();
}

bool ClsSsh::GetReceivedTextS(int channel, std::string_view substr, std::string_view charset, std::string& out) {
    MethodFrame call(*this, "GetReceivedTextS");
    LogBase& log = call.log();
    out.clear();
    if (log.verbose()) {
        log.LogDataLong("channel", channel);
        log.LogData("substr", substr);
        log.LogData("charset", charset);
    }
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return call.finish(false);
    const DataBuffer marker = textToCharset(substr, charset);
    if (StripColorCodes) stripTerminalColours(held->m_dataPickup);
    if (marker.empty()) return call.fail("Invalid substring or charset.");
    const std::string_view text = asText(held->m_dataPickup.view());
    const size_t at = text.find(asText(marker.view()));
    if (at != std::string_view::npos) {
        const size_t end = at + marker.size();
        (void)decodeInto(held->m_dataPickup.view().first(end), charset, out, log);
        held->m_dataPickup.removeHead(end);
        cleanupAfter(std::move(held));
    }
    return call.finish(true);
}

bool ClsSsh::getReceivedStderrText(int channel, std::string_view charset, std::string& out, LogBase& log) {
    const CritSecExitor lock(objectLock());
    log.LogDataLong("channel", channel);
    log.LogData("charset", charset);
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return false;
    log.LogDataLong("numBytes", held->extendedDataPickup.size());
    (void)decodeInto(held->extendedDataPickup.view(), charset, out, log);
    held->extendedDataPickup.clear();
    cleanupAfter(std::move(held));
    return true;
}

bool ClsSsh::GetReceivedStderrText(int channel, std::string_view charset, std::string& out) {
    MethodFrame call(*this, "GetReceivedStderrText");
    out.clear();
    return call.finish(getReceivedStderrText(channel, charset, out, call.log()));
}

bool ClsSsh::PeekReceivedText(int channel, std::string_view charset, std::string& out) {
    Call call(*this, "PeekReceivedText");
    LogBase& log = call.log();
    out.clear();
    log.LogDataLong("channel", channel);
    log.LogData("charset", charset);
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return call.finish(false);
    log.LogDataLong("numBytes", held->m_dataPickup.size());
    (void)decodeInto(held->m_dataPickup.view(), charset, out, log);
    return call.finish(true);
}

bool ClsSsh::getReceivedData(int channel, DataBuffer& out, LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "getReceivedData");
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) {
        log.LogDataLong("channel", channel);
        return false;
    }
    if (log.verbose()) log.LogDataLong("numBytes", held->m_dataPickup.size());
    if (out.empty()) {
        out = std::move(held->m_dataPickup);
    } else {
        out.append(held->m_dataPickup.view());
    }
    held->m_dataPickup.clear();
    cleanupAfter(std::move(held));
    return true;
}

bool ClsSsh::GetReceivedData(int channel, DataBuffer& out) {
    MethodFrame call(*this, "GetReceivedData");
    out.clear();
    return call.finish(getReceivedData(channel, out, call.log()));
}

bool ClsSsh::GetReceivedDataN(int channel, int numBytes, DataBuffer& out) {
    Call call(*this, "GetReceivedDataN");
    LogBase& log = call.log();
    out.clear();
    log.LogDataLong("channel", channel);
    log.LogDataLong("numBytes", numBytes);
    ChannelCheckout held = findChannel(channel, log, false);
    if (!held) return call.finish(false);
    DataBuffer& pickup = held->m_dataPickup;
    log.LogDataLong("numBytesAvailable", pickup.size());
    // Compared as unsigned, so that a negative count takes everything.
    const size_t n = std::min<size_t>(static_cast<uint32_t>(numBytes), pickup.size());
    out.append(pickup.view().first(n));
    pickup.removeHead(n);
    cleanupAfter(std::move(held));
    return call.finish(true);
}

bool ClsSsh::GetReceivedStderr(int channel, DataBuffer& out) {
    Call call(*this, "GetReceivedStderr", MethodFrame::Header::VersionOnly);
    out.clear();
    call.log().LogDataLong("channel", channel);
    ChannelCheckout held = findChannel(channel, call.log(), false);
    if (!held) return true;
    out.append(held->extendedDataPickup.view());
    held->extendedDataPickup.clear();
    cleanupAfter(std::move(held));
    return true;
}

int ClsSsh::GetReceivedNumBytes(int channel) {
    Call call(*this, "GetReceivedNumBytes", MethodFrame::Header::VersionOnly);
    call.log().LogDataLong("channel", channel);
    const ChannelCheckout held = findChannel(channel, call.log(), false);
    return held ? static_cast<int>(held->m_dataPickup.size()) : -1;
}

bool ClsSsh::channelDataContainsChar(int channel, uint8_t byte) {
    const CritSecExitor lock(objectLock());
    const ChannelCheckout held =
        channel < 0 ? ChannelCheckout() : pool_.checkoutAnyChannel(static_cast<uint32_t>(channel));
    if (!held) return false;
    const ByteView data = held->m_dataPickup.view();
    return std::find(data.begin(), data.end(), byte) != data.end();
}

}  // namespace vantrel
