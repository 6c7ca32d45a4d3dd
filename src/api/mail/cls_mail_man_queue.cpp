// Handing messages to the mail-queue service as files: the block of "x-" fields before the message, its encrypted
// values, the file's name and place, and reading such a file back.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/registry.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/sym_settings.h"
#include "crypto/hash/hash.h"
#include "fs/file_sys.h"
#include "fs/temp_file.h"
#include "mail/email/email_envelope.h"
#include "mail/email/email_writer.h"
#include "mail/smtp_pop3/smtp_send.h"
#include "mime/email_address.h"
#include "platform/clock.h"
#include "platform/entropy.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr std::string_view kCompany = "Vantrel";
constexpr std::string_view kProduct = "Qsendr";
constexpr std::string_view kQueueVersion = "1.0.0.0";
constexpr std::string_view kVersionField = "x-QSENDR-Version";

std::atomic<int> nameCounter{0};

std::string_view yesNo(bool on) {
    return on ? "yes" : "no";
}

/// The queue key that this side shares with the queue service; made at random, and kept, when there is none yet.
std::optional<std::string> queueKey(LogBase& log) {
    LogNull quiet;
    if (auto key = vnRegGetProductValue(kCompany, kProduct, "QueueKey", quiet); key && !key->empty()) return key;
    // The settings are made here when the queue service never made them, as SendQ2 names its own directory.
    const auto registryKey = RegistryKey::create(RegistryRoot::LocalMachine, "Software/Vantrel/Qsendr");
    if (!registryKey) return log.fail("Failed to make the mail queue's settings for its key.");
    std::array<uint8_t, 16> random{};
    fillRandom(random);
    std::string key = toHex(random);
    std::string values;
    (void)loadFromFile(values, registryKey->valuesFile(), quiet);
    if (!values.empty() && !values.ends_with('\n')) values += '\n';
    values += "QueueKey=" + key + "\n";
    // The key decrypts credentials: only this user may read the file.
    ReplacementFile file;
    if (!file.open(registryKey->valuesFile(), log, OpenOptions::kOwnerOnly) || !file.writeBytes(asBytes(values), log) ||
        !file.commit(log)) {
        return log.fail("Failed to store the queue key.");
    }
    log.LogInfo("A new queue key was made and stored beside QueueDir.");
    return key;
}

DigestValue keyBytes(std::string_view queueKeyText) {
    return _vnHash::hashBytes(asBytes(queueKeyText), HashId::Md5);
}

_vnSymSettings cipherSettings(std::string_view queueKeyText) {
    _vnSymSettings settings;
    settings.cipherMode = CipherMode::Cbc;
    settings.paddingScheme = PaddingScheme::Pkcs7;
    settings.keyLengthBits = 128;
    const DigestValue key = keyBytes(queueKeyText);
    settings.key.assign(key.view());
    settings.setIv(std::array<uint8_t, 16>{});
    return settings;
}

void padPkcs7(DataBuffer& data) {
    const size_t count = 16 - data.size() % 16;
    for (size_t i = 0; i < count; ++i) data.appendChar(static_cast<char>(count));
}

void unpadPkcs7(DataBuffer& data) {
    if (data.empty()) return;
    const uint8_t count = data[data.size() - 1];
    if (count == 0 || count > 16 || count > data.size()) return;
    for (size_t i = data.size() - count; i < data.size(); ++i) {
        if (data[i] != count) return;
    }
    data.shorten(count);
}

/// The value is padded once here and once more by the cipher, as the queue service expects.
std::string encryptValue(std::string_view value, std::string_view queueKeyText, LogBase& log) {
    DataBuffer plain(asBytes(value));
    plain.setSecure();
    padPkcs7(plain);
    _vnSymSettings settings = cipherSettings(queueKeyText);
    DataBuffer cipher;
    const auto aes = _vnCrypt::createNewCrypt(CipherId::Aes);
    if (!aes || !aes->encryptAll(settings, plain.view(), cipher, log)) return {};
    return toBase64(cipher.view());
}

XBurnAfterUsing decryptValue(std::string_view text, std::string_view queueKeyText, LogBase& log) {
    XBurnAfterUsing clear;
    const DataBuffer cipher = decodeBase64(trimmed(text));
    if (cipher.empty()) return clear;
    _vnSymSettings settings = cipherSettings(queueKeyText);
    DataBuffer plain;
    plain.setSecure();
    const auto aes = _vnCrypt::createNewCrypt(CipherId::Aes);
    if (!aes || !aes->decryptAll(settings, cipher.view(), plain, log)) return clear;
    unpadPkcs7(plain);
    clear.appendUtf8(plain.text());
    return clear;
}

std::string queueFileName() {
    const VantrelSysTime now = VantrelSysTime::getCurrentLocal();
    const int counter = nameCounter.fetch_add(1) % 1000;
    if (counter == 999) nameCounter = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::array<uint8_t, 4> random{};
    fillRandom(random);
    char name[64];
    std::snprintf(name, sizeof name, "e_%04d%02d%02d_%02d%02d%02d_%06x%03x", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, static_cast<unsigned>(tickCountMs() & 0xFFFFFF), counter);
    return std::string(name) + upperAscii(toHex(random)) + ".eml";
}

std::string headerValueOf(const MimeHeader& header, std::string_view name) {
    return std::string(trimmed(header.valueOf(name)));
}

}  // namespace

std::string ClsMailMan::queueFields(Text from, Text bounce, Text recipients, std::string_view key, LogBase& log) {
    std::string block;
    const auto add = [&block](std::string_view name, std::string_view value) {
        const std::string_view kept = trimmed(value);
        if (kept.empty()) return;
        block.append(name).append(": ").append(kept).append("\r\n");
    };
    const auto secret = [&](std::string_view name, std::string_view value) {
        if (!trimmed(value).empty()) add(name, encryptValue(trimmed(value), key, log));
    };
    add("x-sendMime", "yes");
    add("x-from", from);
    add("x-bounceAddr", bounce);
    add("x-recipients", recipients);
    secret("x-smtpPort", std::to_string(smtp_.port));
    secret("x-smtpHost", smtp_.host);
    secret("x-smtpUsername", smtp_.userName);
    secret("x-smtpPassword", smtp_.password.getSecString().getUtf8());
    secret("x-smtpDomain", smtp_.loginDomain);
    secret("x-smtpAuthMethod", smtp_.authMethod);
    add("x-sendIndividual", yesNo(SendIndividual));
    add("x-startTls", yesNo(smtp_.startTlsRequired));
    add("x-ssl", yesNo(smtp_.implicitTls));
    add("x-autoGenMsgId", yesNo(AutoGenMessageId));
    add("x-clientIpAddr", get_ClientIpAddress());
    add("x-heloHostname", smtp_.heloHostname);
    add("x-dsnNotify", DsnNotify);
    add("x-dsnEnvid", DsnEnvid);
    add("x-dsnRet", DsnRet);
    if (get_SocksVersion() != 0) {
        add("x-socksVersion", std::to_string(get_SocksVersion()));
        add("x-socksPort", std::to_string(SocksPort));
        add("x-socksUsername", SocksUsername);
        secret("x-socksPassword", SocksPassword.getUtf8());
        add("x-socksHostname", SocksHostname);
    }
    if (hasHttpProxy()) {
        add("x-httpProxyPort", std::to_string(HttpProxyPort));
        add("x-httpProxyAuthMethod", HttpProxyAuthMethod);
        add("x-httpProxyUsername", HttpProxyUsername);
        add("x-httpProxyHostname", get_HttpProxyHostname());
        secret("x-httpProxyPassword", HttpProxyPassword.getUtf8());
    }
    add(kVersionField, kQueueVersion);
    return block;
}

bool ClsMailMan::sendMimeBytesQ(Text from, Text bounce, Text recipients, Text directory, ByteView mime, LogBase& log) {
    LogContextExitor context(log, "sendMimeBytesQ");
    autoFixSmtpSettings(log);
    log.LogData("smtp_from", from);
    log.LogData("smtp_recipients", recipients);
    log.LogData("SmtpHost", smtp_.host);
    log.LogDataLong("SmtpPort", smtp_.port);
    log.LogDataBool("SmtpSsl", smtp_.implicitTls);
    log.LogDataBool("StartTLS", smtp_.startTlsRequired);
    log.LogDataBool("StartTLSifPossible", smtp_.startTlsIfPossible);
    LastSendQFilename.clear();
    chooseOneTlsMode();

    std::string queueDir(trimmed(directory));
    if (queueDir.empty()) {
        LogNull quiet;
        queueDir = vnRegGetProductValue(kCompany, kProduct, "QueueDir", quiet).value_or("");
        if (queueDir.empty()) {
            return log.fail(
                "Vantrel qsendr may not be installed on this computer, or your application may need "
                "administrative privileges to access the registry.");
        }
        log.LogData("QueueDir", queueDir);
    }
    const std::optional<std::string> key = queueKey(log);
    if (!key) return false;

    const std::string block = queueFields(from, bounce, recipients, *key, log);
    if (log.verbose()) log.LogData("QsendrHeaders", block);

    std::string path = queueDir;
    if (path.ends_with('/') || FileSys::isDirectory(path)) {
        if (!path.ends_with('/')) path += '/';
        path += queueFileName();
    }
    LastSendQFilename = path;
    log.LogData("SendQFilename", path);
    // The file holds credentials: it is written aside, readable by this user only, and then put in place.
    ReplacementFile file;
    if (!file.open(path, log, OpenOptions::kOwnerOnly) || !file.writeBytes(asBytes(block), log) ||
        !file.writeBytes(mime, log) || !file.commit(log)) {
        return log.fail("Failed to write EML file.");
    }
    log.LogInfo("Successfully wrote .eml to queue directory");
    return true;
}

bool ClsMailMan::sendQ(ClsEmail& email, Text directory, LogBase& log) {
    LogContextExitor context(log, "sendQ");
    Email2* root = email.root();
    if (!root) return false;
    std::string mime;
    if (!renderToMime(email, mime, log)) {
        return log.fail(directory.empty() ? "Failed to prepare email for SendQ"
                                          : "Failed to prepare email for sending. (1)");
    }
    const std::string from = root->getFromAddress();
    std::string bounce(trimmed(root->headerValue("VNX-Bounce-Address")));
    if (bounce.empty()) bounce = from;
    std::vector<std::string> recipients;
    (void)getAllRecipientAddresses(*root, recipients, email.replacePatterns(), log);
    std::string list;
    for (const std::string& address : recipients) list.append(list.empty() ? "" : ",").append(address);
    if (!directory.empty()) {
        log.LogData("fromAddress", from);
        log.LogData("bounceAddress", bounce);
        log.LogData("sbRecipients", list);
    }
    if (list.empty()) {
        return log.fail(directory.empty() ? "The email has no TO, CC, or BCC recipients."
                                          : "The email has no TO, CC, or BCC recipients..");
    }
    return sendMimeBytesQ(from, bounce, list, directory, asBytes(mime), log);
}

bool ClsMailMan::SendQ(ClsEmail& email) {
    MethodFrame call(*this, "SendQ");
    CritSecExitor emailLock(email.objectLock());
    return call.finish(sendQ(email, {}, call.log()));
}

bool ClsMailMan::SendQ2(ClsEmail& email, Text queueDir) {
    MethodFrame call(*this, "SendQ2");
    CritSecExitor emailLock(email.objectLock());
    if (trimmed(queueDir).empty()) return call.fail("No queue directory was given.");
    return call.finish(sendQ(email, queueDir, call.log()));
}

bool ClsMailMan::SendMimeQ(Text from, Text recipients, Text mimeText) {
    MethodFrame call(*this, "SendMimeQ");
    return call.finish(sendMimeBytesQ(from, from, recipients, {}, asBytes(mimeText), call.log()));
}

bool ClsMailMan::SendMimeBytesQ(Text from, Text recipients, ByteView mime) {
    MethodFrame call(*this, "SendMimeBytesQ");
    return call.finish(sendMimeBytesQ(from, from, recipients, {}, mime, call.log()));
}

Ref<ClsEmail> ClsMailMan::LoadQueuedEmail(Text path) {
    MethodFrame call(*this, "LoadQueuedEmail");
    LogBase& log = call.log();
    Ref<ClsEmail> email = makeRef<ClsEmail>();
    email->setSystemCerts(systemCerts());
    if (!email->loadEml2(path, AutoUnwrapSecurity, log) || !email->root()) {
        log.LogError("Failed to load EML file to create email object.");
        log.LogData("filename", path);
        return call.finish(Ref<ClsEmail>());
    }
    Email2& root = *email->root();
    const MimeHeader& header = root.header();
    const std::string recipients = headerValueOf(header, "x-recipients");
    const std::string host = headerValueOf(header, "x-smtpHost");
    const std::string port = headerValueOf(header, "x-smtpPort");
    const std::string login = headerValueOf(header, "x-smtpUsername");
    const std::string password = headerValueOf(header, "x-smtpPassword");
    const std::string domain = headerValueOf(header, "x-smtpDomain");
    const std::string method = headerValueOf(header, "x-smtpAuthMethod");
    const std::string bounce = headerValueOf(header, "x-bounceAddr");
    const bool startTls = headerValueOf(header, "x-startTls") == "yes";
    const bool ssl = headerValueOf(header, "x-ssl") == "yes";
    const bool noMessageId = headerValueOf(header, "x-autoGenMsgId") == "no";
    log.LogData("SmtpHost", host);
    log.LogData("SmtpPort", port);
    log.LogData("SmtpLogin", login);
    log.LogData("SmtpDomain", domain);
    log.LogData("SmtpAuthMethod", method);

    LogNull quiet;
    const std::optional<std::string> key = queueKey(quiet);
    const std::string_view keyText = key ? std::string_view(*key) : std::string_view();
    const std::string clearHost = decryptValue(host, keyText, quiet).getUtf8();
    const std::string clearPort = decryptValue(port, keyText, quiet).getUtf8();
    const std::string clearLogin = decryptValue(login, keyText, quiet).getUtf8();
    const XBurnAfterUsing clearPassword = decryptValue(password, keyText, quiet);
    const std::string clearDomain = decryptValue(domain, keyText, quiet).getUtf8();
    const std::string clearMethod = decryptValue(method, keyText, quiet).getUtf8();
    log.LogData("SmtpHost", clearHost);
    log.LogData("SmtpPort", clearPort);
    log.LogData("SmtpLogin", clearLogin);
    log.LogData("SmtpDomain", clearDomain);
    log.LogData("SmtpAuthMethod", clearMethod);

    if (startTls) smtp_.startTlsRequired = true;
    if (ssl) smtp_.implicitTls = true;
    if (noMessageId) AutoGenMessageId = false;
    if (!bounce.empty()) root.setHeaderField("VNX-Bounce-Address", bounce, log);
    // The proxy passwords would otherwise travel with the message when it is sent.
    for (const std::string_view name :
         {"x-sendMime", "x-from", "x-recipients", "x-smtpHost", "x-smtpPort", "x-smtpUsername", "x-smtpPassword",
          "x-smtpDomain", "x-smtpAuthMethod", "x-sendIndividual", "x-bounceAddr", "x-startTls", "x-ssl",
          "x-autoGenMsgId", "x-socksPassword", "x-httpProxyPassword"}) {
        root.removeHeaderField(name);
    }
    put_SmtpHost(clearHost);
    const int portNumber = static_cast<int>(std::strtol(clearPort.c_str(), nullptr, 10));
    if (portNumber != 0) smtp_.port = portNumber;
    put_SmtpAuthMethod(clearMethod);
    smtp_.userName = clearLogin;
    smtp_.password.setSecString(clearPassword);
    smtp_.loginDomain = clearDomain;
    log.LogData("SmtpLogin", clearLogin);

    std::vector<_vnEmailAddress> listed;
    (void)_vnEmailAddress::parseEmailAddressList(recipients, listed, log);
    for (const _vnEmailAddress& address : listed) {
        bool known = false;
        for (const RecipientKind kind : {RecipientKind::to, RecipientKind::cc, RecipientKind::bcc}) {
            for (const _vnEmailAddress& present : root.recipients(kind)) {
                known = known || equalsIgnoreCase(present.address, address.address);
            }
        }
        if (known || address.address.empty()) continue;
        if (log.verbose()) log.LogData("restoreBcc", address.address);
        (void)root.addRecipient(RecipientKind::bcc, address.name, address.address, log);
    }
    return call.finish(std::move(email));
}

void ClsMailMan::applyQueueFields(const MimeHeader& header, LogBase& log) {
    LogNull quiet;
    const std::optional<std::string> key = queueKey(quiet);
    const std::string_view keyText = key ? std::string_view(*key) : std::string_view();
    const auto clear = [&](std::string_view name) { return decryptValue(headerValueOf(header, name), keyText, quiet); };

    if (!headerValueOf(header, "x-httpProxyHostname").empty()) {
        put_HttpProxyHostname(headerValueOf(header, "x-httpProxyHostname"));
        HttpProxyPort = std::atoi(headerValueOf(header, "x-httpProxyPort").c_str());
        HttpProxyAuthMethod = headerValueOf(header, "x-httpProxyAuthMethod");
        HttpProxyUsername = headerValueOf(header, "x-httpProxyUsername");
        HttpProxyPassword = clear("x-httpProxyPassword");
    } else {
        put_HttpProxyHostname("");
        HttpProxyPort = 0;
        HttpProxyAuthMethod.clear();
        HttpProxyPassword = XBurnAfterUsing();
    }
    if (!headerValueOf(header, "x-socksVersion").empty()) {
        put_SocksVersion(std::atoi(headerValueOf(header, "x-socksVersion").c_str()));
        SocksPort = std::atoi(headerValueOf(header, "x-socksPort").c_str());
        SocksHostname = headerValueOf(header, "x-socksHostname");
        SocksUsername = headerValueOf(header, "x-socksUsername");
        SocksPassword = clear("x-socksPassword");
    } else {
        put_SocksVersion(0);
        SocksPort = 0;
        SocksHostname.clear();
        SocksUsername.clear();
        SocksPassword = XBurnAfterUsing();
    }
    smtp_.host = clear("x-smtpHost").getUtf8();
    smtp_.port = std::atoi(clear("x-smtpPort").getUtf8().c_str());
    log.LogData("sbHost", smtp_.host);
    log.LogDataLong("sbPort", smtp_.port);
    smtp_.startTlsRequired = headerValueOf(header, "x-startTls") == "yes";
    smtp_.implicitTls = headerValueOf(header, "x-ssl") == "yes";
    put_ClientIpAddress(headerValueOf(header, "x-clientIpAddr"));
    smtp_.heloHostname = headerValueOf(header, "x-heloHostname");
    DsnNotify = headerValueOf(header, "x-dsnNotify");
    DsnEnvid = headerValueOf(header, "x-dsnEnvid");
    DsnRet = headerValueOf(header, "x-dsnRet");
    smtp_.password.setSecString(clear("x-smtpPassword"));
    smtp_.userName = clear("x-smtpUsername").getUtf8();
    log.LogData("sbLogin", smtp_.userName);
    put_SmtpAuthMethod(clear("x-smtpAuthMethod").getUtf8());
    smtp_.loginDomain = clear("x-smtpDomain").getUtf8();
}

bool ClsMailMan::qsendrSend(ByteView mime, LogBase& log) {
    LogContextExitor context(log, "qsendr_send");
    smtp_.failReason = "Failed";
    const std::string_view text = asText(mime);
    const size_t version = text.find(kVersionField);
    if (version == text.npos) return false;
    const size_t lineEnd = text.find('\n', version);
    if (lineEnd == text.npos || text.size() - lineEnd - 1 < 20) return false;
    MimeHeader header;
    header.loadMimeHeaderText(std::string(text.substr(0, lineEnd + 1)) + "\r\n", log);
    const ByteView message = mime.subspan(lineEnd + 1);

    const std::string from = headerValueOf(header, "x-from");
    const std::string recipients = headerValueOf(header, "x-recipients");
    std::string bounce = headerValueOf(header, "x-bounceAddr");
    if (bounce.empty()) bounce = from;
    log.LogData("sbFrom", from);
    log.LogData("sbRecipients", recipients);
    log.LogData("sbBounceAddr", bounce);

    applyQueueFields(header, log);

    clearAddressLists();
    SmtpSend send;
    send.pipelining = SmtpPipelining;
    send.reversePath = equalsIgnoreCase(bounce, from) ? from : bounce;
    log.LogData("mail_from", send.reversePath);
    log.LogData("rcpt_recipients", recipients);
    std::vector<_vnEmailAddress> listed;
    (void)_vnEmailAddress::parseEmailAddressList(recipients, listed, log);
    for (_vnEmailAddress& address : listed) {
        if (!address.address.empty()) send.recipients.push_back(std::move(address.address));
    }
    if (send.recipients.empty()) {
        smtp_.failReason = "NoRecipients";
        return log.fail("No valid SMTP recipients");
    }
    send.messageData = message;
    ProgressMonitor none;
    SocketParams params(none);
    smtp_.resetFailReason();
    const bool success = sendMimeInner(send, params, log);
    clearAddressLists();
    return success;
}

}  // namespace vantrel
