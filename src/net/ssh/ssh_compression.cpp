/*
 * Compresses outgoing and inflates incoming SSH payloads, each direction with a zlib stream of its
 * own that lives across packets. A stream is created at its first packet and dropped by a restart,
 * so restarts must coincide with those of the peer. The mode flags are only stored here; neither
 * `compress` nor `inflate` consults them.
 */
#include "net/ssh/ssh_compression.h"

#include "compress/deflate/deflate_state.h"
#include "compress/deflate/inflate_state.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

constexpr int kSshDeflateLevel = 3;
constexpr size_t kSmallPayload = 64;
constexpr uint32_t kStoredAfterPoorCompression = 16;
constexpr size_t kMaxInflatedPayload = 256 * 1024;

}  // namespace

SshCompression::SshCompression() = default;
SshCompression::~SshCompression() = default;

void SshCompression::restartOutgoing() {
    deflater_.reset();
    storeOnlyCountdown_ = 0;
}

void SshCompression::restartIncoming() {
    inflater_.reset();
}

void SshCompression::setModes(bool outgoing, bool incoming) {
    outgoing_ = outgoing;
    incoming_ = incoming;
}

bool SshCompression::compress(DataBuffer& payload, LogBase& log) {
    if (!deflater_) deflater_ = std::make_unique<DeflateState>(DeflateFormat::Zlib, kSshDeflateLevel);
    // Stored payloads still pass through the same deflater, which keeps the stream continuous for
    // the peer.
    const bool storeOnly = storeOnlyCountdown_ > 0;
    if (storeOnly) --storeOnlyCountdown_;
    scratch_.clear();
    OutputDataBuffer output(scratch_);
    if (!deflater_->writeFlushed(payload.view(), storeOnly, output, log)) return false;
    const size_t size = payload.size();
    // Poor means saving less than an eighth. For 800 bytes, a result of 701 starts the countdown
    // and 700 does not.
    if (!storeOnly && size > kSmallPayload && scratch_.size() + size / 8 > size)
        storeOnlyCountdown_ = kStoredAfterPoorCompression;
    std::swap(payload, scratch_);
    return true;
}

bool SshCompression::inflate(ByteView packet, DataBuffer& payload, LogBase& log) {
    const bool starting = !inflater_;
    if (starting) inflater_ = std::make_unique<InflateState>(DeflateFormat::Zlib);
    OutputDataBuffer output(payload);
    if (!inflater_->write(packet, output, log) || inflater_->failed()) {
        log.LogError(starting ? "Failed to begin zlib decompression." : "Failed to continue zlib decompression.");
        return false;
    }
    // Checked after inflating, and against the whole buffer, including bytes it held before the
    // call.
    if (payload.size() > kMaxInflatedPayload) {
        log.LogError("A compressed SSH packet inflates beyond the largest payload accepted.");
        return false;
    }
    return true;
}

}  // namespace vantrel
