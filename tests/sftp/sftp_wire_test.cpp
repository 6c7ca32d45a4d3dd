// The SFTP attribute layouts, open flags and SCP lines, where a real server cannot be made to send every form.
#include <gtest/gtest.h>

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "net/sftp/scp_wire.h"
#include "net/sftp/sftp_attr.h"
#include "net/sftp/sftp_names.h"
#include "net/sftp/sftp_open.h"
#include "net/sftp/sftp_servers.h"
#include "net/sftp/sftp_transfer.h"

namespace vantrel {
namespace {

// Words are written big-endian, as SFTP sends them, so a 64-bit value takes two, high half first:
// `0, 4096` is a size of 4096.
DataBuffer bytes(std::initializer_list<uint32_t> words) {
    DataBuffer out;
    for (const uint32_t word : words) out.appendUint32_be(word);
    return out;
}

TEST(SftpAttributes, VersionThreeFields) {
    LogNull log;
    // SIZE, UIDGID, PERMISSIONS (a directory), ACMODTIME.
    DataBuffer in = bytes({0x0F, 0, 4096, 1000, 100, 040755, 111, 222});
    SFtpFileAttr attr;
    ByteReader reader(in.view());
    ASSERT_TRUE(attr.unpack(3, reader, log));
    // All eight words must be used up: flags, two for the size, uid, gid, permissions and two
    // times. A field skipped or read twice would leave the reader elsewhere.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(attr.size, 4096u);
    // Version 3 sends no type byte, so the type comes from the format bits of the mode: 040000 is
    // a directory, type 2.
    EXPECT_EQ(attr.type, 2);
    EXPECT_EQ(attr.modifyTime32, 222u);
    EXPECT_EQ(attr.createTime32, 222u);  // version 3 has none: the modification time stands in
    // Without PERMISSIONS the type stays unset.
    DataBuffer bare = bytes({0x1, 0, 5});
    SFtpFileAttr none;
    ByteReader second(bare.view());
    ASSERT_TRUE(none.unpack(3, second, log));
    EXPECT_EQ(none.type, 0);
}

TEST(SftpAttributes, FormatBitsGiveTypes) {
    // A mode without format bits still counts as a regular file (0 gives 1), while 0110000, which
    // is no known format, gives 5, the type SFTP calls unknown.
    const std::pair<uint32_t, uint8_t> rows[] = {{0100644, 1}, {0, 1},      {040755, 2},  {0120777, 3}, {060600, 8},
                                                 {020600, 7},  {010600, 9}, {0140600, 6}, {0110600, 5}};
    for (const auto& [mode, type] : rows) EXPECT_EQ(fileTypeFromPermissions(mode), type) << mode;
}

TEST(SftpAttributes, ExtendedPairsAreBounded) {
    LogNull log;
    for (const uint32_t count : {400u, 401u}) {
        DataBuffer in = bytes({0x80000000, count});
        // Two zero lengths are two empty strings, a whole pair. The message with 401 pairs is
        // therefore complete, and only the limit of 400 can make it fail.
        for (uint32_t i = 0; i < count; ++i) in.append(bytes({0, 0}).view());
        SFtpFileAttr attr;
        ByteReader reader(in.view());
        EXPECT_EQ(attr.unpack(3, reader, log), count == 400) << count;
    }
}

TEST(SftpAttributes, LaterVersionsIgnoreBitsTheyDoNotRead) {
    LogNull log;
    // Version 4 with UIDGID set reads no ids; the size follows the type byte.
    DataBuffer in = bytes({0x3});
    in.appendChar(1);
    in.appendUint64_be(77);
    SFtpFileAttr attr;
    ByteReader reader(in.view());
    ASSERT_TRUE(attr.unpack(4, reader, log));
    // Four bytes of flags, one of type and eight of size make 13. Reading ids as version 3 does
    // would run past the end.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(attr.size, 77u);
}

TEST(SftpAttributes, VersionSixRoundTrip) {
    LogNull log;
    SFtpFileAttr attr;
    attr.flags = sftp_attr::kSize | sftp_attr::kOwnerGroup | sftp_attr::kPermissions | sftp_attr::kModifyTime |
                 sftp_attr::kSubsecondTimes | sftp_attr::kBits | sftp_attr::kLinkCount;
    attr.type = 1;
    attr.size = 1ull << 33;
    attr.permissions = 0100600;
    // The UTF-8 byte order mark in front must be gone by the time the owner is read back.
    attr.setOwner("\xEF\xBB\xBFowner");
    attr.setGroup("group");
    attr.ext.modifyTime = 1'700'000'000;
    attr.ext.modifyNs = 5;
    attr.ext.attribBits = 0x80;
    attr.ext.linkCount = 3;
    DataBuffer packed;
    attr.pack(6, packed, log);
    SFtpFileAttr back;
    ByteReader reader(packed.view());
    ASSERT_TRUE(back.unpack(6, reader, log));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(back.size, attr.size);
    EXPECT_EQ(back.getOwner(), "owner");
    EXPECT_EQ(back.getGroup(), "group");
    EXPECT_EQ(back.ext.modifyNs, 5u);
    EXPECT_EQ(back.ext.attribBits, 0x80u);
    EXPECT_EQ(back.ext.linkCount, 3u);
    EXPECT_EQ(back.modifyTimeUnix(), 1'700'000'000u);
}

TEST(SftpAttributes, AShortMessageFails) {
    LogNull log;
    // The flags promise an eight-byte size that does not follow.
    DataBuffer in = bytes({0x1});
    SFtpFileAttr attr;
    ByteReader reader(in.view());
    EXPECT_FALSE(attr.unpack(3, reader, log));
}

TEST(SftpOpenFlags, WordsBecomeFlags) {
    LogNull log;
    struct Row {
        const char* access;
        const char* disposition;
        uint32_t version;
        uint32_t v3, desired, v5;
    };
    const Row rows[] = {
        {"openOrCreate", "readWrite", 3, 0x0B, 0x183, 3},  // swapped first
        {"readWrite", "createNew appendData", 3, 0x2F, 0x183, 0x08},
        {"readWrite", "createNew appendData", 6, 0x2F, 0x183, 0x08},
        {"readOnly", "createTruncate appendDataAtomic", 3, 0x19, 0x81, 0x11},
        {"writeOnly", "", 6, 0x02, 0x102, 0},
        {"readOnly", "openExisting", 5, 0x01, 0x81, 2},
        {"writeOnly", "truncateExisting textMode", 6, 0x12, 0x102, 0x24},
    };
    for (const Row& row : rows) {
        std::string access = row.access, disposition = row.disposition;
        // All three flag sets are compared whatever the row's version; the second and third rows
        // differ in version alone and expect the same flags. In the version 3 set, readWrite gives
        // 1 + 2, createNew adds 8 and 0x20, and appendData adds 4, which makes 0x2F.
        const SftpOpenFlags flags = sftpOpenFlags(access, disposition, row.version, true, log);
        EXPECT_EQ(flags.v3Flags, row.v3) << row.access << " " << row.disposition;
        EXPECT_EQ(flags.desiredAccess, row.desired) << row.access << " " << row.disposition;
        EXPECT_EQ(flags.v5Flags, row.v5) << row.access << " " << row.disposition;
    }
}

TEST(SftpOpenFlags, DriveLetters) {
    std::string path = "C:\\data\\x.txt";
    EXPECT_TRUE(rewriteDriveLetter(path));
    // The path is rewritten in place. Only the colon and backslash after the letter become a
    // slash; later backslashes stay.
    EXPECT_EQ(path, "/C/data\\x.txt");
    std::string plain = "/home/a";
    EXPECT_FALSE(rewriteDriveLetter(plain));
}

TEST(SftpOpenFlags, RefusalsWorthAnotherTry) {
    using R = SftpRefusal;
    struct Row {
        R refusal;
        const char* version;
        const char* message;
        bool expected;
    };
    // The message is matched without regard to case, but some refusals need the right server line
    // as well: the same denial counts for coreftp and not for OpenSSH.
    const Row rows[] = {
        {R::DotSlashDenied, "SSH-2.0-coreftp 2", "permission DENIED", true},
        {R::DotSlashDenied, "SSH-2.0-OpenSSH_9.6", "Permission denied", false},
        {R::AttributesDenied, "SSH-2.0-mod_sftp/1.0", "Access denied", true},
        {R::AttributesDenied, "SSH-2.0-MOD_SFTP/1.0", "Access denied", false},  // the line's case counts
        {R::MaybeWrongHome, "", "No such file", true},
        {R::MaybeWrongHome, "", "Failure", false},
        {R::MisleadingBadMessage, "", "bad message", true},
        {R::RemoveMaybeWrongHome, "", "File not found", true},
        {R::RemoveMaybeWrongHome, "", "Permission denied", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isRefusal(row.refusal, row.version, row.message), row.expected) << row.version << row.message;
}

TEST(SftpServerRules, ReadShapes) {
    LogNull log;
    struct Row {
        const char* version;
        const char* identifier;
        bool textMode, treadLightly;
        uint32_t slots, requestSize;
        bool untilEnd;
    };
    // Server rules and settings can meet in one row. OpenSSH_5.3 alone gets 12 slots of 7279
    // bytes; treading lightly makes that 3 of 16371 and drops the length. WS_FTP keeps its 7279
    // under that setting and gives way to text mode.
    const Row rows[] = {
        {"SSH-2.0-OpenSSH_9.6", "SSH-2.0-OpenSSH_9.6", false, false, 64, 32768, false},
        {"SSH-2.0-OpenSSH_5.3", "SSH-2.0-OpenSSH_5.3", false, false, 12, 7279, false},
        {"SSH-2.0-OpenSSH_5.3", "SSH-2.0-OpenSSH_5.3", false, true, 3, 16371, true},
        {"SSH-2.0-WS_FTP-SSH_8.0", "", false, false, 3, 7279, false},
        {"SSH-2.0-WS_FTP-SSH_8.0", "", true, false, 3, 32755, true},  // the text-mode server's size wins
        {"SSH-2.0-WS_FTP-SSH_7.5", "", false, true, 3, 7279, true},   // the server's size beats the setting's
        {"SSH-2.0-1.82_sshlib GlobalSCAPE", "", false, false, 3, 7279, true},
        {"SSH-2.0-Server", "", false, false, 3, 16371, true},
        {"SSH-2.0-x", "ssh-2.0-sshd-core-1.1", false, false, 64, 32768, true},  // by the identifier alone
    };
    for (const Row& row : rows) {
        SftpDownloadPlan plan;
        plan.length = 1000;
        applyServerReadRules({row.version, row.identifier}, {row.textMode, row.treadLightly, true, true}, plan, log);
        EXPECT_EQ(plan.slots, row.slots) << row.version;
        EXPECT_EQ(plan.requestSize, row.requestSize) << row.version;
        // `untilEnd` expects the optional length to be emptied; a length of zero would not pass.
        EXPECT_EQ(!plan.length, row.untilEnd) << row.version;
        // A caller that keeps its length keeps it on every server.
        SftpDownloadPlan kept;
        kept.length = 1000;
        applyServerReadRules({row.version, row.identifier}, {row.textMode, row.treadLightly, false, true}, kept, log);
        EXPECT_EQ(kept.length, std::optional<uint64_t>(1000)) << row.version;
    }
}

TEST(SftpServerRules, WriteShapesAndHabits) {
    LogNull log;
    // The windows lie on both sides of the steps at 36000 and 120000. Just below each step the
    // chunk is about a tenth of the window, 3600 for 35999 and 12000 for 119999. A window of 0
    // leaves the chunk as it was.
    const std::pair<uint32_t, uint32_t> windows[] = {
        {0, 32000}, {35999, 3600}, {36000, 8000}, {119999, 12000}, {120000, 32000}};
    for (const auto& [window, chunk] : windows) EXPECT_EQ(chunkForWindow(32000, window), chunk) << window;
    EXPECT_EQ(chunkForWindow(2000, 1000), 2000u);  // a smaller chunk stays
    SftpWriteShape crush;
    applyServerWriteRules("SSH-2.0-CrushFTPSSHD", true, crush, log);
    EXPECT_EQ(crush.sendAhead, 4u);
    EXPECT_EQ(crush.chunkSize, 12288u);
    SftpWriteShape plain;
    applyServerWriteRules("SSH-2.0-OpenSSH_9.6", true, plain, log);
    EXPECT_EQ(plain.sendAhead, 12u);
    EXPECT_EQ(plain.chunkSize, 32000u);
    using H = SftpServerHabit;
    EXPECT_TRUE(serverHas(H::UploadOpensReadWrite, {"SSH-2.0-devart-1", ""}));
    EXPECT_FALSE(serverHas(H::OpendirNeedsStat, {"SSH-2.0-mod_sftp/0.9.99", ""}));  // that release only
    EXPECT_TRUE(serverHas(H::OpenOrCreateMayNotCreate, {"", "SSH-2.0-2.0"}));       // by the setting's line
    // The same text in the server's own line does not count: this habit is looked up in the second
    // member of the pair.
    EXPECT_FALSE(serverHas(H::OpenOrCreateMayNotCreate, {"SSH-2.0-2.0", ""}));
    // A habit may be known by several rows; any of them holds.
    EXPECT_TRUE(serverHas(H::DriveLetterPaths, {"SSH-2.0-8.0 WinSSHD", ""}));
    EXPECT_TRUE(serverHas(H::DriveLetterPaths, {"SSH-2.0-WeOnlyDo 2.1.3", ""}));
    EXPECT_FALSE(serverHas(H::DriveLetterPaths, {"SSH-2.0-winsshd", ""}));                  // case counts
    EXPECT_TRUE(serverHas(H::AttributesSkippedAtStart, {"x SSH-2.0-WS_FTP-SSH_7.1", ""}));  // anywhere in the line
    // The packet size of servers that take no larger: the first row holds, and a smaller size stays.
    EXPECT_EQ(packetSizeForServer("SSH-2.0-vshell_3.9", 65536, log), 32768u);
    EXPECT_EQ(packetSizeForServer("SSH-2.0-comForte VShell_3", 65536, log), 32768u);
    // The limit is a ceiling: it lowers 65536 to 32768 but does not raise 16384.
    EXPECT_EQ(packetSizeForServer("SSH-2.0-comForte", 16384, log), 16384u);
    EXPECT_EQ(packetSizeForServer("SSH-2.0-OpenSSH_9.6", 65536, log), 65536u);
    EXPECT_TRUE(isPassingKexFault("SSH-2.0-mod_sftp/0.9.9 ... Invalid r/s in DSA signature validation"));
    EXPECT_FALSE(isPassingKexFault("SSH-2.0-mod_sftp/0.9.9 ... Invalid PKCS v1.5 PS separator"));  // another's fault
    EXPECT_TRUE(isTextModePath("//'USER.DATA'+mode=text"));
    EXPECT_FALSE(isTextModePath("/u/+MODE=binary"));
    EXPECT_TRUE(takesOnlyVersion3("SSH-2.0-ProFTPD MOD_SFTP/1.0"));
    EXPECT_FALSE(takesOnlyVersion3("SSH-2.0-VShell_4"));
    EXPECT_TRUE(skipsAttributes("SSH-2.0-APACHE-SSHD-2.7.0"));
    EXPECT_FALSE(skipsAttributes("x SSH-2.0-WS_FTP-SSH_8"));
}

TEST(SftpNames, Tables) {
    EXPECT_STREQ(fxpMsgName(20), "UNKNOWN");
    EXPECT_STREQ(fxpMsgName(201), "SSH_FXP_EXTENDED_REPLY");
    EXPECT_STREQ(fxStatusName(31), "SSH_FX_NO_MATCHING_BYTE_RANGE_LOCK");
    // Unlike `fxpMsgName`, which answers UNKNOWN, this gives null for a code it lacks, so a caller
    // has to test the result before printing it.
    EXPECT_EQ(fxStatusName(32), nullptr);
    // 420 is 6 * 64 + 4 * 8 + 4, hence 644, written without a leading zero.
    EXPECT_EQ(octalText(420), "644");
    EXPECT_EQ(octalText(0), "0");
    for (const unsigned type : {50u, 150u, 0u, 21u}) EXPECT_FALSE(isKnownFxpType(type)) << type;
}

TEST(ScpWire, Lines) {
    LogNull log;
    // Only the nine access bits go into the line: 04755 loses its set-user-ID bit and is sent as
    // 0755.
    EXPECT_EQ(scpFileLine(04755, 12, "a b"), "C0755 12 a b\n");
    EXPECT_EQ(scpDirLine(0700, "d"), "D0700 0 d\n");
    EXPECT_EQ(scpTimeLine(1, 2), "T1 0 2 0\n");
    ScpFileInfo info;
    ASSERT_TRUE(parseScpFileLine("C0644 12 name with spaces\n", info, log));
    // The name runs from the second space to the newline, so it may hold spaces itself.
    EXPECT_EQ(info.name, "name with spaces");
    EXPECT_EQ(info.size, 12);
    EXPECT_EQ(info.permissions, 0644u);
    // In turn: a negative size, a size with a letter behind it, one of 21 digits that no 64-bit
    // integer holds, a line without size and name, and an unknown first letter.
    for (const char* bad : {"C0644 -5 x\n", "C0644 12x y\n", "C0644 123456789012345678901 y\n", "C0644\n", "X1 2 3\n"})
        EXPECT_FALSE(parseScpFileLine(bad, info, log)) << bad;
    ASSERT_TRUE(parseScpTimeLine("T1600000000 0 1500000000 0\n", info));
    EXPECT_EQ(info.modified, 1'600'000'000);
    EXPECT_EQ(info.accessed, 1'500'000'000);
    EXPECT_FALSE(parseScpTimeLine("T12 x\n", info));
}

TEST(ScpWire, ShellWords) {
    // Quotes appear only where the path needs them: a space alone gets double quotes, characters
    // the shell acts on get single ones. An inner single quote closes the string, follows escaped
    // and opens it again. `-rf` becomes `./-rf` so that no command takes it for an option, and
    // `*.txt` stays bare, so the shell can still expand it.
    const std::pair<const char*, const char*> rows[] = {
        {"/home/u/a.txt", "/home/u/a.txt"},
        {"/home/u/my file.txt", "\"/home/u/my file.txt\""},
        {"a;rm -rf x", "'a;rm -rf x'"},
        {"$(touch x)", "'$(touch x)'"},
        {"it's", "'it'\\''s'"},
        {"-rf", "./-rf"},
        {"a\"b", "'a\"b'"},
        {"*.txt", "*.txt"},
    };
    for (const auto& [path, word] : rows) EXPECT_EQ(shellQuotedPath(path), word) << path;
    // A line break in the name would end the header line early and turn the rest into a second
    // one, here `C0644 1 b`.
    EXPECT_FALSE(isSendableScpName("a\nC0644 1 b"));
}

}  // namespace
}  // namespace vantrel
