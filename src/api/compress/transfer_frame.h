// The frame of a method that codes from a file or memory to a file or memory.
#pragma once

#include "compress/transfer.h"
#include "frame/method_frame.h"

namespace vantrel {

class TransferFrame : public MethodFrame, public Transfer {
public:
    TransferFrame(ClsBase& object, std::string_view name) : MethodFrame(object, name), Transfer(progress(), log()) {}
};

/// Appends bytes read in a charset (UTF-8 if the name is unknown), up to the first zero character and without a
/// byte-order mark.
void appendTextUpToZero(ByteView bytes, std::string_view charset, std::string& out, LogBase& log);

}  // namespace vantrel
