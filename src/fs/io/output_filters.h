#pragma once

// Sinks that stand in front of another sink, which must outlive them.

#include <string>

#include "core/output.h"
#include "fs/io/output_file.h"

namespace vantrel {

class DataTransform;

/// Passes positioning on to its target.
class OutputFilter : public _vnOutput {
public:
    explicit OutputFilter(_vnOutput& target) : target_(target) {}

    bool seekAbsolute(uint64_t position, LogBase& log) override { return target_.seekAbsolute(position, log); }
    bool seekToEnd(LogBase& log) override { return target_.seekToEnd(log); }
    bool resetOutput(LogBase& log) override { return target_.resetOutput(log); }
    uint64_t position() const override { return target_.position(); }

protected:
    _vnOutput& target_;
};

/// Encodes a copy of the bytes on their way.
class TransformOutput final : public OutputFilter {
public:
    TransformOutput(_vnOutput& target, DataTransform& transform) : OutputFilter(target), transform_(transform) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    DataTransform& transform_;
    DataBuffer piece_;
};

/// Keeps the Adler-32 of what passes.
class Adler32Output final : public OutputFilter {
public:
    using OutputFilter::OutputFilter;

    uint32_t adler32() const { return adler32_; }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    uint32_t adler32_ = 1;
};

/// Gathers small writes. Bytes that were not flushed are lost with the object.
class BufferedOutput final : public OutputFilter {
public:
    using OutputFilter::OutputFilter;

    [[nodiscard]] bool putByte(uint8_t byte, LogBase& log) { return writeBytes({&byte, 1}, log); }
    [[nodiscard]] bool flush(LogBase& log);

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    bool seekToEnd(LogBase& log) override;
    bool resetOutput(LogBase& log) override;
    uint64_t position() const override { return target_.position() + pending_.size(); }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    DataBuffer pending_;
};

/// Makes all line ends (CR LF, a lone CR, a lone LF) alike, also those that two writes split.
class OutputPipeCrlf final : public OutputFilter {
public:
    enum class Mode { unchanged = 0, crlf = 1, lf = 2, cr = 3 };

    OutputPipeCrlf(_vnOutput& target, Mode mode) : OutputFilter(target), mode_(mode) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;
    void convert(uint8_t byte);

    Mode mode_;
    bool afterCr_ = false;
    DataBuffer converted_;
};

/// Collects in memory, and moves everything to a file once there are more than `rerouteSize` bytes. When the file
/// cannot be made, the output stays in memory.
class ReroutingOutput final : public _vnOutput {
public:
    ReroutingOutput(DataBuffer& memory, size_t rerouteSize, std::string path)
        : memory_(memory), rerouteSize_(rerouteSize), path_(std::move(path)) {}

    bool rerouted() const { return file_.isOpen(); }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;
    bool reroute(LogBase& log);

    DataBuffer& memory_;
    size_t rerouteSize_;
    std::string path_;
    OutputFile file_;
};

}  // namespace vantrel
