// The table of entry points: one for each kind of outside bytes that the library parses.
#pragma once

#include <string>
#include <vector>

#include "core/data_buffer.h"
#include "core/log_base.h"

namespace vantrel::fuzz {

/// An entry hands its input to a parser and then uses what was parsed. Success and failure are equally good; a crash,
/// a leak, a hang or a runaway allocation is a finding. It connects only to a peer of its own on loopback, and writes
/// only in the current folder.
/// Where it takes options from the first bytes of the input, its function in seeds.py puts them there.
struct Entry {
    std::string_view name;
    void (*run)(ByteView input, LogBase& log);
};

using Entries = std::vector<Entry>;

// One for each file of entries/.
Entries textEntries();
Entries documentEntries();
Entries compressEntries();
Entries keyEntries();
Entries pkiEntries();
Entries joseEntries();
Entries tlsEntries();
Entries sshEntries();
Entries messageEntries();
Entries archiveEntries();
Entries ftpEntries();
Entries mailEntries();
Entries imapEntries();
Entries sftpEntries();
Entries mailAuthEntries();
Entries htmlEntries();
Entries serviceEntries();
Entries storeEntries();
Entries proxyEntries();
Entries cardEntries();

/// Without an entry of that name, prints all names and ends the program.
Entry chooseEntry(std::string_view name);

void runEntry(const Entry& entry, ByteView input);

/// Drops results that a caller would have to look at.
template <class... Results>
void ignore(const Results&...) {}

/// The row that a byte of the input selects.
template <class Rows>
auto pick(const Rows& rows, uint8_t selector) {
    return rows[selector % std::size(rows)];
}

}  // namespace vantrel::fuzz
