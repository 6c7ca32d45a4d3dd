// The program that stands at the front of every self-extractor. Its sources are in runtime/.
#pragma once

#include "core/bytes.h"

namespace vantrel::SfxRuntime {

/// The executable file. Defined in the CMake target self_extractor_image, as the program is linked from this library.
ByteView getRuntime();

}  // namespace vantrel::SfxRuntime
