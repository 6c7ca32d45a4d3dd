// The 512-byte header of a TAR member, and the GNU and PAX members that extend the header after them.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

constexpr size_t kTarBlockSize = 512;
using TarBlock = std::array<uint8_t, kTarBlockSize>;

/// The zero bytes that fill the last block of a member's data.
constexpr size_t tarPadding(uint64_t size) {
    return (0 - size) % kTarBlockSize;
}

struct TarHeader {
    static constexpr char kFile = '0';
    static constexpr char kHardLink = '1';
    static constexpr char kDirectory = '5';
    static constexpr char kContiguousFile = '7';
    static constexpr char kGnuLongName = 'L';
    static constexpr char kGnuLongLinkName = 'K';
    static constexpr char kPaxRecords = 'x';
    static constexpr size_t kMaxName = 100;
    static constexpr size_t kMaxPrefix = 155;

    /// Nothing for a block that is no header. The checksum is not compared.
    static std::optional<TarHeader> parse(const TarBlock& block, LogBase& log);
    /// The block for `name` and `prefix`; texts are cut to their fields.
    TarBlock toBlock() const;
    void setMagic(bool gnu);

    /// Old archives mark a directory only by the "/" that ends its name.
    bool isDirectory() const;
    bool isExtension() const;
    /// Whether the member is of a kind that the ustar format defines. Other kinds (a pax global header, a vendor's
    /// access list, volume label or sparse file) are not extracted: their data is not a file as it stands.
    bool isStandardKind() const;
    /// Of the ustar kinds, only regular files have data in the archive, whatever the size field of the others says.
    /// A member of another kind has as much as its size.
    bool hasData() const;
    /// Takes over what the data of an extension member of that type says. False for malformed PAX records.
    [[nodiscard]] bool applyExtension(char type, std::string_view data, LogBase& log);

    /// Appends an <entry> element. `extension` is the data of an extension member.
    void toXml(std::string& out, std::string_view extension, std::string_view charset) const;
    static std::string rawHeaderToText(const TarBlock& block);
    static void logRawHeader(const TarBlock& block, LogBase& log);

    std::string filename;  ///< the whole path
    std::string name, prefix, linkname, uname, gname, magic, version;
    int64_t mode = 0, uid = 0, gid = 0, mtime = 0;
    std::optional<int64_t> atime;
    uint64_t size = 0;
    char typeflag = kFile;

private:
    void setLongName(std::string_view path);
    bool applyPaxRecords(std::string_view records, LogBase& log);
    bool applyPaxRecord(std::string_view keyword, std::string_view value);
};

}  // namespace vantrel
