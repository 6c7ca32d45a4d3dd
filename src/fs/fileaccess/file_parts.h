#pragma once

// Cutting a file into numbered parts, joining them again, and comparing two files.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The parts are called <prefix>1.<extension>, <prefix>2.<extension> and so on.
struct PartNames {
    std::string_view directory;
    std::string_view prefix;
    std::string_view extension;  ///< with or without its dot

    std::string pathOf(uint64_t number) const;
};

/// An empty file has no parts. Those written before a failure stay.
[[nodiscard]] bool splitFile(std::string_view path, const PartNames& parts, int partSize, LogBase& log);

/// Joins the parts up to the first number that is missing; there must be a first.
[[nodiscard]] bool reassembleFile(const PartNames& parts, std::string_view path, LogBase& log);

/// False too when either cannot be read.
bool fileContentsEqual(std::string_view firstPath, std::string_view secondPath, LogBase& log);

}  // namespace vantrel
