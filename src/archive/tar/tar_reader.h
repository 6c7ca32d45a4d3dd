// Cuts a TAR archive into its members, whether its bytes can be read at will or arrive from a decompressor.
#pragma once

#include <vector>

#include "archive/tar/tar_header.h"
#include "core/output.h"

namespace vantrel {

class _vnDataSource;

/// A subclass says what becomes of each member. Either call read, or write the archive into this sink and call
/// FinishStreamingUntar.
class TarReader : public _vnOutput {
public:
    /// Seeks past the data that nobody wants. An archive must have its end block.
    [[nodiscard]] bool read(_vnDataSource& source, LogBase& log);
    /// An archive may stop after any whole member.
    [[nodiscard]] bool FinishStreamingUntar(LogBase& log);

protected:
    /// Every header as it stands in the archive, an extension's with its data.
    virtual void sawHeader(const TarBlock&, const TarHeader&, std::string_view /*extension*/) {}
    /// A member, with its extensions applied. Its data is dropped unless sendDataTo is called.
    virtual bool beginMember(const TarHeader&, LogBase&) { return true; }
    virtual bool endMember(const TarHeader&, LogBase&) { return true; }

    /// Whether the archive is being written into this sink.
    bool isStreaming() const { return streaming_; }
    void sendDataTo(_vnOutput& output) { output_ = &output; }
    /// Ends the reading as if the archive ended here.
    void stop() { state_ = State::Finished; }

private:
    enum class State { Header, Extension, Data, Padding, Finished };

    bool _writeBytes(ByteView bytes, LogBase& log) override;
    bool consume(ByteView piece, LogBase& log);
    bool advance(LogBase& log);
    bool takeHeader(LogBase& log);
    void expect(State state, uint64_t count);
    bool failOnEarlyEnd(LogBase& log) const;
    bool failOnBadHeader(LogBase& log) const;

    State state_ = State::Header;
    uint64_t missing_ = kTarBlockSize;  ///< bytes until the state ends
    TarBlock block_{};
    TarHeader header_;
    std::vector<std::pair<char, std::string>> extensions_;  ///< the type and data of those before the next member
    _vnOutput* output_ = nullptr;
    bool streaming_ = false;
};

}  // namespace vantrel
