/*
 * Converts file attributes between the SFTP wire format and SFtpFileAttr. A flags word comes first
 * and decides which fields follow, in a fixed order that the unpackers and pack must both keep.
 * Version 3 uses 32-bit times and numeric owners in the record itself; versions 4 to 6 share one
 * routine and put their extra fields in ext, with hasExtension telling the getters to look there
 * first. packLocalFileAttrs uses no record and writes a local file's times straight into a
 * request.
 */
#include "net/sftp/sftp_attr.h"

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "net/sftp/sftp_names.h"
#include "platform/file_status.h"

namespace vantrel {

using namespace sftp_attr;

namespace {

bool readString(ByteReader& in, std::string& out) {
    const ByteView bytes = in.prefixed32();
    if (!in.ok()) return false;
    out.assign(asText(bytes));
    return true;
}

// The nanoseconds are on the wire only when the subsecond flag is set; reading them without it
// would shift the later fields by four bytes.
bool readTime(ByteReader& in, bool subseconds, int64_t& seconds, uint32_t& ns) {
    seconds = static_cast<int64_t>(in.u64());
    if (subseconds) ns = in.u32();
    return in.ok();
}

void writeTime(DataBuffer& out, bool subseconds, int64_t seconds, uint32_t ns) {
    out.appendUint64_be(static_cast<uint64_t>(seconds));
    if (subseconds) out.appendUint32_be(ns);
}

bool readExtended(ByteReader& in, SFtpFileAttr& attr, LogBase& log) {
    LogContextExitor context(log, "extendedAttrs", log.verbose());
    const uint32_t count = in.u32();
    if (!in.ok()) return log.fail("Failed to parse extended attr count.");
    // Checked before the loop, so a huge count from a damaged message ends here; 400 pairs still
    // pass.
    if (count > kMaxExtendedPairs) return log.fail("invalid extended attribute count.");
    if (log.verbose()) log.LogDataLong("extendedAttrCount", count);
    for (uint32_t i = 0; i < count; ++i) {
        std::pair<std::string, std::string> pair;
        if (!readString(in, pair.first)) return log.fail("Failed to parse extended attribute type.");
        if (!readString(in, pair.second)) return log.fail("Failed to parse extended attribute data.");
        if (log.verbose()) {
            log.LogData("extAttrType", pair.first);
            log.LogData("extAttrData", pair.second);
        }
        attr.extended.push_back(std::move(pair));
    }
    return true;
}

void writeExtended(DataBuffer& out, const SFtpFileAttr& attr) {
    out.appendUint32_be(static_cast<uint32_t>(attr.extended.size()));
    for (const auto& [type, data] : attr.extended) {
        SshMessage::pack_string(type, out);
        SshMessage::pack_string(data, out);
    }
}

/// The permissions word; a short message leaves them at 0 without failing.
void readPermissions(uint32_t version, ByteReader& in, SFtpFileAttr& attr, LogBase& log) {
    // Reads from a copy, because a failed read would mark `in` itself as failed and make the
    // caller's later checks reject the message.
    ByteReader probe = in;
    const uint32_t permissions = probe.u32();
    if (!probe.ok()) return;
    in = probe;
    attr.permissions = permissions;
    // Version 3 has no type byte, so the format bits supply the type; for later versions the byte
    // that was already read must stay.
    if (version < 4) attr.type = fileTypeFromPermissions(permissions);
    if (log.verbose()) {
        log.LogHex("permissions", permissions);
        log.LogData("octalPermissions", octalText(permissions));
    }
}

// The tests below stand in wire order and must stay in it. The reader is checked after each
// flagged group before going on, except for the permissions, whose helper accepts a missing word.
bool unpackV3(ByteReader& in, SFtpFileAttr& a, LogBase& log) {
    LogContextExitor context(log, "unpackFileAttr_v3", log.verbose());
    a.flags = in.u32();
    if (!in.ok()) return false;
    if (a.flags & kSize) {
        a.size = in.u64();
        if (!in.ok()) return false;
        a.sizePresent = true;
    }
    if (a.flags & kUidGid) {
        a.uid = in.u32();
        a.gid = in.u32();
        if (!in.ok()) return false;
    }
    if (a.flags & kPermissions) readPermissions(3, in, a, log);
    if (a.flags & kAccessTime) {
        a.accessTime32 = in.u32();
        a.modifyTime32 = in.u32();
        if (!in.ok()) return false;
        // This layout has no creation time, so the modification time stands in for it.
        a.createTime32 = a.modifyTime32;
    }
    if (log.verbose()) {
        log.LogHex("validFlags", a.flags);
        log.LogDataLong("size", a.size);
        log.LogDataLong("uid", a.uid);
        log.LogDataLong("gid", a.gid);
        log.LogHex("lastAccessTime32", a.accessTime32);
        log.LogHex("lastModifiedTime32", a.modifyTime32);
    }
    return !(a.flags & kExtended) || readExtended(in, a, log);
}

/// Versions 4, 5 and 6, which share most of their layout.
bool unpackV456(uint32_t version, ByteReader& in, SFtpFileAttr& a, LogBase& log) {
    LogContextExitor context(log,
                             version == 4   ? "unpackFileAttr_v4"
                             : version == 5 ? "unpackFileAttr_v5"
                                            : "unpackFileAttr_v6",
                             log.verbose());
    // Set before anything is read, so even a record that fails halfway counts as one with 64-bit
    // times.
    a.hasExtension = true;
    SFtpFileAttr4& x = a.ext;
    a.flags = in.u32();
    a.type = in.u8();
    if (!in.ok()) return false;
    const uint32_t f = a.flags;
    const bool sub = f & kSubsecondTimes;
    if (f & kSize) {
        a.size = in.u64();
        if (!in.ok()) return false;
        a.sizePresent = true;
    }
    // The version is tested along with the flag, so this bit consumes no bytes in a version 4 or 5
    // message.
    if (version >= 6 && (f & kAllocationSize)) {
        x.allocationSize = in.u64();
        if (!in.ok()) return false;
    }
    if ((f & kOwnerGroup) && !(readString(in, x.owner) && readString(in, x.group))) return false;
    if (f & kPermissions) readPermissions(version, in, a, log);
    if ((f & kAccessTime) && !readTime(in, sub, x.accessTime, x.accessNs)) return false;
    if ((f & kCreateTime) && !readTime(in, sub, x.createTime, x.createNs)) return false;
    if ((f & kModifyTime) && !readTime(in, sub, x.modifyTime, x.modifyNs)) return false;
    if (version >= 6 && (f & kCtime) && !readTime(in, sub, x.changeTime, x.changeNs)) return false;
    if ((f & kAcl) && !readString(in, x.acl)) return false;
    if (version >= 5 && (f & kBits)) {
        x.attribBits = in.u32();
        // Version 5 sends no mask of valid bits, so all 32 count as valid.
        x.attribBitsValid = version >= 6 ? in.u32() : 0xFFFFFFFF;
        if (!in.ok()) return false;
    }
    if (version >= 6) {
        if (f & kTextHint) x.textHint = in.u8();
        if ((f & kMimeType) && !readString(in, x.mimeType)) return false;
        if (f & kLinkCount) x.linkCount = in.u32();
        if ((f & kUntranslatedName) && !readString(in, x.untranslatedName)) return false;
        // Catches a failed read of the text hint or the link count, which are not checked on their
        // own lines.
        if (!in.ok()) return false;
        if (log.verbose()) {
            log.LogHex("validFlags", f);
            log.LogDataLong("type", a.type);
            log.LogDataLong("size", a.size);
            log.LogDataLong("allocSize", x.allocationSize);
            log.LogData("owner", x.owner);
            log.LogData("group", x.group);
            log.LogDataLong("lastAccessTime64", x.accessTime);
            log.LogDataLong("createTime64", x.createTime);
            log.LogDataLong("lastModifiedTime64", x.modifyTime);
        }
    }
    return !(f & kExtended) || readExtended(in, a, log);
}

// Takes the 64-bit time if the record has one that is not 0, else the 32-bit one, else the current
// time with a result of false. A time of 0 counts as absent, so the first second of 1970 cannot be
// told from a missing value.
bool sysTimeFrom(int64_t seconds64, uint32_t ns, uint32_t seconds32, bool hasExtension, VantrelSysTime& out) {
    if (hasExtension && seconds64 != 0) {
        out = unixToSysTime(static_cast<uint32_t>(seconds64));
        // Nanoseconds are cut to whole milliseconds: 250,999,999 gives 250. The remainder keeps
        // the result within 0 to 999 even if the server sends a full second or more.
        out.milliseconds = static_cast<int>((ns / 1000000) % 1000);
        return true;
    }
    if (seconds32 != 0) {
        out = unixToSysTime(seconds32);
        return true;
    }
    out = VantrelSysTime::getCurrentGmt();
    return false;
}

}  // namespace

uint8_t fileTypeFromPermissions(uint32_t permissions) {
    using namespace sftp_mode;
    SftpFileType type = SftpFileType::regular;
    // Octal 040755 is 0x41ED, whose format bits 0x4000 give a directory. Octal 0100644 is 0x81A4,
    // and its 0x8000 falls to the default, a regular file, as do permissions without format bits.
    switch (permissions & kFormatMask) {
        case kDirectory: type = SftpFileType::directory; break;
        case kSymlink: type = SftpFileType::symlink; break;
        case kBlockDevice: type = SftpFileType::blockDevice; break;
        case kCharDevice: type = SftpFileType::charDevice; break;
        case kFifo: type = SftpFileType::fifo; break;
        case kSocket: type = SftpFileType::socket; break;
        case kSpecial: type = SftpFileType::unknown; break;
        default: break;
    }
    return static_cast<uint8_t>(type);
}

VantrelSysTime unixToSysTime(uint32_t seconds) {
    return VantrelSysTime::fromUnixTime(static_cast<int64_t>(seconds));
}

// Only the size and its presence flag are cleared, so a caller that wants the other fields at
// their defaults passes a fresh record.
bool SFtpFileAttr::unpack(uint32_t version, ByteReader& in, LogBase& log) {
    size = 0;
    sizePresent = false;
    if (version < 4) return unpackV3(in, *this, log);
    return unpackV456(version > 6 ? 6 : version, in, *this, log);
}

// The mirror of unpack: it writes the flags word as it stands and then the fields that the flags
// name, in the same order. A flag whose field was not filled in still sends that field, by default
// a zero or an empty string. It is not const because writing the size also sets sizePresent.
void SFtpFileAttr::pack(uint32_t version, DataBuffer& out, LogBase& log) {
    const uint32_t f = flags;
    if (version < 4) {
        LogContextExitor context(log, "FileAttr_v3");
        out.appendUint32_be(f);
        if (f & kSize) {
            out.appendUint64_be(size);
            sizePresent = true;
            log.LogDataLong("size", size);
        }
        if (f & kUidGid) {
            out.appendUint32_be(uid);
            out.appendUint32_be(gid);
            log.LogDataLong("uid", uid);
            log.LogDataLong("gid", gid);
        }
        if (f & kPermissions) {
            out.appendUint32_be(permissions);
            log.LogHex("permissionsHex", permissions);
        }
        if (f & kAccessTime) {
            out.appendUint32_be(accessTime32);
            out.appendUint32_be(modifyTime32);
            log.LogHex("lastAccessTime", accessTime32);
            log.LogHex("lastModTime", modifyTime32);
        }
        if (f & kExtended) writeExtended(out, *this);
        return;
    }
    const uint32_t v = version > 6 ? 6 : version;
    LogContextExitor context(log, v == 4 ? "FileAttr_v4" : v == 5 ? "FileAttr_v5" : "FileAttr_v6");
    const bool sub = f & kSubsecondTimes;
    const SFtpFileAttr4& x = ext;  // zero and empty when the record has no extension
    out.appendUint32_be(f);
    out.appendChar(type);
    if (f & kSize) {
        out.appendUint64_be(size);
        sizePresent = true;
    }
    // The version tests match those in unpackV456, so that function can read back what is written
    // here.
    if (v >= 6 && (f & kAllocationSize)) out.appendUint64_be(x.allocationSize);
    if (f & kOwnerGroup) {
        SshMessage::pack_string(x.owner, out);
        SshMessage::pack_string(x.group, out);
    }
    if (f & kPermissions) out.appendUint32_be(permissions);
    if (f & kAccessTime) writeTime(out, sub, x.accessTime, x.accessNs);
    if (f & kCreateTime) writeTime(out, sub, x.createTime, x.createNs);
    if (f & kModifyTime) writeTime(out, sub, x.modifyTime, x.modifyNs);
    if (v >= 6 && (f & kCtime)) writeTime(out, sub, x.changeTime, x.changeNs);
    if (f & kAcl) SshMessage::pack_string(x.acl, out);
    if (v >= 5 && (f & kBits)) {
        out.appendUint32_be(x.attribBits);
        if (v >= 6) out.appendUint32_be(x.attribBitsValid);
    }
    if (v >= 6) {
        if (f & kTextHint) out.appendChar(x.textHint);
        if (f & kMimeType) SshMessage::pack_string(x.mimeType, out);
        if (f & kLinkCount) out.appendUint32_be(x.linkCount);
        if (f & kUntranslatedName) SshMessage::pack_string(x.untranslatedName, out);
    }
    if (f & kExtended) writeExtended(out, *this);
}

bool SFtpFileAttr::getLastModifiedSysTime(VantrelSysTime& out) const {
    return sysTimeFrom(ext.modifyTime, ext.modifyNs, modifyTime32, hasExtension, out);
}

bool SFtpFileAttr::getLastAccessSysTime(VantrelSysTime& out) const {
    return sysTimeFrom(ext.accessTime, ext.accessNs, accessTime32, hasExtension, out);
}

bool SFtpFileAttr::getCreateSysTime(VantrelSysTime& out) const {
    return sysTimeFrom(ext.createTime, ext.createNs, createTime32, hasExtension, out);
}

uint32_t SFtpFileAttr::modifyTimeUnix() const {
    if (hasExtension && ext.modifyTime != 0) return static_cast<uint32_t>(ext.modifyTime);
    return modifyTime32;
}

// Switches the record to 64-bit times. The flags are left alone, so the matching bit has to be set
// as well before pack writes the time. Any other `which` stores no time.
void SFtpFileAttr::setTime64(uint32_t which, const VantrelSysTime& time) {
    hasExtension = true;
    // The zone flag is changed on a copy, so the caller's value stays as it was and a clock
    // reading of 12:00 is stored as 12:00 UTC.
    VantrelSysTime asUtc = time;
    asUtc.isLocal = false;
    const int64_t seconds = static_cast<int64_t>(asUtc.toUnixTime32());
    switch (which) {
        case kAccessTime: ext.accessTime = seconds, ext.accessNs = 0; break;
        case kCreateTime: ext.createTime = seconds, ext.createNs = 0; break;
        case kModifyTime: ext.modifyTime = seconds, ext.modifyNs = 0; break;
        default: break;
    }
}

void SFtpFileAttr::setOwner(std::string_view owner) {
    // Without this, getOwner would return an empty string and ignore ext.owner.
    hasExtension = true;
    ext.owner = owner;
}

void SFtpFileAttr::setGroup(std::string_view group) {
    hasExtension = true;
    ext.group = group;
}

namespace {
// Drops a leading UTF-8 byte order mark, three bytes long, from the text handed out. The stored
// name keeps it, so pack sends the name unchanged.
std::string withoutBom(const std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) return text.substr(3);
    return text;
}
}  // namespace

std::string SFtpFileAttr::getOwner() const {
    return hasExtension ? withoutBom(ext.owner) : std::string();
}

std::string SFtpFileAttr::getGroup() const {
    return hasExtension ? withoutBom(ext.group) : std::string();
}

// Lets a directory listing bound its memory: readDir adds this sum for the entries that it keeps.
size_t SFtpFileAttr::textBytes() const {
    size_t total = ext.acl.size() + ext.owner.size() + ext.group.size() + ext.mimeType.size() +
                   ext.untranslatedName.size() + path.size();
    for (const auto& [type, data] : extended) total += type.size() + data.size();
    return total;
}

void packLocalFileAttrs(uint32_t version, const FileStatus* local, DataBuffer& out) {
    using namespace sftp_attr;
    const auto regularFile = static_cast<char>(SftpFileType::regular);
    // Without a local file the flags are 0 and no times follow, but from version 4 the type byte
    // is still part of the structure.
    if (!local) {
        out.appendUint32_be(0);
        if (version >= 4) out.appendChar(regularFile);
        return;
    }
    if (version < 4) {
        // One flag announces both times in version 3, so access and modification are written
        // together, in that order.
        out.appendUint32_be(kAcModTime);
        out.appendUint32_be(static_cast<uint32_t>(local->accessed));
        out.appendUint32_be(static_cast<uint32_t>(local->modified));
        return;
    }
    const uint32_t times = kAccessTime | kCreateTime | kModifyTime;
    // From version 5 the flags also announce subseconds and attribute bits, so the loop and the
    // block below must write both, or the server would misread what follows.
    out.appendUint32_be(version == 4 ? times : times | kSubsecondTimes | kBits);
    out.appendChar(regularFile);
    for (const int64_t time : {local->accessed, local->created, local->modified}) {
        out.appendUint64_be(static_cast<uint64_t>(static_cast<uint32_t>(time)));
        if (version >= 5) out.appendUint32_be(0);
    }
    if (version >= 5) {
        // Read-only is the missing owner-write bit; hidden, archive, encrypted and compressed do not apply here.
        using namespace sftp_bits;
        out.appendUint32_be(local->isReadOnly() ? kReadOnly : 0);
        // Version 6 adds a mask of the bits that are meaningful, so a clear hidden or archive bit
        // states that the file lacks the property instead of leaving it unknown.
        if (version >= 6) out.appendUint32_be(kReadOnly | kHidden | kArchive | kEncrypted | kCompressed);
    }
}

}  // namespace vantrel
