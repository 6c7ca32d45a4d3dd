// Imap's fetches of one attachment of an e-mail fetched earlier, and the readers of its "vnx-imap-" fields.
#include "api/mail/cls_email.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_imap_fields.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "fs/file_sys.h"
#include "fs/untrusted_name.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

struct AttachmentInfo {
    std::string part;
    std::string filename;
    std::string encoding;
    uint32_t size = 0;
};

bool fieldValue(ClsEmail& email, std::string_view name, std::string& out) {
    out.clear();
    return email.getHeaderFieldUtf8(name, out);
}

bool getUidAndKind(ClsEmail& email, uint32_t& uid, bool& isUid, LogBase& log) {
    std::string text;
    if (!fieldValue(email, "vnx-imap-uid", text)) return log.fail("vnx-imap-uid header field not found.");
    uid = static_cast<uint32_t>(std::strtoul(std::string(trimmed(text)).c_str(), nullptr, 10));
    if (!fieldValue(email, "vnx-imap-isUid", text)) return log.fail("vnx-imap-isUid header field not found.");
    isUid = trimmed(text) == "YES";
    return true;
}

bool getAttachmentInfo(ClsEmail& email, int index, AttachmentInfo& info, LogBase& log) {
    const std::string n = std::to_string(index + 1);
    bool ok = true;
    std::string size;
    const std::pair<std::string, std::string*> fields[] = {{"vnx-imap-attach-pt-" + n, &info.part},
                                                           {"vnx-imap-attach-nm-" + n, &info.filename},
                                                           {"vnx-imap-attach-sz-" + n, &size},
                                                           {"vnx-imap-attach-enc-" + n, &info.encoding}};
    for (const auto& [name, out] : fields) {
        if (!fieldValue(email, name, *out)) {
            log.LogError("Header field not found.");
            log.LogData("headerFieldName", name);
            ok = false;
        }
        *out = trimmed(*out);
    }
    info.size = static_cast<uint32_t>(std::strtoul(size.c_str(), nullptr, 10));
    return ok;
}

bool decodeAttachmentData(std::string_view encoding, DataBuffer& data, LogBase& log) {
    if (equalsIgnoreCase(encoding, "base64")) {
        std::string_view text = data.text();
        if (containsChar(text, ':')) {
            const size_t end = text.find("\r\n\r\n");
            if (end != text.npos) text.remove_prefix(end + 4);
        }
        DataBuffer decoded;
        appendBase64Decoded(text, decoded);
        if (decoded.size() == 0 && !trimmed(text).empty()) return log.fail("Failed to decode from base64.");
        data = std::move(decoded);
        return true;
    }
    if (equalsIgnoreCase(encoding, "quoted-printable")) {
        DataBuffer decoded;
        decodeQuotedPrintable(data.text(), decoded);
        data = std::move(decoded);
        return true;
    }
    return true;
}

/// The last component of a name that came from the server, cut at "/" and at "\".
std::string lastNameComponent(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return std::string(cut == name.npos ? name : name.substr(cut + 1));
}

}  // namespace

bool ClsImap::fetchAttachmentData(ClsEmail& email, int index, DataBuffer& out, SocketParams& params, LogBase& log) {
    uint32_t uid = 0;
    bool isUid = false;
    if (!getUidAndKind(email, uid, isUid, log)) return false;
    log.LogDataLong("uid", uid);
    log.LogDataLong("bIsUid", isUid ? 1 : 0);
    AttachmentInfo info;
    if (!getAttachmentInfo(email, index, info, log)) return false;
    log.LogData("attachmentFilename", info.filename);
    log.LogData("attachmentMsgPart", info.part);
    log.LogData("attachmentEncoding", info.encoding);
    log.LogDataLong("attachmentSize", info.size);
    params.progress.progressReset(info.size, log);
    ImapFetched fetched;
    const bool ok = engine_.fetchAttachment(uid, isUid, info.part, fetched, params, log);
    setLastResponse(std::move(fetched.fetchText));
    if (!ok || !fetched.ok) return false;
    params.progress.consumeRemaining(log);
    out = std::move(fetched.mime);
    if (!decodeAttachmentData(info.encoding, out, log)) return false;
    log.LogDataLong("decodedSize", out.size());
    return true;
}

bool ClsImap::FetchAttachmentBytes(ClsEmail& email, int index, DataBuffer& out) {
    Call call(*this, "FetchAttachmentBytes");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    out.clear();
    log.LogDataLong("attachIndex", index);
    if (email.getAttachmentSize(index, log) > 0 && email.GetAttachmentData(index, out) && out.size() > 0) {
        log.LogInfo("Attachment is already downloaded and available.");
        log.LogDataLong("numBytes", out.size());
        return call.finish(true);
    }
    out.clear();
    return call.finish(fetchAttachmentData(email, index, out, call.params, log));
}

bool ClsImap::FetchAttachmentBd(ClsEmail& email, int index, ClsBinData& bd) {
    DataBuffer data;
    if (!FetchAttachmentBytes(email, index, data)) return false;
    bd.data.append(data.view());
    return true;
}

bool ClsImap::FetchAttachmentString(ClsEmail& email, int index, Text charset, std::string& out) {
    Call call(*this, "FetchAttachmentString");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    out.clear();
    log.LogDataLong("attachIndex", index);
    log.LogData("charset", charset);
    if (email.getAttachmentSize(index, log) > 0 && email.getAttachmentString(index, charset, false, out, log) &&
        !out.empty()) {
        log.LogInfo("Attachment is already downloaded and available.");
        return call.finish(true);
    }
    out.clear();
    const int codePage = charsetNameToCodePage(charset);
    if (codePage <= 0) return call.frame.fail("Unrecognized charset.");
    DataBuffer data;
    if (!fetchAttachmentData(email, index, data, call.params, log)) return call.finish(false);
    if (codePage != 65001) {
        if (!bytesToText(codePage, data.view(), out, log)) return call.finish(false);
        log.LogDataLong("utf8_size", out.size());
    } else {
        out.assign(data.text());
    }
    if (out.starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return call.finish(true);
}

bool ClsImap::FetchAttachmentSb(ClsEmail& email, int index, Text charset, ClsStringBuilder& sb) {
    std::string text;
    if (!FetchAttachmentString(email, index, charset, text)) return false;
    sb.text.appendUtf8(text);
    return true;
}

bool ClsImap::FetchAttachment(ClsEmail& email, int index, Text saveToPath) {
    Call call(*this, "FetchAttachment");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    log.LogDataLong("attachIndex", index);
    log.LogData("saveToPath", saveToPath);
    const bool isFolder = FileSys::isDirectory(saveToPath);
    log.LogDataLong("isExistingDirectory", isFolder ? 1 : 0);
    if (isFolder && email.getAttachmentSize(index, log) > 0 && email.saveAttachedFile(index, saveToPath, log)) {
        log.LogInfo("Attachment is already downloaded and available.");
        return call.finish(true);
    }
    DataBuffer data;
    if (!fetchAttachmentData(email, index, data, call.params, log)) return call.finish(false);
    std::string target(saveToPath);
    if (isFolder) {
        AttachmentInfo info;
        (void)getAttachmentInfo(email, index, info, log);
        const std::string name = lastNameComponent(info.filename);
        const std::optional<std::string> joined = joinUntrustedName(saveToPath, name, log);
        if (!joined) return call.finish(false);
        target = *joined;
    }
    log.LogData("savingToFile", target);
    return call.finish(writeFileUtf8(target, data.view(), log));
}

int ClsImap::GetMailSize(ClsEmail& email) {
    Call call(*this, "GetMailSize");
    const CritSecExitor emailLock(email.objectLock());
    std::string value;
    if (fieldValue(email, "vnx-imap-totalSize", value) && !trimmed(value).empty()) {
        return std::atoi(std::string(trimmed(value)).c_str());
    }
    call.log().LogInfo("vnx-imap-totalSize header not found");
    return email.get_Size();
}

int ClsImap::GetMailNumAttach(ClsEmail& email) {
    Call call(*this, "GetMailNumAttach");
    const CritSecExitor emailLock(email.objectLock());
    std::string value;
    if (fieldValue(email, "vnx-imap-numattach", value) && !trimmed(value).empty()) {
        call.log().LogData("vnx_imap_numAttach", value);
        return std::atoi(std::string(trimmed(value)).c_str());
    }
    call.log().LogInfo("vnx-imap-numattach not found");
    return email.get_NumAttachments();
}

int ClsImap::GetMailAttachSize(ClsEmail& email, int index) {
    Call call(*this, "GetMailAttachSize");
    const CritSecExitor emailLock(email.objectLock());
    const std::string name = "vnx-imap-attach-sz-" + std::to_string(index + 1);
    std::string value;
    if (fieldValue(email, name, value) && !trimmed(value).empty()) {
        return std::atoi(std::string(trimmed(value)).c_str());
    }
    call.log().LogInfo(name + " header not found");
    return email.getAttachmentSize(index, call.log());
}

bool ClsImap::GetMailAttachFilename(ClsEmail& email, int index, std::string& out) {
    Call call(*this, "GetMailAttachFilename");
    const CritSecExitor emailLock(email.objectLock());
    out.clear();
    const std::string name = "vnx-imap-attach-nm-" + std::to_string(index + 1);
    std::string value;
    (void)email.getHeaderFieldLogged(name, value, call.log());
    if (trimmed(value).empty()) {
        call.log().LogInfo(name + " header is not present or empty");
        (void)email.getAttachmentFilename(index, out, call.log());
    } else {
        out = trimmed(value);
    }
    return call.finish(!out.empty());
}

int ClsImap::GetMailFlag(ClsEmail& email, Text flag) {
    Call call(*this, "GetMailFlag");
    const CritSecExitor emailLock(email.objectLock());
    std::string name(trimmed(flag));
    std::erase_if(name, [](char c) { return c == '\\' || c == '/' || c == '"'; });
    name = trimmed(name);
    std::string value;
    if (fieldValue(email, "vnx-imap-" + lowerAscii(name), value) && !trimmed(value).empty()) {
        return equalsIgnoreCase(trimmed(value), "YES") ? 1 : 0;
    }
    if (fieldValue(email, "vnx-imap-flags", value) && !trimmed(value).empty()) {
        return containsSubstringNoCase(" " + value + " ", " " + name + " ") ? 1 : 0;
    }
    return 0;
}

bool ClsImap::RefetchMailFlags(ClsEmail& email) {
    Call call(*this, "RefetchMailFlags");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    std::string uidText;
    if (!fieldValue(email, "vnx-imap-uid", uidText)) return call.finish(false);
    // An e-mail fetched by sequence number says so; its number is no UID.
    std::string isUid;
    const bool byUid = !fieldValue(email, "vnx-imap-isUid", isUid) || equalsIgnoreCase(trimmed(isUid), "YES");
    const auto id = static_cast<uint32_t>(std::strtoul(std::string(trimmed(uidText)).c_str(), nullptr, 10));
    ImapFlags flags;
    if (!fetchFlags(id, byUid, flags, call.params, log)) return call.finish(false);
    setEmailFlagHeaders(email, flags, log);
    return call.finish(true);
}

}  // namespace vantrel
