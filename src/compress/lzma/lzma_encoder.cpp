/*
 * Turns a source into an LZMA stream: five bytes of properties and dictionary size, then
 * range-coded symbols. Each round tops up the window, lets the parser choose a run of symbols and
 * codes them one by one. Parser and coder share one model, so the probabilities adapted by coding
 * one run feed the prices of later runs.
 */
#include "compress/lzma/lzma.h"
#include "compress/lzma/optimal_parser.h"
#include "compress/stream_codec.h"

namespace vantrel {
namespace {

using namespace lzma;

// 93 = (2 * 5 + 0) * 9 + 3. With pb 2 there are four position states, as many as the parser's
// price tables hold; a larger pb would index past them.
constexpr uint8_t kProperties = 0x5D;  // lc 3, lp 0, pb 2
constexpr size_t kFlushSize = 64 * 1024;

class LzmaEncoder {
public:
    bool run(_vnDataSource& source, _vnOutput& output, LogBase& log) {
        coder_.bytes.appendChar(kProperties);
        coder_.bytes.appendUint32_le(kDictionarySize);
        while (finder_.fill(source, OptimalParser::kLookahead, log)) {
            // Nothing left after a successful fill means that the source has ended. No end marker
            // is coded; `finish` just pushes out the range coder's last bytes.
            if (finder_.available() == 0) {
                coder_.finish();
                return drainInto(output, coder_.bytes, log);
            }
            // Taken before parsing, because `parse` moves the finder past the whole run.
            const uint8_t* here = finder_.here();
            for (const Symbol& symbol : parser_.parse(state_, position_)) {
                encode(symbol, here);
                state_ = symbol.appliedTo(state_);
                here += symbol.length;
                position_ += symbol.length;
            }
            if (coder_.bytes.size() >= kFlushSize && !drainInto(output, coder_.bytes, log)) break;
        }
        return false;
    }

private:
    void encode(const Symbol& symbol, const uint8_t* here) {
        const size_t positionState = model_.positionState(position_);
        switch (symbol.kind) {
            case Symbol::Kind::Literal: codeLiteral(coder_, model_, state_, here, position_); break;
            case Symbol::Kind::Repeat:
                codeRepeatStart(coder_, model_, state_.history, positionState, symbol.offset, symbol.length > 1);
                if (symbol.length > 1) codeLength(coder_, model_.repeatLengths, symbol.length, positionState);
                break;
            case Symbol::Kind::Match:
                codeMatchStart(coder_, model_, state_.history, positionState);
                codeLength(coder_, model_.matchLengths, symbol.length, positionState);
                if (codeOffsetHead(coder_, model_, symbol.offset, lengthClass(symbol.length))) {
                    codeAlignedBits(coder_, model_, symbol.offset);
                }
                break;
        }
    }

    Model model_{kProperties};
    LzmaMatchFinder finder_;
    OptimalParser parser_{model_, finder_};
    RangeEncoder coder_;
    CoderState state_;
    uint64_t position_ = 0;
};

}  // namespace

bool lzmaCompressToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    return LzmaEncoder().run(source, output, log);
}

}  // namespace vantrel
