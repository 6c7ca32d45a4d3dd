// Imap: an IMAP client. It connects and logs in, lists and selects mailboxes, searches, fetches messages into Email
// objects, appends, flags, copies, moves and expunges, and waits for news with IDLE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/method_frame.h"
#include "mail/imap/imap_engine.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsEmail;
class ClsEmailBundle;
class ClsJsonObject;
class ClsMailboxes;
class ClsMessageSet;
class ClsPrivateKey;
class ClsSecureString;
class ClsSocket;
class ClsSsh;
class ClsSshKey;
class ClsStringArray;
class ClsStringBuilder;
struct ImapMsgSummary;

class ClsImap final : public ClsBase, public _clsTls {
public:
    using Text = std::string_view;

    ClsImap();
    ~ClsImap() override;
    /// An open session is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    // Settings and state (cls_imap.cpp).
    bool AutoFix = true;
    std::string Domain;
    bool AppendSeen = true;
    std::string AuthzId;
    int get_Port() const { return port_; }
    void put_Port(int port) {
        if (port != 0) port_ = port;
    }
    int get_AppendUid() const { return static_cast<int>(appendUid_); }
    const std::string& get_ConnectedToHost() const { return connectedToHost_; }
    const std::string& get_LoggedInUser() const { return loggedInUser_; }
    const std::string& get_LastResponse() const { return lastResponse_; }
    const std::string& get_LastResponseCode() const { return lastResponseCode_; }
    const std::string& get_AuthMethod() const { return authMethod_; }
    void put_AuthMethod(Text method) { authMethod_ = method; }
    const std::string& get_SelectedMailbox() const { return selectedMailbox_; }
    int get_UidNext() const { return static_cast<int>(uidNext_); }
    int get_UidValidity() const { return static_cast<int>(uidValidity_); }
    std::string get_HighestModSeq() const;
    std::string get_SeparatorChar() const { return separator_.empty() ? "." : separator_; }
    void put_SeparatorChar(Text separator);
    std::string get_SearchCharset();
    void put_SearchCharset(Text charset);
    bool get_KeepSessionLog() const { return engine_.keepSessionLog; }
    void put_KeepSessionLog(bool on) { engine_.keepSessionLog = on; }
    const std::string& get_SessionLog() const { return engine_.sessionLog; }
    bool get_Ssl() const { return engine_.ssl; }
    void put_Ssl(bool on) { engine_.ssl = on; }
    bool get_StartTls() const { return engine_.startTls; }
    void put_StartTls(bool on) { engine_.startTls = on; }
    bool get_PeekMode() const { return engine_.peekMode; }
    void put_PeekMode(bool on) { engine_.put_PeekMode(on); }
    int get_NumMessages() const { return static_cast<int>(engine_.numMessages); }
    int get_ReadTimeout() const { return engine_.get_ReadTimeout(); }
    void put_ReadTimeout(int seconds) { engine_.put_ReadTimeout(seconds); }
    bool get_AutoDownloadAttachments() const { return engine_.autoDownloadAttachments; }
    void put_AutoDownloadAttachments(bool on) { engine_.autoDownloadAttachments = on; }
    int get_SendBufferSize() const { return engine_.sendBufferSize; }
    void put_SendBufferSize(int size) { engine_.put_SendBufferSize(size); }
    const std::string& get_LastCommand() const { return engine_.lastCommand; }
    const std::string& get_LastIntermediateResponse() const { return engine_.lastIntermediateResponse; }
    const std::string& get_LastAppendedMime() const { return engine_.lastAppendedMime; }
    bool get_SslServerCertVerified() const { return engine_.isServerCertVerified(); }
    void put_SoSndBuf(int size) override;
    void put_SoRcvBuf(int size) override;

    bool IsConnected();
    bool IsLoggedIn();
    bool CheckConnection();
    void ClearSessionLog() { engine_.sessionLog.clear(); }

    // Connection, login and raw commands (cls_imap_session.cpp).
    bool Connect(Text host);
    bool Disconnect();
    bool Logout();
    bool Noop();
    bool Capability(std::string& out);
    bool HasCapability(Text name, Text capabilityResponse);
    bool Login(Text login, Text password);
    bool LoginSecure(ClsSecureString& login, ClsSecureString& password);
    bool SendRawCommand(Text command, std::string& out);
    bool SendRawCommandB(Text command, DataBuffer& out);
    bool SendRawCommandC(ByteView command, DataBuffer& out);
    void resetSession();

    // SSH and certificates (cls_imap_session.cpp).
    bool UseSsh(ClsSsh& ssh);
    bool UseSshTunnel(ClsSocket& socket);
    bool SshOpenTunnel(Text host, int port);
    bool SshAuthenticatePw(Text login, Text password);
    bool SshAuthenticatePk(Text login, ClsSshKey& key);
    bool SshCloseTunnel();
    Ref<ClsCert> GetSslServerCert();
    bool SetDecryptCert(ClsCert& cert);
    bool SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey);

    // Mailboxes, status and quotas (cls_imap_mailboxes.cpp).
    Ref<ClsMailboxes> ListMailboxes(Text reference, Text mailbox);
    Ref<ClsMailboxes> ListSubscribed(Text reference, Text mailbox);
    bool CreateMailbox(Text mailbox);
    bool DeleteMailbox(Text mailbox);
    bool RenameMailbox(Text fromMailbox, Text toMailbox);
    bool Subscribe(Text mailbox);
    bool Unsubscribe(Text mailbox);
    bool SelectMailbox(Text mailbox);
    bool ExamineMailbox(Text mailbox);
    bool CloseMailbox(Text mailbox);
    bool GetMailboxStatus(Text mailbox, std::string& out);
    bool GetQuotaRoot(Text mailboxName, std::string& out);
    bool GetQuota(Text quotaRoot, std::string& out);
    bool SetQuota(Text quotaRoot, Text resource, int quota);

    // Flags, copy, move and expunge (cls_imap_messages.cpp).
    bool SetFlags(ClsMessageSet& set, Text flag, int value);
    bool SetFlag(uint32_t id, bool uid, Text flag, int value);
    bool SetMailFlag(ClsEmail& email, Text flag, int value);
    bool StoreFlags(uint32_t id, bool uid, Text flagNames, int value);
    bool FetchFlags(uint32_t id, bool uid, std::string& out);
    bool Copy(uint32_t id, bool uid, Text mailbox);
    bool CopyMultiple(ClsMessageSet& set, Text mailbox);
    bool CopySequence(int start, int count, Text mailbox);
    bool MoveMessages(ClsMessageSet& set, Text mailbox);
    bool Expunge();
    bool ExpungeAndClose();

    // Search, sort, thread, idle and append (cls_imap_search.cpp).
    Ref<ClsMessageSet> Search(Text criteria, bool uid);
    Ref<ClsMessageSet> Sort(Text sortCriteria, Text charset, Text searchCriteria, bool uid);
    Ref<ClsJsonObject> ThreadCmd(Text algorithm, Text charset, Text searchCriteria, bool uid);
    bool IdleStart();
    bool IdleCheck(int timeoutMs, std::string& out);
    bool IdleDone();
    bool AppendMail(Text mailbox, ClsEmail& email);
    bool AppendMime(Text mailbox, Text mime);
    bool AppendMimeWithFlags(Text mailbox, Text mime, bool seen, bool flagged, bool answered, bool draft);
    bool AppendMimeWithFlagsSb(Text mailbox, ClsStringBuilder& sb, bool seen, bool flagged, bool answered, bool draft);
    bool AppendMimeWithDateStr(Text mailbox, Text mime, Text date);
    Ref<ClsMessageSet> CheckForNewEmail();

    // Single messages (cls_imap_fetch.cpp).
    Ref<ClsEmail> FetchSingle(uint32_t id, bool uid);
    bool FetchSingleAsMime(uint32_t id, bool uid, std::string& out);
    bool FetchSingleAsMimeSb(uint32_t id, bool uid, ClsStringBuilder& sb);
    bool FetchSingleBd(uint32_t id, bool uid, ClsBinData& bd);
    Ref<ClsEmail> FetchSingleHeader(uint32_t id, bool uid);
    bool FetchSingleHeaderAsMime(uint32_t id, bool uid, std::string& out);

    // Many messages (cls_imap_bundles.cpp).
    Ref<ClsEmailBundle> FetchHeaders(ClsMessageSet& set);
    Ref<ClsEmailBundle> FetchSequenceHeaders(int start, int count);
    Ref<ClsEmailBundle> FetchBundle(ClsMessageSet& set);
    Ref<ClsStringArray> FetchBundleAsMime(ClsMessageSet& set);
    Ref<ClsEmailBundle> FetchSequence(int start, int count);
    Ref<ClsEmailBundle> FetchChunk(int start, int count, ClsMessageSet& failed, ClsMessageSet& fetched);
    Ref<ClsStringArray> FetchSequenceAsMime(int start, int count);
    Ref<ClsMessageSet> GetAllUids();

    // Attachments and the mail readers (cls_imap_attachments.cpp).
    bool FetchAttachment(ClsEmail& email, int index, Text saveToPath);
    bool FetchAttachmentBytes(ClsEmail& email, int index, DataBuffer& out);
    bool FetchAttachmentBd(ClsEmail& email, int index, ClsBinData& bd);
    bool FetchAttachmentString(ClsEmail& email, int index, Text charset, std::string& out);
    bool FetchAttachmentSb(ClsEmail& email, int index, Text charset, ClsStringBuilder& sb);
    int GetMailSize(ClsEmail& email);
    int GetMailNumAttach(ClsEmail& email);
    int GetMailAttachSize(ClsEmail& email, int index);
    bool GetMailAttachFilename(ClsEmail& email, int index, std::string& out);
    int GetMailFlag(ClsEmail& email, Text flag);
    bool RefetchMailFlags(ClsEmail& email);

    // Shared by the files of the class.
    class Call;
    void setLastResponse(std::string_view text);
    /// Takes the text over without a copy: an answer can be as large as its bound.
    void setLastResponse(std::string&& text);
    void setLastResponseLines(const ImapResultSet& results);
    void explainInvalidState(LogBase& log);
    /// Records the answer to a command; true when the server answered OK. A refusal logs the response under
    /// `responseName`, with what an invalid state means.
    bool answeredOk(bool answered, const ImapResultSet& results, std::string_view responseName, LogBase& log);
    bool ensureAuthenticatedState(LogBase& log);
    bool ensureSelectedState(LogBase& log);
    void clearSelection();
    /// The wire form of a mailbox name: escaped for a quoted string, non-ASCII and control characters in modified
    /// UTF-7. False for a name with a NUL byte.
    bool encodeMailboxName(std::string& name, LogBase& log) const;
    bool selectOrExamineMailbox(Text mailbox, bool examine, SocketParams& params, LogBase& log);
    bool closeMailbox(Text mailbox, SocketParams& params, LogBase& log);
    Ref<ClsMessageSet> searchInner(Text criteria, bool uid, SocketParams& params, LogBase& log);
    bool sendRawCommandInner(Text command, bool& ok, SocketParams& params, LogBase& log);
    bool fetchSingleComplete(uint32_t id, bool uid, ImapMsgSummary* summary, ImapFetched& out, SocketParams& params,
                             LogBase& log);
    Ref<ClsEmail> fetchSingleEmailObject(uint32_t id, bool uid, ImapMsgSummary* summary, SocketParams& params,
                                         LogBase& log);
    bool fetchSummary(uint32_t id, bool uid, ImapMsgSummary& summary, SocketParams& params, LogBase& log);
    bool getMessageSetSize(std::string_view set, bool uid, int64_t& size, SocketParams& params, LogBase& log);
    /// Where a progress sink listens, sets its total to the size of the set's messages. False when the server did not
    /// tell it (logged).
    bool sizeProgressForSet(std::string_view set, bool uid, Call& call);
    bool fetchMultipleSummaries(std::string_view set, bool uid, std::string_view items,
                                std::vector<ImapMsgSummary>& out, SocketParams& params, LogBase& log);
    bool fetchFlags(uint32_t id, bool uid, ImapFlags& flags, SocketParams& params, LogBase& log);
    bool appendMimeUtf8(Text mailbox, Text mime, Text date, bool seen, bool deleted, bool flagged, bool answered,
                        bool draft, SocketParams& params, LogBase& log);
    _vnImap& engine() { return engine_; }

private:
    Ref<ClsMailboxes> listMailboxes(std::string_view name, bool subscribed, Text reference, Text mailbox);
    bool simpleMailboxCommand(std::string_view method, std::string_view word, Text mailbox);
    bool connectInner(Text host, SocketParams& params, LogBase& log);
    void autoFixImapSettings(Text host, LogBase& log);
    bool loginX(Text login, XString& password, SocketParams& params, LogBase& log);
    bool setFlagInner(uint32_t id, bool uid, int value, Text flag, SocketParams& params, LogBase& log);
    /// Records the answer to a STORE; true when the server replied OK with no untagged NO (else logged).
    bool storeAccepted(bool answered, const ImapResultSet& results, LogBase& log);
    bool copyInner(uint32_t id, bool uid, Text mailbox, bool& gotResponse, SocketParams& params, LogBase& log);
    /// COPY or MOVE of a set to an encoded mailbox name. `answered` tells whether the server replied; a refusal logs
    /// the response under `responseTag`.
    bool copyOrMoveSet(std::string_view word, std::string_view set, bool uid, std::string_view encoded,
                       std::string_view responseTag, bool& answered, SocketParams& params, LogBase& log);
    Ref<ClsEmailBundle> fetchSequenceInner(std::string_view name, int start, int count, ClsMessageSet* failed,
                                           ClsMessageSet* fetched);
    bool fetchAttachmentData(ClsEmail& email, int index, DataBuffer& out, SocketParams& params, LogBase& log);

    _vnImap engine_;
    bool connectAttempted_ = false;
    int port_ = 143;
    uint32_t appendUid_ = 0;
    std::string greeting_;
    std::string connectedToHost_;
    std::string loginResponse_;
    std::string logoutResponse_;
    std::string loggedInUser_;
    bool rawAuthenticated_ = false;
    std::string lastResponseCode_;
    std::string lastResponse_;
    std::string authMethod_ = "LOGIN";
    bool mailboxSelected_ = false;
    bool lastSelectExamine_ = false;
    std::string selectedMailbox_;
    uint32_t uidNext_ = 0;
    uint32_t uidValidity_ = 0;
    std::string highestModSeq_;
    std::string separator_ = ".";
    std::string searchCharset_ = "UTF-8";
};

/// The frame of an Imap method: lock, log context, and socket parameters over the frame's progress monitor.
class ClsImap::Call {
public:
    Call(ClsImap& owner, std::string_view name) : frame(owner, name), params(frame.progress()) {}
    LogBase& log() { return frame.log(); }
    bool finish(bool success) { return frame.finish(success); }
    template <class T>
    Ref<T> finish(Ref<T> result) {
        return frame.finish(std::move(result));
    }

    MethodFrame frame;
    SocketParams params;
};

}  // namespace vantrel
