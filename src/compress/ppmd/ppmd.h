// The PPMd codecs. Their data is bare range-coder output that ends with an escape out of every context; it has no
// header, so both sides must be given the same settings.
#pragma once

#include <memory>
#include <optional>

#include "compress/stream_codec.h"

namespace vantrel {

enum class PpmdVariant {
    Zip,          // variant I revision 1, as ZIP method 98 prescribes
    Compression,  // the retuned model of the Compression type; it can only restart
};

/// What the model does when its memory is full.
enum class PpmdRestoration { Restart, CutOff, Freeze };

struct PpmdSettings {
    /// The two bytes, little-endian, with which the ZIP writer starts an entry: order 8, 16 MiB, restart.
    static constexpr uint16_t kZipWriterWord = 0x00F7;

    /// Reads the word that starts a ZIP entry. Refuses order 1 and unknown restoration methods.
    static std::optional<PpmdSettings> fromZipWord(uint16_t word, LogBase& log);
    static constexpr PpmdSettings compressionType() {
        return {PpmdVariant::Compression, 4, 10, PpmdRestoration::Restart};
    }

    PpmdVariant variant;
    unsigned maxOrder;  // 2 to 16
    uint32_t heapMiB;   // 1 to 256
    PpmdRestoration restoration;
};

std::unique_ptr<StreamCodec> makePpmdEncoder(const PpmdSettings& settings);
/// Holds a few bytes of input back until `finish`, and ignores what follows the end mark.
std::unique_ptr<StreamCodec> makePpmdDecoder(const PpmdSettings& settings);

}  // namespace vantrel
