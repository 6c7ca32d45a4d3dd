// MailMan: sends mail over SMTP, reads and deletes it over POP3, writes files for a mail-queue service, and loads
// stored mail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/method_frame.h"
#include "mail/smtp_pop3/pop3.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "net/tls/cls_tls.h"
#include "pki/pkcs/cades.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsPrivateKey;
class ClsSecureString;
class ClsStringArray;
class ClsStringBuilder;
class SmtpSend;

class ClsMailMan final : public ClsBase, public _clsTls, public _clsCades, public SystemCertsHolder {
public:
    using Text = std::string_view;

    ClsMailMan();
    ~ClsMailMan() override;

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
    bool IsSmtpDsnCapable();
    Ref<ClsCert> GetSmtpSslServerCert();
    bool MxLookup(Text emailOrDomain, std::string& host);
    Ref<ClsStringArray> MxLookupAll(Text emailOrDomain);
    Ref<ClsStringArray> GetBadEmailAddrs();
    Ref<ClsStringArray> GetSentToEmailAddrs();
    void ClearBadEmailAddresses() { badAddresses_.clear(); }

    // Sending given MIME (cls_mail_man_mime.cpp).
    bool SendMime(Text from, Text recipients, Text mimeText);
    bool SendMimeBytes(Text from, Text recipients, ByteView mime);
    bool SendMimeBd(Text from, Text recipients, ClsBinData& mime);
    bool SendMimeToList(Text from, Text distListFilename, Text mimeText);

    // The mail queue (cls_mail_man_queue.cpp).
    bool SendMimeQ(Text from, Text recipients, Text mimeText);
    bool SendMimeBytesQ(Text from, Text recipients, ByteView mime);

    // POP3 session (cls_mail_man_pop3.cpp).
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
    bool DeleteByUidl(Text uidl);
    bool DeleteByMsgnum(int msgNum);
    bool DeleteMultiple(ClsStringArray& uidls);
    bool GetMailboxInfoXml(std::string& xml);
    DataBuffer FetchMime(Text uidl);
    bool FetchMimeBd(Text uidl, ClsBinData& mime);
    DataBuffer FetchMimeByMsgnum(int msgNum);
    Ref<ClsStringArray> FetchMultipleMime(ClsStringArray& uidls);
    Ref<ClsStringArray> TransferMultipleMime(ClsStringArray& uidls);

    // For the other files of the class.
    void autoFixSmtpSettings(LogBase& log);
    void autoFixPop3Settings(LogBase& log);
    [[nodiscard]] bool ensureSmtpConnection(SocketParams& params, LogBase& log);
    [[nodiscard]] bool ensureSmtpAuthenticated(SocketParams& params, LogBase& log);
    [[nodiscard]] bool ensureSmtpSession(SocketParams& params, LogBase& log);
    /// Port 465 keeps SmtpSsl, any other port StartTLS.
    void chooseOneTlsMode();
    /// The transaction with one retry on a new connection, after a failure that a new connection may cure.
    [[nodiscard]] bool sendWithRetry(SmtpSend& send, bool ensureFirst, SocketParams& params, LogBase& log);
    void copyAddressLists(SmtpSend& send);
    void clearAddressLists();
    SmtpConnImpl& smtp() { return smtp_; }
    Pop3& pop3() { return pop3_; }

private:
    enum class SessionNeed { transaction, existing, none };
    /// The frame of every POP3 method; false when the session it needs cannot be had.
    class Pop3Call;

    bool initSmtp(std::string_view method, bool connectOnly);
    bool sendMimeBytesInner(Text from, Text recipients, ByteView mime, bool& queueHeaderFound, SocketParams& params,
                            LogBase& log);
    bool fetchMimeByUidl(Text uidl, DataBuffer& out, SocketParams& params, LogBase& log);
    bool fetchFullMimeByUidl(ClsStringArray& uidls, bool remove, ClsStringArray& out, SocketParams& params,
                             LogBase& log);
    bool sendMimeBytesQ(Text from, Text bounce, Text recipients, Text directory, ByteView mime, LogBase& log);

    SmtpConnImpl smtp_;
    Pop3 pop3_;
    std::vector<std::string> badAddresses_;
    std::vector<std::string> sentTo_;
};

}  // namespace vantrel
