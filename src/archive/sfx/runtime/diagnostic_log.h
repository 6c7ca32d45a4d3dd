// The file that the option -log asks for.
#pragma once

#include <string>

#include "fs/io/output_file.h"

namespace vantrel {

/// Drops all it is given until it has been opened. Nothing is buffered, so the file is always complete.
class DiagnosticLog {
public:
    /// Creates the file or empties it.
    void open(std::string_view path);

    void write(std::string_view text);
    void line(std::string_view text) { write(std::string(text) + "\r\n"); }
    /// The line "`label` [`value`]".
    void bracketed(std::string_view label, std::string_view value);
    /// Records that the program has come to one of its numbered points.
    void checkpoint(int point) { line("Log opened from internal point " + std::to_string(point)); }

private:
    OutputFile file_;
};

}  // namespace vantrel
