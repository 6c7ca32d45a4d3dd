// MailMan: sends mail over SMTP, reads and deletes it over POP3, writes files for a mail-queue service, and loads
// stored mail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/method_frame.h"
#include "mail/email/email2.h"
#include "mail/smtp_pop3/pop3.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "net/tls/cls_tls.h"
#include "pki/pkcs/cades.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

class ClsBinData;
class ClsEmail;
class ClsEmailBundle;
class ClsCert;
class ClsPrivateKey;
class ClsSecureString;
class ClsSocket;
class ClsSsh;
class ClsSshKey;
class ClsStringArray;
class ClsStringBuilder;
class SmtpSend;

class ClsMailMan final : public ClsBase, public _clsTls, public _clsCades {
public:
    using Text = std::string_view;

    ClsMailMan();
    ~ClsMailMan() override;
    /// An open session is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    // SMTP settings (cls_mail_man.cpp).
    const std::string& get_SmtpHost() const { return smtp_.host; }
    void put_SmtpHost(Text host);
    int get_SmtpPort() const { return smtp_.port; }
    void put_SmtpPort(int port) {
        if (port != 0) smtp_.port = port;
    }
    bool get_SmtpSsl() const { return smtp_.implicitTls; }
    void put_SmtpSsl(bool on) { smtp_.implicitTls = on; }
    bool get_StartTLS() const { return smtp_.startTlsRequired; }
    void put_StartTLS(bool on) { smtp_.startTlsRequired = on; }
    bool get_StartTLSifPossible() const { return smtp_.startTlsIfPossible; }
    void put_StartTLSifPossible(bool on) { smtp_.startTlsIfPossible = on; }
    const std::string& get_SmtpUsername() const { return smtp_.userName; }
    void put_SmtpUsername(Text name) { smtp_.userName = name; }
    std::string get_SmtpPassword() const { return smtp_.password.getSecString().getUtf8(); }
    void put_SmtpPassword(Text password) { smtp_.password.setSecString(password); }
    const std::string& get_SmtpAuthMethod() const { return smtp_.authMethod; }
    void put_SmtpAuthMethod(Text method);
    const std::string& get_SmtpLoginDomain() const { return smtp_.loginDomain; }
    void put_SmtpLoginDomain(Text domain) { smtp_.loginDomain = domain; }
    std::string get_OAuth2AccessToken() const { return smtp_.oauth2Token.getUtf8(); }
    void put_OAuth2AccessToken(Text token);
    const std::string& get_HeloHostname() const { return smtp_.heloHostname; }
    void put_HeloHostname(Text name) { smtp_.heloHostname = name; }
    bool get_AutoSmtpRset() const { return smtp_.autoReset; }
    void put_AutoSmtpRset(bool on) { smtp_.autoReset = on; }
    bool get_AllOrNone() const { return smtp_.allOrNone; }
    void put_AllOrNone(bool on) { smtp_.allOrNone = on; }
    int get_SendBufferSize() const { return static_cast<int>(smtp_.sendChunkLimit); }
    void put_SendBufferSize(int size);
    int get_ReadTimeout() const { return static_cast<int>(pop3_.readTimeoutMs / 1000); }
    void put_ReadTimeout(int seconds);
    const std::string& get_LogMailSentFilename() const { return smtp_.sentMailLogPath; }
    void put_LogMailSentFilename(Text path) { smtp_.sentMailLogPath = path; }
    int get_LastSmtpStatus() const { return smtp_.lastStatus; }
    const std::string& get_LastSmtpStatusMsg() const { return smtp_.lastStatusText; }
    const std::string& get_SmtpFailReason() const { return smtp_.failReason; }
    std::string get_SmtpSessionLog() const;
    bool get_IsSmtpConnected() const;
    bool get_SmtpSslServerCertVerified() const;
    void ClearSmtpSessionLog() { smtp_.sessionLog.clear(); }

    // POP3 settings.
    const std::string& get_MailHost() const { return pop3_.hostname(); }
    void put_MailHost(Text host);
    int get_MailPort() const { return pop3_.port; }
    void put_MailPort(int port) {
        if (port != 0) pop3_.port = port;
    }
    const std::string& get_PopUsername() const { return pop3_.username(); }
    void put_PopUsername(Text name) { pop3_.setUsername(name); }
    std::string get_PopPassword() const { return pop3_.getPassword().getUtf8(); }
    void put_PopPassword(Text password);
    std::string get_PopPasswordBase64() const;
    void put_PopPasswordBase64(Text base64);
    bool get_PopSsl() const { return pop3_.implicitTls; }
    void put_PopSsl(bool on) { pop3_.implicitTls = on; }
    bool get_Pop3Stls() const { return pop3_.explicitTls; }
    void put_Pop3Stls(bool on) { pop3_.explicitTls = on; }
    bool get_Pop3SPA() const { return pop3_.ntlm; }
    void put_Pop3SPA(bool on) { pop3_.ntlm = on; }
    bool get_UseApop() const { return pop3_.apopAllowed; }
    void put_UseApop(bool on) { pop3_.apopAllowed = on; }
    const std::string& get_LogMailReceivedFilename() const { return pop3_.trafficLogPath; }
    void put_LogMailReceivedFilename(Text path);
    int get_Pop3SessionId() const { return pop3_.getSessionId(); }
    const std::string& get_Pop3SessionLog() const { return pop3_.sessionLog; }
    bool get_IsPop3Connected() const;
    bool get_Pop3SslServerCertVerified() const { return pop3_.isServerCertVerified(); }
    void ClearPop3SessionLog() { pop3_.sessionLog.clear(); }

    // MailMan's own.
    bool AutoFix = true;
    bool ResetDateOnLoad = false;
    bool AutoGenMessageId = true;
    bool OpaqueSigning = false;
    bool SmtpPipelining = true;
    bool AutoUnwrapSecurity = true;
    bool EmbedCertChain = true;
    bool IncludeRootCert = true;
    bool SendIndividual = true;
    bool ImmediateDelete = true;
    std::string P7mEncryptAttachFilename = "smime.p7m";
    std::string P7mSigAttachFilename = "smime.p7m";
    std::string P7sSigAttachFilename = "smime.p7s";
    std::string DsnNotify;
    std::string DsnEnvid;
    std::string DsnRet;
    std::string LastSendQFilename;
    std::string Filter;
    int MaxCount = 0;
    int SizeLimit = 0;

    void put_SoSndBuf(int size) override;
    void put_SoRcvBuf(int size) override;
    bool SetPassword(Text protocol, ClsSecureString& secret);
    bool SetDecryptCert(ClsCert& cert);
    bool SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey);

    // SMTP session (cls_mail_man_smtp.cpp).
    bool SmtpConnect();
    bool SmtpAuthenticate();
    bool OpenSmtpConnection();
    bool CloseSmtpConnection();
    bool SmtpReset();
    bool SmtpNoop();
    bool SmtpSendRawCommand(Text command, Text charset, bool base64, std::string& reply);
    bool VerifySmtpConnection();
    bool VerifySmtpLogin();
    bool VerifyRecipients(ClsEmail& email, ClsStringArray& badAddresses);
    bool IsSmtpDsnCapable();
    Ref<ClsCert> GetSmtpSslServerCert();
    bool MxLookup(Text emailOrDomain, std::string& host);
    Ref<ClsStringArray> MxLookupAll(Text emailOrDomain);
    Ref<ClsStringArray> GetBadEmailAddrs();
    Ref<ClsStringArray> GetSentToEmailAddrs();
    void ClearBadEmailAddresses() { badAddresses_.clear(); }

    // Sending e-mail objects (cls_mail_man_send.cpp).
    bool SendEmail(ClsEmail& email);
    bool QuickSend(Text from, Text to, Text subject, Text body, Text smtpServer);
    bool RenderToMime(ClsEmail& email, std::string& out);
    bool RenderToMimeBytes(ClsEmail& email, DataBuffer& out);
    bool RenderToMimeBd(ClsEmail& email, ClsBinData& out);
    bool RenderToMimeSb(ClsEmail& email, ClsStringBuilder& out);

    // Sending given MIME and distribution lists (cls_mail_man_mime.cpp).
    bool SendMime(Text from, Text recipients, Text mimeText);
    bool SendMimeBytes(Text from, Text recipients, ByteView mime);
    bool SendMimeBd(Text from, Text recipients, ClsBinData& mime);
    bool SendMimeToList(Text from, Text distListFilename, Text mimeText);
    bool SendToDistributionList(ClsEmail& email, ClsStringArray& list);

    // The mail queue (cls_mail_man_queue.cpp).
    bool SendQ(ClsEmail& email);
    bool SendQ2(ClsEmail& email, Text queueDir);
    bool SendMimeQ(Text from, Text recipients, Text mimeText);
    bool SendMimeBytesQ(Text from, Text recipients, ByteView mime);
    Ref<ClsEmail> LoadQueuedEmail(Text path);

    // Loading stored mail (cls_mail_man_load.cpp).
    Ref<ClsEmail> LoadEml(Text path);
    Ref<ClsEmail> LoadMime(Text mimeText);
    Ref<ClsEmail> LoadXmlEmail(Text path);
    Ref<ClsEmail> LoadXmlEmailString(Text xml);
    Ref<ClsEmailBundle> LoadXmlFile(Text path);
    Ref<ClsEmailBundle> LoadXmlString(Text xml);
    Ref<ClsEmailBundle> LoadMbx(Text path);

    // POP3 session, queries and deletion (cls_mail_man_pop3.cpp).
    bool Pop3Connect();
    bool Pop3Authenticate();
    bool Pop3BeginSession();
    bool Pop3EndSession();
    bool Pop3EndSessionNoQuit();
    bool VerifyPopConnection();
    bool VerifyPopLogin();
    bool Pop3Noop();
    bool Pop3Reset();
    bool Pop3SendRawCommand(Text command, Text charset, std::string& reply);
    int CheckMail();
    int GetMailboxCount();
    uint32_t GetMailboxSize();
    Ref<ClsStringArray> GetUidls();
    int GetSizeByUidl(Text uidl);
    Ref<ClsCert> GetPop3SslServerCert();
    bool DeleteEmail(ClsEmail& email);
    bool DeleteByUidl(Text uidl);
    bool DeleteByMsgnum(int msgNum);
    bool DeleteMultiple(ClsStringArray& uidls);

    // POP3 fetching (cls_mail_man_fetch.cpp).
    bool GetMailboxInfoXml(std::string& xml);
    Ref<ClsEmail> FetchSingleHeader(int numBodyLines, int msgNum);
    Ref<ClsEmail> FetchSingleHeaderByUidl(int numBodyLines, Text uidl);
    Ref<ClsEmail> FetchEmail(Text uidl);
    Ref<ClsEmail> GetFullEmail(ClsEmail& email);
    Ref<ClsEmail> FetchByMsgnum(int msgNum);
    bool FetchMime(Text uidl, DataBuffer& mime);
    bool FetchMimeBd(Text uidl, ClsBinData& mime);
    bool FetchMimeByMsgnum(int msgNum, DataBuffer& mime);
    Ref<ClsStringArray> FetchMultipleMime(ClsStringArray& uidls);
    Ref<ClsStringArray> TransferMultipleMime(ClsStringArray& uidls);

    // Many e-mails at once (cls_mail_man_bundles.cpp).
    Ref<ClsEmailBundle> GetAllHeaders(int numBodyLines);
    Ref<ClsEmailBundle> GetHeaders(int numBodyLines, int fromIndex, int toIndex);
    Ref<ClsEmailBundle> FetchMultipleHeaders(ClsStringArray& uidls, int numBodyLines);
    Ref<ClsEmailBundle> CopyMail();
    Ref<ClsEmailBundle> TransferMail();
    Ref<ClsEmailBundle> FetchMultiple(ClsStringArray& uidls);
    bool DeleteBundle(ClsEmailBundle& bundle);
    bool SendBundle(ClsEmailBundle& bundle);

    // SSH tunnels (cls_mail_man_ssh.cpp).
    bool SshOpenTunnel(Text sshHostname, int sshPort);
    bool SshAuthenticatePw(Text sshLogin, Text sshPassword);
    bool SshAuthenticatePk(Text sshLogin, ClsSshKey& privateKey);
    bool SshCloseTunnel();
    bool UseSsh(ClsSsh& ssh);
    bool UseSshChannel(ClsSocket& socket);

    // For the other files of the class.
    void autoFixSmtpSettings(LogBase& log);
    void autoFixPop3Settings(LogBase& log);
    [[nodiscard]] bool ensureSmtpConnection(SocketParams& params, LogBase& log);
    [[nodiscard]] bool ensureSmtpAuthenticated(SocketParams& params, LogBase& log);
    [[nodiscard]] bool ensureSmtpSession(SocketParams& params, LogBase& log);
    /// Port 465 keeps SmtpSsl, any other port StartTLS.
    void chooseOneTlsMode();
    void copyAddressLists(SmtpSend& send);
    void clearAddressLists();
    SmtpConnImpl& smtp() { return smtp_; }
    Pop3& pop3() { return pop3_; }

private:
    class SmtpCall;
    class Pop3Call;

    // cls_mail_man_smtp.cpp
    bool initSmtp(std::string_view method, bool connectOnly);

    // cls_mail_man_send.cpp
    /// The prepared copy that is sent: new Message-ID, the internal fields resolved, Bcc dropped; null on failure.
    Email2Ptr createEmailForSending(ClsEmail& email, LogBase& log);
    /// Signed, encrypted, or signed and then encrypted, as the e-mail asks; null on failure.
    Email2Ptr createSecureEmail(ClsEmail& email, bool sign, bool encrypt, Email2& copy, LogBase& log);
    Email2Ptr renderToMimePt1(ClsEmail& email, LogBase& log);
    bool renderToMime(ClsEmail& email, std::string& out, LogBase& log);
    bool sendEmailInner(ClsEmail& email, SocketParams& params, LogBase& log);
    /// The transaction, with one retry on a new connection after a failure that a new connection may cure.
    bool sendMimeInner(SmtpSend& send, SocketParams& params, LogBase& log);

    // cls_mail_man_mime.cpp
    bool sendMimeBytesInner(Text from, Text recipients, ByteView mime, SocketParams& params, LogBase& log);
    bool sendMimeBytesOrQueued(Text from, Text recipients, ByteView mime, SmtpCall& call);
    bool sendToDL(const std::vector<std::string>& list, ClsEmail& email, SocketParams& params, LogBase& log);

    // cls_mail_man_pop3.cpp, shared by the files that read mail (stringsOf also by the sending ones)
    /// The X-UIDL field of an e-mail read over POP3, trimmed; empty when it has none.
    static std::string uidlOf(ClsEmail& email);
    /// The error for an e-mail without X-UIDL, and what it means.
    static void logNoUidlHelp(LogBase& log);
    static std::vector<std::string> stringsOf(ClsStringArray& array);
    /// The session's UIDL listing, when it has none yet; a server without UIDL passes.
    bool haveAllUidls(SocketParams& params, LogBase& log);
    /// DELE for the message of a UIDL; a UIDL that is not on the server is logged and passed over.
    bool markUidlForDelete(const std::string& uidl, SocketParams& params, LogBase& log);
    /// With ImmediateDelete, QUIT now, so that the server deletes what is marked; else nothing to do.
    bool deletesDone(SocketParams& params, LogBase& log);

    // cls_mail_man_fetch.cpp
    Ref<ClsEmail> rawMimeToEmail(ByteView received, bool headerOnly, int msgNum, LogBase& log);
    Ref<ClsEmail> fetchSingleHeader(int bodyLines, int msgNum, SocketParams& params, LogBase& log);
    Ref<ClsEmail> fetchSingleFull(int msgNum, SocketParams& params, LogBase& log);
    Ref<ClsEmail> fetchEmailByUidl(Text uidl, SocketParams& params, LogBase& log);
    bool fetchMimeByUidl(Text uidl, DataBuffer& out, SocketParams& params, LogBase& log);
    Ref<ClsStringArray> fetchFullMimeByUidl(ClsStringArray& uidls, bool remove, SocketParams& params, LogBase& log);

    // cls_mail_man_bundles.cpp
    /// Whether an e-mail passes Filter; every e-mail does when it is empty.
    bool passesFilter(ClsEmail& email, LogBase& log);
    /// LIST and UIDL when the session lacks them; a server without UIDL passes unless the UIDLs are required.
    bool ensureListings(bool uidlsRequired, SocketParams& params, LogBase& log);
    Ref<ClsEmailBundle> fetchHeaders(int bodyLines, int first, int last, SocketParams& params, LogBase& log);
    /// The messages of the UIDLs that the session's listing has, headers only or whole; a missing UIDL is logged and
    /// passed over, and the first failed fetch ends the bundle.
    Ref<ClsEmailBundle> fetchByUidls(const std::vector<std::string>& uidls, bool headersOnly, int bodyLines,
                                     SocketParams& params, LogBase& log);
    Ref<ClsEmailBundle> fetchFullEmails(int first, int last, bool remove, SocketParams& params, LogBase& log);
    Ref<ClsEmailBundle> copyOrTransfer(std::string_view name, bool remove);

    // cls_mail_man_queue.cpp
    /// The block of "x-" fields that tells the queue service how to send, its credentials encrypted with `key`.
    std::string queueFields(Text from, Text bounce, Text recipients, std::string_view key, LogBase& log);
    /// Takes the settings of a queue file's block of fields, its credentials decrypted.
    void applyQueueFields(const MimeHeader& header, LogBase& log);
    bool sendMimeBytesQ(Text from, Text bounce, Text recipients, Text directory, ByteView mime, LogBase& log);
    bool sendQ(ClsEmail& email, Text directory, LogBase& log);
    /// MIME that begins with a queue file's block of fields, sent with the settings that the block holds.
    bool qsendrSend(ByteView mime, LogBase& log);

    // cls_mail_man_load.cpp
    Ref<ClsEmailBundle> loadMbx(Text path, LogBase& log);

    SmtpConnImpl smtp_;
    Pop3 pop3_;
    std::vector<std::string> badAddresses_;
    std::vector<std::string> sentTo_;
};

}  // namespace vantrel
