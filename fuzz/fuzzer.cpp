// The libFuzzer program. $FUZZ_ENTRY names the entry point; without it the names are listed. See scripts/fuzz.
#include <cstdlib>

#include "entry.h"

namespace {

vantrel::fuzz::Entry chosen;

}  // namespace

extern "C" [[gnu::visibility("default")]] int LLVMFuzzerInitialize(int*, char***) {
    const char* name = std::getenv("FUZZ_ENTRY");
    chosen = vantrel::fuzz::chooseEntry(name ? name : "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantrel::fuzz::runEntry(chosen, {data, size});
    return 0;
}
