// A record of the bytes that were sent and received, each run named after the step that moved it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel {

/// Any thread may read or clear it while another adds to it.
class DataLog {
public:
    /// Ignores empty bytes.
    void addEntry(std::string_view name, ByteView bytes);
    void clear();
    /// "hex" in any case gives hexadecimal, any other encoding escaped text.
    std::string getSessionLog(std::string_view encoding) const;

    /// These break the line, and indent the next, once it has `width` columns.
    static void appendEscaped(ByteView bytes, size_t width, std::string& out);
    static void appendHexDump(ByteView bytes, size_t width, std::string& out);

private:
    struct Entry {
        std::string name;
        DataBuffer bytes;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vantrel
