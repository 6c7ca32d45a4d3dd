// The commands that take one reply: directories, names, sizes, times, types and features.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"
#include "net/socket/socket_params.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// The text after the status code.
std::string_view replyValue(std::string_view reply) {
    const size_t space = reply.find(' ');
    return space == reply.npos ? std::string_view{} : trimmed(reply.substr(space + 1));
}

std::string_view withoutTrailingLineEnds(std::string_view path) { return trimmedRight(path, "\r\n"); }

}  // namespace

bool _vnFtp2::pathCommand(std::string_view verb, std::string_view path, bool quiet, SocketParams& params,
                          LogBase& log) {
    LogContextExitor context(log, "simplePathCommand", !quiet || log.verbose());
    if (controlLost(log)) return false;
    std::string_view target = withoutTrailingLineEnds(path);
    if (target.empty()) return log.fail("Remote path (filename or directory) is empty or NULL");
    FtpReply reply;
    while (!simpleCommand(verb, target, quiet, 200, 299, reply, params, log)) {
        log.LogError("Simple path command failed.");
        if (reply.status != 0) log.LogDataLong("statusCode", reply.status);
        if (!reply.text.empty()) log.LogData("reply", reply.text);
        params.logSocketResults("socketResults", log);
        // Only a directory that is there already is as good as one made.
        if (verb == "MKD" && containsSubstringNoCase(reply.text, "already exists")) return true;
        if (!target.starts_with('/') || reply.status != 550) return false;
        log.LogError("Do not use the leading forward slash.");
        log.LogError("Retrying without forward slash.");
        target.remove_prefix(1);
        if (target.empty()) return false;
    }
    return true;
}

bool _vnFtp2::changeWorkingDirectory(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "changeRemoteDir", !quiet || log.verbose());
    listingValid_ = false;
    return pathCommand("CWD", path, quiet, params, log);
}

bool _vnFtp2::createRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "createRemoteDir", !quiet || log.verbose());
    return pathCommand("MKD", path, quiet, params, log);
}

bool _vnFtp2::pwd(bool quiet, std::string& path, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "pwd", !quiet || log.verbose());
    path.clear();
    FtpReply reply;
    if (!simpleCommand("PWD", "", quiet, 200, 299, reply, params, log)) return false;
    // RFC 959, appendix II: a quote in the name is doubled.
    const size_t open = reply.text.find('"');
    if (open == std::string::npos) return log.fail("Failed to parse response");
    std::string name;
    size_t at = open + 1;
    for (; at < reply.text.size(); ++at) {
        if (reply.text[at] != '"') {
            name += reply.text[at];
        } else if (at + 1 < reply.text.size() && reply.text[at + 1] == '"') {
            name += '"';
            ++at;
        } else {
            break;
        }
    }
    if (at >= reply.text.size()) return log.fail("Failed to parse response");
    if (settings.CommandCharset == "utf-8" || is7bit(name)) {
        path = std::move(name);
    } else {
        path = textFromCharset(asBytes(name), settings.CommandCharset == "ansi" ? "windows-1252" : settings.CommandCharset);
    }
    return true;
}

bool _vnFtp2::renameRemoteFile(std::string_view from, std::string_view to, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "renameFile");
    if (controlLost(log)) return false;
    if (withoutTrailingLineEnds(from).empty()) return log.fail("From path (filename or directory) is empty or NULL");
    FtpReply reply;
    if (!sendCommand("RNFR", from, false, params, log) || !readCommandResponse(false, reply, params, log)) return false;
    if (!reply.inRange(300, 399)) return false;
    return pathCommand("RNTO", to, false, params, log);
}

bool _vnFtp2::setTransferMode(bool binary, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setTransferMode", !quiet || log.verbose());
    binaryWanted = binary;
    FtpReply reply;
    // The server goes on compressing after TYPE, so the MODE Z flag stays as it is.
    if (simpleCommand("TYPE", binary ? "I" : "A", quiet, 200, 299, reply, params, log)) {
        serverBinary_ = binary;
        typeKnown_ = true;
        return true;
    }
    return reply.status == 500;
}

bool _vnFtp2::setModeZ(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setMode");
    FtpReply reply;
    if (!simpleCommand("MODE", "Z", false, 200, 299, reply, params, log)) return false;
    modeZ_ = true;
    return true;
}

bool _vnFtp2::feat(bool quiet, std::string& text, SocketParams& params, LogBase& log) {
    text.clear();
    if (controlLost(log)) return false;
    FtpReply reply;
    if (!simpleCommand("FEAT", "", quiet, 200, 299, reply, params, log)) return false;
    text = reply.text;
    recordFeatures(text, log);
    return true;
}

void _vnFtp2::recordFeatures(std::string_view featReply, LogBase&) {
    settings.DirListingCharset = settings.CommandCharset = "ansi";
    if (containsSubstringNoCase(featReply, "UTF8")) settings.DirListingCharset = settings.CommandCharset = "utf-8";
    if (settings.AutoSetUseEpsv && !useEpsvChosen_ && containsSubstring(featReply, "EPSV")) settings.UseEpsv = true;
    hasMdtm_ = containsSubstring(featReply, "MDTM");
    hasMfmt_ = containsSubstring(featReply, "MFMT");
    hasMlsd_ = containsSubstring(featReply, "MLST") || containsSubstring(featReply, "MLSD");
    hasModeZ = containsSubstring(featReply, "MODE Z");
    hasRestStream_ = containsSubstring(featReply, "REST STREAM");
    hasSize_ = containsSubstring(featReply, "SIZE");
}

bool _vnFtp2::syst(bool quiet, std::string& text, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "syst", !quiet || log.verbose());
    text.clear();
    if (controlLost(log)) return false;
    FtpReply reply;
    if (!simpleCommand("SYST", "", quiet, 200, 299, reply, params, log)) return false;
    text = std::string(replyValue(reply.text));
    return true;
}

bool _vnFtp2::optsUtf8(SocketParams& params, LogBase& log) {
    FtpReply reply;
    return simpleCommand("OPTS", "UTF8 ON", true, 200, 299, reply, params, log);
}

int64_t _vnFtp2::getRemoteFileSize(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sizeCmd", !quiet || log.verbose());
    const std::string_view target = withoutTrailingLineEnds(path);
    if (target.empty()) {
        log.LogError("Remote path (filename or directory) is empty or NULL");
        return -1;
    }
    FtpReply reply;
    if (!simpleCommand("SIZE", target, quiet, 200, 299, reply, params, log)) return -1;
    const std::string_view value = replyValue(reply.text);
    if (log.verbose()) log.LogData("size", value);
    const std::optional<uint64_t> size = parseUnsigned(value);
    if (!size || *size > INT64_MAX) return -1;
    return static_cast<int64_t>(*size);
}

bool _vnFtp2::getLastModifiedTime(std::string_view path, VantrelSysTime& utc, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "getMdtm");
    FtpReply reply;
    if (!simpleCommand("MDTM", path, false, 200, 299, reply, params, log)) return false;
    const std::string_view digits = replyValue(reply.text).substr(0, 14);
    if (digits.size() != 14 || !isDecimalNumber(digits)) return log.fail("Failed to parse MDTM successful response.");
    const auto field = [&](size_t at, size_t count) { return intValue(digits.substr(at, count)); };
    utc = {};
    utc.year = field(0, 4);
    utc.month = field(4, 2);
    utc.day = field(6, 2);
    utc.hour = field(8, 2);
    utc.minute = field(10, 2);
    utc.second = field(12, 2);
    if (utc.month < 1 || utc.month > 12 || utc.day < 1 || utc.day > 31) {
        return log.fail("Failed to parse MDTM successful response.");
    }
    return true;
}

bool _vnFtp2::setLastModifiedTime(std::string_view path, const VantrelSysTime& time, SocketParams& params,
                                  LogBase& log) {
    LogContextExitor context(log, "setRemoteFileDateTime");
    const VantrelSysTime utc = time.inGmt();
    std::string argument = zeroPadded(static_cast<uint64_t>(utc.year), 4);
    for (const int part : {utc.month, utc.day, utc.hour, utc.minute, utc.second}) {
        argument += zeroPadded(static_cast<uint64_t>(part), 2);
    }
    argument.append(" ").append(path);
    FtpReply reply;
    if (hasMfmt_) {
        if (log.verbose()) log.LogInfo("Using MFMT...");
        return simpleCommand("MFMT", argument, false, 200, 299, reply, params, log);
    }
    if (log.verbose()) log.LogInfo("Trying MDTM...");
    if (simpleCommand("MDTM", argument, false, 200, 299, reply, params, log)) return true;
    if (reply.status == 0) return false;
    return simpleCommand("SITE", "UTIME " + argument, false, 200, 299, reply, params, log);
}

}  // namespace vantrel
