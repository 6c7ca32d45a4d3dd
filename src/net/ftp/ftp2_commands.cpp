// The commands that take one reply: directories, names, sizes, times, types, features and checksums.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"
#include "net/ftp/listing/listing_fields.h"
#include "net/socket/socket_params.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// The text after the first run of spaces that follows the status code.
std::string_view replyValue(std::string_view reply) {
    const size_t space = reply.find(' ');
    return space == reply.npos ? std::string_view{} : trimmed(reply.substr(space + 1));
}

std::string_view withoutTrailingLineEnds(std::string_view path) {
    return trimmedRight(path, "\r\n");
}

std::string charsetName(std::string_view setting) {
    return setting == "ansi" ? std::string("windows-1252") : std::string(setting);
}

}  // namespace

bool _vnFtp2::noop(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "noop");
    if (controlLost(log)) return false;
    FtpReply reply;
    return simpleCommand("NOOP", "", false, 200, 299, reply, params, log);
}

bool _vnFtp2::simplePathCommand(std::string_view verb, std::string_view path, bool quiet, SocketParams& params,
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

bool _vnFtp2::changeRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "changeRemoteDir", !quiet || log.verbose());
    listingValid_ = false;
    return simplePathCommand("CWD", path, quiet, params, log);
}

bool _vnFtp2::createRemoteDir(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "createRemoteDir", !quiet || log.verbose());
    return simplePathCommand("MKD", path, quiet, params, log);
}

bool _vnFtp2::removeRemoteDir(std::string_view path, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "removeRemoteDir");
    return simplePathCommand("RMD", path, false, params, log);
}

bool _vnFtp2::deleteFile(std::string_view path, bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "deleteFile", !quiet || log.verbose());
    return simplePathCommand("DELE", path, quiet, params, log);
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
        path = textFromCharset(asBytes(name), charsetName(settings.CommandCharset));
    }
    return true;
}

bool _vnFtp2::renameFile(std::string_view from, std::string_view to, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "renameFile");
    if (controlLost(log)) return false;
    if (withoutTrailingLineEnds(from).empty()) return log.fail("From path (filename or directory) is empty or NULL");
    FtpReply reply;
    if (!sendCommand("RNFR", from, false, params, log) || !readCommandResponse(false, reply, params, log)) return false;
    if (!reply.inRange(300, 399)) return false;
    return simplePathCommand("RNTO", to, false, params, log);
}

bool _vnFtp2::setTransferMode(bool binary, bool remember, bool resultOn500, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setTransferMode");
    if (remember) binaryWanted = binary;
    FtpReply reply;
    // TYPE leaves MODE Z in force: the server goes on compressing.
    if (simpleCommand("TYPE", binary ? "I" : "A", false, 200, 299, reply, params, log)) {
        serverBinary_ = binary;
        return true;
    }
    return reply.status == 500 ? resultOn500 : false;
}

bool _vnFtp2::ensureCorrectMode(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ensureCorrectMode", log.verbose());
    if (modeZ_ || binaryWanted == serverBinary_) return true;
    FtpReply reply;
    if (!simpleCommand("TYPE", binaryWanted ? "I" : "A", true, 200, 299, reply, params, log)) return false;
    serverBinary_ = binaryWanted;
    return true;
}

bool _vnFtp2::setMode(std::string_view letter, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setMode");
    if (letter.empty()) letter = "S";
    FtpReply reply;
    if (!simpleCommand("MODE", letter, false, 200, 299, reply, params, log)) return false;
    modeZ_ = letter[0] == 'Z' || letter[0] == 'z';
    return true;
}

bool _vnFtp2::feat(bool proxyInUse, std::string& text, SocketParams& params, LogBase& log) {
    text.clear();
    if (controlLost(log)) return false;
    FtpReply reply;
    if (!simpleCommand("FEAT", "", false, 200, 299, reply, params, log)) return false;
    text = reply.text;
    recordFeatures(text, proxyInUse);
    return true;
}

void _vnFtp2::recordFeatures(std::string_view text, bool proxyInUse) {
    featReply = std::string(text);
    // Every FEAT reply starts the features afresh, and also the charsets.
    settings.DirListingCharset = settings.CommandCharset = "ansi";
    hasUtf8 = containsSubstringNoCase(text, "UTF8");
    if (hasUtf8) settings.DirListingCharset = settings.CommandCharset = "utf-8";
    if (settings.AutoSetUseEpsv && !proxyInUse && !useEpsvChosen && containsSubstring(text, "EPSV")) {
        settings.UseEpsv = true;
    }
    hasMdtm = containsSubstring(text, "MDTM");
    hasMfmt_ = containsSubstring(text, "MFMT");
    hasMlsd = containsSubstring(text, "MLST") || containsSubstring(text, "MLSD");
    hasXcrc = containsSubstring(text, "XCRC");
    hasModeZ = containsSubstring(text, "MODE Z");
    hasRestStream_ = containsSubstring(text, "REST STREAM");
    hasSize = containsSubstring(text, "SIZE");
}

bool _vnFtp2::syst(std::string& text, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "syst");
    text.clear();
    systValue.clear();
    if (controlLost(log)) return false;
    FtpReply reply;
    if (!simpleCommand("SYST", "", false, 200, 299, reply, params, log)) return false;
    bsd44_ = containsSubstringNoCase(reply.text, "UNIX Type: L8 Version: BSD-44");
    systValue = text = std::string(replyValue(reply.text));
    return true;
}

bool _vnFtp2::stat(std::string& text, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "stat");
    text.clear();
    if (controlLost(log)) return false;
    FtpReply reply;
    const bool done = simpleCommand("STAT", "", false, 200, 299, reply, params, log);
    text = reply.text;
    return done;
}

bool _vnFtp2::site(std::string_view argument, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "site");
    if (controlLost(log)) return false;
    FtpReply reply;
    return simpleCommand("SITE", argument, false, 200, 299, reply, params, log);
}

bool _vnFtp2::quote(std::string_view line, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "quote");
    if (controlLost(log)) return false;
    FtpReply reply;
    return simpleCommand("QUOTE", line, false, 200, 299, reply, params, log);
}

bool _vnFtp2::sizeCmd(std::string_view path, bool retryOtherCharset, std::string& size, SocketParams& params,
                      LogBase& log) {
    LogContextExitor context(log, "sizeCmd");
    size.clear();
    const std::string_view target = withoutTrailingLineEnds(path);
    if (target.empty()) return log.fail("Remote path (filename or directory) is empty or NULL");
    const auto attempt = [&] {
        LogContextExitor inner(log, "sizeCmdInner");
        FtpReply reply;
        if (!simpleCommand("SIZE", target, false, 200, 299, reply, params, log)) return false;
        size = std::string(replyValue(reply.text));
        if (log.verbose()) log.LogData("size", size);
        return true;
    };
    if (attempt()) return true;
    if (!retryOtherCharset || is7bit(target.substr(0, 200))) return false;
    const std::string saved = settings.CommandCharset;
    const bool utf8 = equalsIgnoreCase(saved, "utf-8");
    log.LogError(utf8 ? "Retry with ANSI charset.." : "Retry with utf-8 charset..");
    settings.CommandCharset = utf8 ? "ansi" : "utf-8";
    const bool done = attempt();
    settings.CommandCharset = saved;
    return done;
}

bool _vnFtp2::xcrc(std::string_view path, std::string& checksum, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "xcrc");
    checksum.clear();
    const bool quote = containsAnyOf(path, " ,");
    const std::string argument = quote ? "\"" + std::string(path) + "\"" : std::string(path);
    FtpReply reply;
    if (!simpleCommand("XCRC", argument, false, 200, 299, reply, params, log)) return false;
    checksum = std::string(replyValue(reply.text));
    log.LogData("remoteFileCrc", checksum);
    return true;
}

bool _vnFtp2::restart(std::string_view position, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "restart");
    const std::string_view value = trimmed(position);
    if (value.empty()) return log.fail("Restart size is zero-length");
    FtpReply reply;
    return simpleCommand("REST", value, false, 300, 399, reply, params, log);
}

bool _vnFtp2::allo(bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "allo", !quiet || log.verbose());
    FtpReply reply;
    const bool done = simpleCommand("ALLO", std::to_string(settings.AllocateSize), quiet, 200, 299, reply, params, log);
    settings.AllocateSize = 0;
    return done;
}

bool _vnFtp2::getMdtm(std::string_view path, VantrelSysTime& utc, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "getMdtm");
    FtpReply reply;
    if (!simpleCommand("MDTM", path, false, 200, 299, reply, params, log)) return false;
    const std::string_view value = reply.text.size() > 4 ? std::string_view(reply.text).substr(4) : "";
    int fields[6];
    const int read = listing::scanNumbers(value, "%04d%02d%02d%02d%02d%02d", fields, 6);
    log.LogDataLong("n", static_cast<int64_t>(read));
    if (read < 6) return log.fail("Failed to parse MDTM successful response.");
    utc.year = fields[0];
    utc.month = fields[1];
    utc.day = fields[2];
    utc.hour = fields[3];
    utc.minute = fields[4];
    utc.second = fields[5];
    utc.isLocal = false;
    return true;
}

bool _vnFtp2::setRemoteFileDateTime(const VantrelSysTime& time, std::string_view path, SocketParams& params,
                                    LogBase& log) {
    LogContextExitor context(log, "setRemoteFileDateTime");
    const VantrelSysTime utc = time.isLocal ? time.inGmt() : time;
    std::string argument = zeroPadded(static_cast<uint64_t>(std::max(0, utc.year)), 4);
    for (const int part : {utc.month, utc.day, utc.hour, utc.minute, utc.second}) {
        argument += zeroPadded(static_cast<uint64_t>(std::max(0, part)), 2);
    }
    argument.append(" ").append(path);
    FtpReply reply;
    if (hasMfmt_) {
        if (log.verbose()) log.LogInfo("Using MFMT...");
        return simpleCommand("MFMT", argument, false, 200, 299, reply, params, log);
    }
    if (timeSetMethod_ != 2) {
        if (log.verbose()) log.LogInfo("Trying MDTM...");
        if (simpleCommand("MDTM", argument, false, 200, 299, reply, params, log)) {
            timeSetMethod_ = 1;
            return true;
        }
    }
    const bool refusedWithReply = reply.status != 0;
    if ((timeSetMethod_ == 2 || refusedWithReply) && timeSetMethod_ != 1) {
        if (simpleCommand("SITE", "UTIME " + argument, false, 200, 299, reply, params, log)) {
            timeSetMethod_ = 2;
            return true;
        }
    }
    return false;
}

}  // namespace vantrel
