// Runs an entry point on files, with no fuzzer: replay ENTRY FILE...   Without arguments it lists the entries.
#include <cstdio>
#include <cstdlib>

#include "core/file_io.h"
#include "entry.h"

using namespace vantrel;

int main(int argc, char** argv) {
    const fuzz::Entry entry = fuzz::chooseEntry(argc > 1 ? argv[1] : "");
    for (const char* path : std::span(argv, argc).subspan(2)) {
        std::fprintf(stderr, "%s\n", path);
        DataBuffer content;
        LogNull log;
        if (!loadFileUtf8(path, content, log)) return EXIT_FAILURE;
        // In a block of its exact size, where a sanitizer sees a read past the end.
        fuzz::runEntry(entry, std::vector<uint8_t>(content.begin(), content.end()));
    }
    return EXIT_SUCCESS;
}
