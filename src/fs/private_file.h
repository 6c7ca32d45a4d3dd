// Files that hold what other users must not read, such as cookies.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

namespace FileSys {

/// Puts a file that only this user can read in the place of `path`, in one step: nobody ever sees half of it.
[[nodiscard]] bool writePrivateFile(std::string_view path, std::initializer_list<ByteView> pieces, LogBase& log);

}  // namespace FileSys
}  // namespace vantrel
