// Not a part of the runtime program: this carries the finished program into the module.
#include "archive/sfx/sfx_runtime.h"

asm(".pushsection .rodata\n"
    "vantrelRuntimeBegin:\n"
    ".incbin \"" VANTREL_RUNTIME_PATH
    "\"\n"
    "vantrelRuntimeEnd:\n"
    ".popsection\n");

extern "C" [[gnu::visibility("hidden")]] const uint8_t vantrelRuntimeBegin[], vantrelRuntimeEnd[];

namespace vantrel {

ByteView SfxRuntime::getRuntime() {
    return {vantrelRuntimeBegin, vantrelRuntimeEnd};
}

}  // namespace vantrel
