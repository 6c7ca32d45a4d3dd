// SFTP attributes and name replies, and the message lines of the remote copy program.
#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "entry.h"
#include "fs/file_matching.h"
#include "net/sftp/scp_wire.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_listing.h"

namespace vantrel::fuzz {

namespace {

/// A first byte for the protocol version, then one ATTRS structure.
void sftpAttrs(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint32_t version = 3 + in.u8() % 4;
    SFtpFileAttr attr;
    if (!attr.unpack(version, in, log)) return;
    VantrelSysTime time;
    ignore(attr.getLastModifiedSysTime(time), attr.getOwner(), attr.modifyTimeUnix());
    DataBuffer packed;
    attr.pack(version, packed, log);
}

/// A first byte for the version and the dot-entry switch, then a whole SSH_FXP_NAME packet.
void sftpName(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    PatternList mustMatch;
    mustMatch = (options & 0x10) ? "*.txt;a*" : "";
    const SftpNameFilter filter{(options & 0x20) != 0, 3u + options % 4, (options & 0x40) ? "windows-1252" : "",
                                &mustMatch, nullptr};
    std::vector<SftpEntry> entries;
    uint32_t count = 0;
    ignore(loadSshFxpName(false, filter, in.rest(), entries, count, log));
    sortEntries(entries, (options & 0x80) ? "lastModifiedTime" : "filenameNoCase", true);
}

/// Lines as the remote copy program sends them.
void scpLines(ByteView input, LogBase& log) {
    std::string_view text = asText(input);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        ScpFileInfo info;
        if (line.starts_with('T'))
            ignore(parseScpTimeLine(line, info));
        else
            ignore(parseScpFileLine(line, info, log));
        ignore(shellQuotedPath(info.name), isSendableScpName(info.name));
    }
}

}  // namespace

Entries sftpEntries() {
    return {{"sftp_attrs", sftpAttrs}, {"sftp_name", sftpName}, {"scp_lines", scpLines}};
}

}  // namespace vantrel::fuzz
