/*
 * Wraps the PPMd model and its range coder as stream codecs. The encoder feeds the model a byte at
 * a time and drains the coder after each slice; finish adds the end mark. The decoder collects
 * input in held_ and decodes a symbol only when enough bytes are there for the longest one,
 * leaving the rest to finish. Both sides must begin with equal settings and make the same model
 * updates.
 */
#include "compress/ppmd/ppmd.h"

#include "compress/ppmd/ppmd_model.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

using namespace ppmd;

constexpr size_t kSliceSize = 64 * 1024;

class PpmdEncoder final : public StreamCodec {
public:
    explicit PpmdEncoder(const PpmdSettings& settings) : model_(settings) {}

    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        while (!input.empty()) {
            for (const uint8_t byte : takeFront(input, kSliceSize)) model_.encode(coder_, byte);
            if (!drain(output, log)) return false;
        }
        return true;
    }

    bool finish(_vnOutput& output, LogBase& log) override {
        // No state matches the end mark, so the model escapes from context to context until none
        // is left.
        model_.encode(coder_, PpmdModel::kEndMark);
        coder_.finish();
        return drain(output, log);
    }

private:
    bool drain(_vnOutput& output, LogBase& log) {
        if (coder_.failed()) return log.fail("The PPMd model's counts have outgrown its range coder.");
        return drainInto(output, coder_.bytes, log);
    }

    PpmdModel model_;
    RangeEncoder coder_;
};

class PpmdDecoder final : public StreamCodec {
public:
    explicit PpmdDecoder(const PpmdSettings& settings)
        : model_(settings), maxSymbolBytes_(RangeDecoder::kMaxBytesPerStep * (settings.maxOrder + 1)) {}

    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        while (!input.empty() && !finished_) {
            held_.append(takeFront(input, kSliceSize));
            if (!decode(maxSymbolBytes_, output, log)) return false;
        }
        return true;
    }

    bool finish(_vnOutput& output, LogBase& log) override { return decode(0, output, log); }
    bool finished() const override { return finished_; }

private:
    // Decodes until the end mark, or until fewer than `reserve` bytes are held.
    bool decode(size_t reserve, _vnOutput& output, LogBase& log) {
        if (held_.size() < reserve) return true;
        coder_.setInput(held_);
        if (!std::exchange(started_, true)) coder_.start();
        // Running dry inside a symbol could not be undone, as the model would have changed
        // already. With a reserve of 0, the loop ends at the end mark or when the coder fails.
        while (!finished_ && coder_.bytesLeft() >= reserve) {
            const int symbol = model_.decode(coder_);
            // Checked before the symbol is used, so a value made from missing input is not output.
            if (coder_.failed()) break;
            finished_ = symbol == PpmdModel::kEndMark;
            if (!finished_) plain_.appendChar(static_cast<uint8_t>(symbol));
            if (plain_.size() == kSliceSize && !drainInto(output, plain_, log)) return false;
        }
        // Keeps the unread bytes, which the next call joins to its own input.
        held_.removeChunk(0, held_.size() - coder_.bytesLeft());
        if (!drainInto(output, plain_, log)) return false;
        return !coder_.failed() || log.fail("The PPMd data is damaged or cut short.");
    }

    PpmdModel model_;
    RangeDecoder coder_;
    const size_t maxSymbolBytes_;
    DataBuffer held_;
    DataBuffer plain_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace

std::optional<PpmdSettings> PpmdSettings::fromZipWord(uint16_t word, LogBase& log) {
    // Four bits of order less one, eight of MiB less one, four of method: in 0x00F7, 7 gives order
    // 8, 0x0F gives 16 MiB and 0 gives Restart.
    const unsigned maxOrder = (word & 0xFU) + 1;
    const uint32_t heapMiB = (word >> 4 & 0xFFU) + 1;
    const int method = word >> 12;
    if (log.verbose()) {
        log.LogDataLong("maxModelOrder", maxOrder);
        log.LogDataLong("subAllocatorSize", heapMiB);
        log.LogDataLong("modelRestorationMethod", method);
    }
    if (maxOrder < 2) return log.fail("The PPMd model order must be at least 2.");
    // The cast below relies on the order of the enumerators, which stand for methods 0, 1 and 2.
    if (method > static_cast<int>(PpmdRestoration::Freeze)) return log.fail("Unknown PPMd model restoration method.");
    return PpmdSettings{PpmdVariant::Zip, maxOrder, heapMiB, static_cast<PpmdRestoration>(method)};
}

std::unique_ptr<StreamCodec> makePpmdEncoder(const PpmdSettings& settings) {
    return std::make_unique<PpmdEncoder>(settings);
}

std::unique_ptr<StreamCodec> makePpmdDecoder(const PpmdSettings& settings) {
    return std::make_unique<PpmdDecoder>(settings);
}

}  // namespace vantrel
