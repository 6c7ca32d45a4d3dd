#include "fs/io/output_filters.h"

#include <algorithm>

#include "core/checksums.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "fs/io/data_transform.h"

namespace vantrel {

bool TransformOutput::_writeBytes(ByteView bytes, LogBase& log) {
    for (; !bytes.empty(); bytes = bytes.subspan(piece_.size())) {
        piece_.assign(bytes.first(std::min(bytes.size(), kStreamBlockSize)));
        if (!transform_.encodeInPlace(piece_, log)) return log.fail("transform/encode failed.");
        if (!target_.writeBytes(piece_, log)) return log.fail("Failed to write encoded bytes.");
    }
    return true;
}

bool Adler32Output::_writeBytes(ByteView bytes, LogBase& log) {
    adler32_ = adler32Update(adler32_, bytes);
    return target_.writeBytes(bytes, log);
}

bool BufferedOutput::_writeBytes(ByteView bytes, LogBase& log) {
    if (pending_.size() + bytes.size() > kStreamBlockSize && !flush(log)) return false;
    if (bytes.size() >= kStreamBlockSize) return target_.writeBytes(bytes, log);
    pending_.append(bytes);
    return true;
}

bool BufferedOutput::flush(LogBase& log) {
    const bool written = target_.writeBytes(pending_, log);
    pending_.clear();
    return written && !failed();
}

bool BufferedOutput::seekAbsolute(uint64_t position, LogBase& log) {
    return flush(log) && target_.seekAbsolute(position, log);
}

bool BufferedOutput::seekToEnd(LogBase& log) {
    return flush(log) && target_.seekToEnd(log);
}

bool BufferedOutput::resetOutput(LogBase& log) {
    pending_.clear();
    return target_.resetOutput(log);
}

bool OutputPipeCrlf::_writeBytes(ByteView bytes, LogBase& log) {
    if (mode_ != Mode::crlf && mode_ != Mode::lf && mode_ != Mode::cr) return target_.writeBytes(bytes, log);
    converted_.clear();
    for (const uint8_t byte : bytes) convert(byte);
    return target_.writeBytes(converted_, log);
}

void OutputPipeCrlf::convert(uint8_t byte) {
    const bool afterCr = std::exchange(afterCr_, byte == '\r');
    if (mode_ == Mode::crlf) {
        // Whichever half of the pair is missing is supplied.
        if (afterCr != (byte == '\n')) converted_.appendChar(afterCr ? '\n' : '\r');
        converted_.appendChar(byte);
    } else if (byte != '\r' && byte != '\n') {
        converted_.appendChar(byte);
    } else if (byte == '\r' || !afterCr) {
        converted_.appendChar(mode_ == Mode::lf ? '\n' : '\r');
    }
}

bool ReroutingOutput::_writeBytes(ByteView bytes, LogBase& log) {
    const bool tooLarge = rerouteSize_ != 0 && !path_.empty() && memory_.size() + bytes.size() > rerouteSize_;
    if (tooLarge && !reroute(log)) return false;
    if (rerouted()) return file_.writeBytes(bytes, log);
    memory_.append(bytes);
    return true;
}

bool ReroutingOutput::reroute(LogBase& log) {
    log.LogInfo("Rerouting in-memory output to file because of size.");
    log.LogDataLong("rerouteSize", std::exchange(rerouteSize_, 0));
    if (!file_.createFile(path_, log)) return true;
    if (!file_.writeBytes(memory_, log)) return false;
    memory_ = {};
    return true;
}

}  // namespace vantrel
