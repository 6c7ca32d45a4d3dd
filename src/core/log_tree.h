// The tree of contexts and lines behind LastErrorText, LastErrorXml and LastErrorHtml.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// Kept as a flat list of entries over one block of text. Every method call clears and refills it, and once the two
/// have grown that allocates nothing.
class _vnErrorLog {
public:
    enum class Kind : uint8_t { Enter, Leave, Data, Error, Info, Raw, MethodHeader };
    enum class Format { Text, Xml, Html };

    struct Line {
        std::string_view tag, value;
    };
    /// The lines that open the log of a method call.
    static std::array<Line, 5> methodHeader(bool verbose);

    void clear();
    void setRootName(std::string_view name) { rootName_ = name; }
    /// Off, a full context takes no error line either: for a log that a program writes itself, where no call of ours
    /// has a reason to give.
    void setErrorReserve(bool on) { errorReserve_ = on; }

    void enterContext(std::string_view name, bool timed);
    /// Returns the milliseconds spent in the context, if it was timed and `measure` is set.
    uint64_t leaveContext(bool measure);
    void add(Kind kind, std::string_view tag, std::string_view value);
    /// One entry that stands for the lines of methodHeader until the log is rendered.
    void addMethodHeader(bool verbose);

    std::string render(Format format) const;

private:
    struct Entry {
        Kind kind;
        size_t offset, tagSize, valueSize;  ///< the tag and then the value, in text_
        uint64_t elapsedMs = 0;
    };
    struct OpenContext {
        size_t entry;
        uint64_t startTick;
        size_t siblings;  ///< how many children the parent had before this one
    };
    class Renderer;

    static constexpr size_t kMaxChildren = 10'000;
    /// A full context still takes this many error lines, so that the reason a call failed is not lost behind what
    /// it logged before, and an endless run of errors stays bounded too.
    static constexpr size_t kReservedErrors = 100;

    std::string rootName_ = "VantrelLog";
    std::string text_;
    std::vector<Entry> entries_;
    std::vector<OpenContext> open_;
    bool errorReserve_ = true;
    size_t children_ = 0;         ///< of the innermost open context
    size_t refusedContexts_ = 0;  ///< entered while that context was full, and not yet left
};

}  // namespace vantrel
