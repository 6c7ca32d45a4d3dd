#include "entry.h"

#include <cstdio>
#include <cstdlib>

#include "core/logger.h"
#include "shortcuts.h"

namespace vantrel::fuzz {

namespace {

Entries allEntries() {
    Entries all;
    for (const auto area :
         {textEntries,     documentEntries, compressEntries, keyEntries,   pkiEntries,   joseEntries, tlsEntries,
          sshEntries,      messageEntries,  archiveEntries,  ftpEntries,   mailEntries,  imapEntries, sftpEntries,
          mailAuthEntries, htmlEntries,     serviceEntries,  storeEntries, proxyEntries, cardEntries}) {
        for (const Entry& entry : area()) all.push_back(entry);
    }
    return all;
}

}  // namespace

Entry chooseEntry(std::string_view name) {
    const Entries all = allEntries();
    for (const Entry& entry : all) {
        if (entry.name == name) return entry;
    }
    for (const Entry& entry : all) std::puts(std::string(entry.name).c_str());
    std::exit(name.empty() ? EXIT_SUCCESS : EXIT_FAILURE);
}

void runEntry(const Entry& entry, ByteView input) {
    // The length stands in for a coin, so that the rarer paths are taken too and every input repeats its run.
    acceptForgeries(input.size() % 8 != 0);
    _vnLogger log;
    log.setVerbose(input.size() % 4 == 1);
    entry.run(input, log);
}

}  // namespace vantrel::fuzz
