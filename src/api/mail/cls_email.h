// Email: one e-mail as a tree of parts, loaded from MIME, changed through its header, bodies and attachments, and
// written back as MIME. The mail protocols create, fill and read it through the internal operations below.
#pragma once

#include "crypto/cipher/cipher_id.h"
#include "crypto/hash/hash_id.h"
#include "frame/cls_base.h"
#include "mail/email/email2.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsCertChain;
class ClsPrivateKey;
class ClsStringBuilder;
class ClsDateTime;
class ClsStringArray;
class MimeMessage2;

class ClsEmail final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    ClsEmail();
    ~ClsEmail() override;

    /// Around a tree that another object built; a new e-mail for null.
    static Ref<ClsEmail> createFromEmail2(Email2Ptr root);
    bool toText(std::string& out) override;
    void put_UncommonOptions(std::string_view options) override;

    // Internal operations of the mail protocols; they run under the caller's lock.
    Email2* root() { return root_.get(); }
    const std::vector<ReplacePattern>& replacePatterns() const { return replacePatterns_; }
    bool hasReplacePatterns() const { return !replacePatterns_.empty(); }
    /// A copy whose addresses, header values and text bodies have the replace patterns applied; null on failure.
    Email2Ptr cloneWithReplacements(LogBase& log) const;
    /// MIME bytes as an IMAP fetch gives them; no nesting repair (the caller runs those).
    bool loadDb(DataBuffer& bytes, bool unwrap, LogBase& log);
    bool setFromMimeText(std::string& text, bool clearSource, bool textIsUtf8, LogBase& log);
    bool setFromMimeMessage2(MimeMessage2& mime, LogBase& log);
    bool setFromMimeBytes(DataBuffer& bytes, const std::string_view* charset, LogBase& log);
    /// Replaces the tree with one read from POP3 text.
    bool setFromPop3(ByteView received, LogBase& log);
    bool loadEml2(Text path, bool unwrap, LogBase& log);
    /// Prepares the transfer encodings and appends the MIME text, leaving out fields that begin with the prefix.
    bool getMimeTextSb(std::string& out, std::string_view dropPrefix, LogBase& log);
    /// Without "VNX-Bounce-Address".
    bool getMimeBinary(DataBuffer& out, LogBase& log);
    void checkFixAltRelatedNesting(LogBase& log);
    void checkFixRelMixNesting(LogBase& log);

    // Loading and MIME output (cls_email.cpp)
    bool LoadEml(Text mimeTextOrPath);
    bool SetFromMimeText(Text mimeText);
    bool SetFromMimeSb(ClsStringBuilder& sb);
    bool SetFromMimeBytes(ByteView bytes);
    bool SetFromMimeBytes2(ByteView bytes, Text charset);
    bool SetFromMimeBd(ClsBinData& bd);
    bool GetMime(std::string& out);
    bool GetMimeSb(ClsStringBuilder& sb);
    DataBuffer GetMimeBinary();
    bool GetMimeBd(ClsBinData& bd);
    bool SaveEml(Text path);
    bool UidlEquals(ClsEmail& other);

    // Internal operations of the senders and readers (cls_email_headers.cpp); they run under the caller's lock.
    bool getHeaderFieldUtf8(Text name, std::string& out);
    bool getHeaderFieldLogged(Text name, std::string& out, LogBase& log);
    bool addHeaderFieldUtf8(Text name, Text value, LogBase& log);
    void removeHeaderFieldUtf8(Text name);
    bool hasHeaderField(Text name) const;
    void getUidl(std::string& out) const;
    bool hasRecipient(Text address) const;
    bool addBccLogged(Text name, Text address, LogBase& log);
    /// The reverse path with the replace patterns applied.
    bool getSmtpReversePath(std::string& out, LogBase& log);
    /// To, Cc and Bcc with the replace patterns applied; empty and repeated addresses left out.
    bool getAllRecipients(std::vector<std::string>& out, LogBase& log);
    uint32_t getEstimatedMimeSize() const;
    VantrelSysTime get_EmailDate(LogBase& log) const;
    VantrelSysTime get_LocalDate(LogBase& log) const;
    void put_EmailDate(const VantrelSysTime& date, LogBase& log);
    void put_LocalDate(const VantrelSysTime& date, LogBase& log) { put_EmailDate(date, log); }
    Email2* getEmail2() { return root_.get(); }
    bool getHeaderFieldX(Text name, std::string& out, LogBase& log) { return getHeaderFieldLogged(name, out, log); }
    void getSubjectUtf8(std::string& out) const;
    /// Display name and address, with encoded words left as they are.
    void getFromUtf8(std::string& out) const;
    void getFromNameUtf8(std::string& out);
    void getFromAddressUtf8(std::string& out) const;
    void getToUtf8(int index, std::string& out) const;
    void getBccAddrUtf8(int index, std::string& out) const;
    void getBccNameUtf8(int index, std::string& out) const;

    // Headers, recipients and dates (cls_email_headers.cpp)
    std::string get_Subject();
    void put_Subject(Text subject);
    std::string get_From();
    void put_From(Text from);
    std::string get_FromName();
    void put_FromName(Text name);
    std::string get_FromAddress();
    void put_FromAddress(Text address);
    std::string get_ReplyTo();
    void put_ReplyTo(Text replyTo);
    std::string get_Sender();
    std::string get_BounceAddress();
    void put_BounceAddress(Text address);
    std::string get_Mailer();
    void put_Mailer(Text mailer);
    std::string get_Header();
    int get_NumTo() const { return numRecipients(RecipientKind::to); }
    int get_NumCC() const { return numRecipients(RecipientKind::cc); }
    int get_NumBcc() const { return numRecipients(RecipientKind::bcc); }
    int get_NumHeaderFields() const { return root_ ? static_cast<int>(root_->getNumHeaderFields()) : 0; }
    std::string get_EmailDateStr();
    void put_EmailDateStr(Text date);
    std::string get_LocalDateStr();
    void put_LocalDateStr(Text date);
    int get_NumDaysOld();
    int get_Size();
    std::string get_Uidl() const;
    bool get_PrependHeaders() const { return prependHeaders_; }
    void put_PrependHeaders(bool on) { prependHeaders_ = on; }

    bool AddTo(Text name, Text address) { return addRecipient("AddTo", RecipientKind::to, name, address); }
    bool AddCC(Text name, Text address) { return addRecipient("AddCC", RecipientKind::cc, name, address); }
    bool AddBcc(Text name, Text address) { return addRecipient("AddBcc", RecipientKind::bcc, name, address); }
    bool AddMultipleTo(Text list) { return addRecipientList("AddMultipleTo", RecipientKind::to, list); }
    bool AddMultipleCC(Text list) { return addRecipientList("AddMultipleCC", RecipientKind::cc, list); }
    bool AddMultipleBcc(Text list) { return addRecipientList("AddMultipleBcc", RecipientKind::bcc, list); }
    void ClearTo() { clearRecipients(RecipientKind::to); }
    void ClearCC() { clearRecipients(RecipientKind::cc); }
    void ClearBcc() { clearRecipients(RecipientKind::bcc); }
    bool GetTo(int index, std::string& out) { return getRecipientFull("GetTo", RecipientKind::to, index, out); }
    bool GetCC(int index, std::string& out) { return getRecipientFull("GetCC", RecipientKind::cc, index, out); }
    bool GetBcc(int index, std::string& out) { return getRecipientFull("GetBcc", RecipientKind::bcc, index, out); }
    std::string GetToAddr(int index) { return recipientPart(RecipientKind::to, index, false); }
    std::string GetCcAddr(int index) { return recipientPart(RecipientKind::cc, index, false); }
    std::string GetBccAddr(int index) { return recipientPart(RecipientKind::bcc, index, false); }
    std::string GetToName(int index);
    std::string GetCcName(int index) { return recipientPart(RecipientKind::cc, index, true); }
    std::string GetBccName(int index) { return recipientPart(RecipientKind::bcc, index, true); }
    void AddHeaderField(Text name, Text value);
    void AddHeaderField2(Text name, Text value);
    void RemoveHeaderField(Text name);
    bool GetHeaderField(Text name, std::string& out);
    std::string GetHeaderFieldName(int index);
    std::string GetHeaderFieldValue(int index);
    DataBuffer GetMbHeaderField(Text name, Text charset);
    bool GetAltHeaderField(int index, Text name, std::string& out);
    bool HasHeaderMatching(Text name, Text pattern, bool ignoreCase);
    Ref<ClsDateTime> GetDt();
    bool SetDt(ClsDateTime& dt);
    int GetImapUid();
    bool GenerateFilename(std::string& out);
    void Clear();

    // Settings, replace patterns, language and global key (cls_email_settings.cpp)
    bool get_ReturnReceipt() const;
    void put_ReturnReceipt(bool on);
    std::string get_FileDistList() const;
    void put_FileDistList(Text path);
    std::string get_Charset() const;
    void put_Charset(Text charset);
    std::string get_PreferredCharset() const;
    void put_PreferredCharset(Text charset);
    bool get_OverwriteExisting() const;
    void put_OverwriteExisting(bool on);
    bool get_UnpackUseRelPaths() const { return unpackUseRelPaths_; }
    void put_UnpackUseRelPaths(bool on) { unpackUseRelPaths_ = on; }
    int get_NumReplacePatterns() const { return static_cast<int>(replacePatterns_.size()); }
    std::string get_Language();
    int get_NumAttachments();
    int get_NumAlternatives();
    bool SetReplacePattern(Text pattern, Text replacement);
    bool GetReplacePattern(int index, std::string& out) { return replacePatternAt("GetReplacePattern", index, out); }
    bool GetReplaceString(int index, std::string& out) { return replacePatternAt("GetReplacePattern", index, out); }
    bool GetReplaceString2(Text pattern, std::string& out);
    bool IsMultipartReport();
    bool ComputeGlobalKey(Text encoding, bool fold, std::string& out);
    bool ComputeGlobalKey2(Text encoding, bool fold, std::string& out);
    bool ApplyFixups(Text fixups);
    void UnSpamify();
    Ref<ClsStringArray> GetLinkedDomains();
    int findReplacePattern(Text pattern) const;

    // Bodies and alternatives (cls_email_bodies.cpp)
    std::string get_Body();
    void put_Body(Text text);
    bool GetPlainTextBody(std::string& out);
    bool GetHtmlBody(std::string& out);
    bool GetAlternativeBodyByContentType(Text contentType, std::string& out);
    bool GetAlternativeBody(int index, std::string& out);
    bool GetAlternativeBodyBd(int index, ClsBinData& bd);
    bool GetAlternativeContentType(int index, std::string& out);
    bool HasPlainTextBody();
    bool HasHtmlBody();
    bool GetMbPlainTextBody(Text charset, DataBuffer& out);
    bool GetMbHtmlBody(Text charset, DataBuffer& out);
    int GetNumPartsOfType(Text contentType, bool inlineOnly, bool excludeAttachments);
    bool GetNthTextPartOfType(int index, Text contentType, bool inlineOnly, bool excludeAttachments, std::string& out);
    bool GetNthBinaryPartOfType(int index, Text contentType, bool inlineOnly, bool excludeAttachments, DataBuffer& out);
    void AppendToBody(Text text);
    void SetTextBody(Text body, Text contentType);
    void SetHtmlBody(Text html);
    bool SetMbPlainTextBody(Text charset, ByteView body);
    bool SetMbHtmlBody(Text charset, ByteView body);
    bool SetBinaryBody(ByteView data, Text contentType, Text disposition, Text filename);
    void SetEdifactBody(Text message, Text name, Text filename, Text charset);
    bool AddPlainTextAlternativeBody(Text text);
    bool AddHtmlAlternativeBody(Text html);
    bool AddiCalendarAlternativeBody(Text body, Text methodName);
    void RemovePlainTextAlternative();
    void RemoveHtmlAlternative();
    bool QEncodeString(Text text, Text charset, std::string& out);
    bool BEncodeString(Text text, Text charset, std::string& out);
    bool QEncodeBytes(ByteView bytes, Text charset, std::string& out);
    bool BEncodeBytes(ByteView bytes, Text charset, std::string& out);
    bool GetFileContent(Text path, DataBuffer& out);
    bool getTextBodyByContentType(Text contentType, std::string& out, LogBase& log);
    bool getHtmlBodyText(std::string& out, LogBase& log);
    bool getPlainTextBodyInCharset(Text charset, DataBuffer& out, LogBase& log);
    void getHtmlOrMainBody(std::string& out, LogBase& log);
    bool setMbTextBody(Text charset, ByteView body, Text contentType, LogBase& log);
    void setHtmlBodyUtf8(Text html, LogBase& log);

    // The XML form (cls_email_xml.cpp)
    bool GetXml(std::string& out);
    bool SaveXml(Text path);
    bool LoadXml(Text path);
    bool LoadXmlString(Text xml);
    bool SetFromXmlText(Text xml);
    /// The "mime_message" element of the e-mail, as a bundle writes it.
    bool getEmailAsXml(bool withDeclaration, std::string& out, LogBase& log);
    /// Without S/MIME unwrapping and nesting repairs.
    bool loadEmailXml(Text path, LogBase& log);
    bool loadEmailXmlString(Text xml, LogBase& log);

    // Related items (cls_email_related.cpp)
    int get_NumRelatedItems();
    bool AddRelatedFile(Text path, std::string& out);
    bool AddRelatedFile2(Text path, Text nameInHtml);
    bool AddRelatedData(Text name, ByteView bytes, std::string& out);
    void AddRelatedData2(ByteView bytes, Text nameInHtml);
    bool AddRelatedBd(Text name, ClsBinData& bd, std::string& out);
    bool AddRelatedBd2(ClsBinData& bd, Text nameInHtml);
    bool AddRelatedString(Text nameInHtml, Text text, Text charset, std::string& out);
    void AddRelatedString2(Text nameInHtml, Text text, Text charset);
    void AddRelatedHeader(int index, Text name, Text value);
    void DropRelatedItem(int index);
    void DropRelatedItems();
    bool GetRelatedFilename(int index, std::string& out);
    bool GetRelatedContentType(int index, std::string& out);
    bool GetRelatedContentID(int index, std::string& out);
    bool GetRelatedContentLocation(int index, std::string& out);
    bool GetRelatedData(int index, DataBuffer& out);
    bool GetRelatedString(int index, Text charset, std::string& out) {
        return relatedString("GetRelatedString", index, charset, false, out);
    }
    bool GetRelatedStringCrLf(int index, Text charset, std::string& out) {
        return relatedString("GetRelatedStringCrLf", index, charset, true, out);
    }
    bool GetRelatedAttr(int index, Text fieldName, Text attrName, std::string& out);
    bool SetRelatedFilename(int index, Text path);
    bool SaveRelatedItem(int index, Text dirPath);
    bool addRelatedData(Text name, DataBuffer bytes, std::string& contentId, LogBase& log);
    bool addRelatedData2(Text name, DataBuffer bytes, LogBase& log);
    bool getRelatedData(int index, DataBuffer& out, LogBase& log);
    bool setRelatedFilename(int index, Text name, LogBase& log);

    // Saving, zipping and unzipping attachments (cls_email_saving.cpp)
    bool SaveAttachedFile(int index, Text dirPath);
    bool SaveAllAttachments(Text dirPath);
    bool ZipAttachments(Text zipFilename);
    bool UnzipAttachments();
    bool saveAttachedFile(int index, Text dir, LogBase& log);

    // Security settings and certificates (cls_email_security.cpp)
    bool get_SendSigned() const;
    void put_SendSigned(bool on);
    bool get_SendEncrypted() const;
    void put_SendEncrypted(bool on);
    std::string get_SigningHashAlg() const;
    void put_SigningHashAlg(Text name);
    std::string get_SigningAlg() const;
    void put_SigningAlg(Text name);
    std::string get_Pkcs7CryptAlg() const;
    void put_Pkcs7CryptAlg(Text name);
    int get_Pkcs7KeyLength() const { return keyLength_; }
    void put_Pkcs7KeyLength(int bits) { keyLength_ = bits; }
    bool get_OaepPadding() const { return oaepPadding_; }
    void put_OaepPadding(bool on) { oaepPadding_ = on; }
    std::string get_OaepHash() const;
    void put_OaepHash(Text name);
    std::string get_OaepMgfHash() const;
    void put_OaepMgfHash(Text name);
    bool get_ReceivedSigned() const;
    bool get_ReceivedEncrypted() const;
    bool get_SignaturesValid() const;
    bool get_Decrypted() const;
    std::string get_SignedBy() const;
    std::string get_EncryptedBy() const;
    bool SetSigningCert(ClsCert& cert);
    bool SetSigningCert2(ClsCert& cert, ClsPrivateKey& key);
    Ref<ClsCert> GetSigningCert();
    bool SetEncryptCert(ClsCert& cert);
    bool AddEncryptCert(ClsCert& cert);
    void ClearEncryptCerts();
    Ref<ClsCert> GetEncryptCert();
    bool SetDecryptCert(ClsCert& cert);
    bool SetDecryptCert2(ClsCert& cert, ClsPrivateKey& key);
    Ref<ClsCert> FindIssuer(ClsCert& cert);
    Ref<ClsCert> GetSignedByCert();
    Ref<ClsCert> GetEncryptedByCert();
    Ref<ClsCertChain> GetSignedByCertChain();
    bool AesEncrypt(Text password);
    bool AesDecrypt(Text password);
    /// The algorithm choices that the sender signs and encrypts with.
    CipherId pkcs7Cipher() const { return cipher_; }
    HashId signingHash() const { return signingHash_; }
    bool usesPss() const { return usePss_; }
    HashId oaepHash() const { return oaepHash_; }
    HashId oaepMgfHash() const { return oaepMgfHash_; }

    // Attached messages, digests and reports (cls_email_messages.cpp)
    int get_NumAttachedMessages();
    Ref<ClsEmail> GetAttachedMessage(int index);
    bool GetAttachedMessageAttr(int index, Text fieldName, Text attrName, std::string& out);
    bool GetAttachedMessageFilename(int index, std::string& out);
    void RemoveAttachedMessage(int index);
    void RemoveAttachedMessages();
    bool AttachEmail(ClsEmail& email);
    bool AttachMessage(ByteView mime);
    int get_NumDigests();
    Ref<ClsEmail> GetDigest(int index);
    int get_NumReports();
    bool GetReport(int index, std::string& out);
    bool GetDeliveryStatusInfo(Text fieldName, std::string& out);
    Ref<ClsStringArray> GetDsnFinalRecipients();

    // Replies, forwards, reports and clones (cls_email_replies.cpp)
    Ref<ClsEmail> CreateReply();
    Ref<ClsEmail> CreateForward();
    Ref<ClsEmail> CreateDsn(Text explanation, Text xmlDeliveryStatus, bool headerOnly);
    Ref<ClsEmail> CreateMdn(Text explanation, Text xmlMdnFields, bool headerOnly);
    Ref<ClsEmail> Clone();
    Ref<ClsEmail> cloneEmail(LogBase& log);

    // HTML unpacking and MHT (cls_email_html.cpp)
    bool UnpackHtml(Text unpackDir, Text htmlFilename, Text partsDir);
    bool AspUnpack(Text prefix, Text saveDir, Text urlPath, bool cleanFiles);
    bool AspUnpack2(Text prefix, Text saveDir, Text urlPath, bool cleanFiles, DataBuffer& out);
    bool CreateTempMht(Text path, std::string& out);
    bool ConvertInlineImages();

    // Attachments (cls_email_attachments.cpp)
    bool AddFileAttachment(Text path, std::string& out);
    bool AddFileAttachment2(Text path, Text contentType);
    bool AddStringAttachment(Text filename, Text content);
    bool AddStringAttachment2(Text filename, Text content, Text charset);
    bool AddDataAttachment(Text filename, ByteView content);
    bool AddDataAttachment2(Text filename, ByteView content, Text contentType);
    bool AddAttachmentBd(Text filename, ClsBinData& data, Text contentType);
    void AddAttachmentHeader(int index, Text name, Text value);
    void DropAttachments();
    bool DropSingleAttachment(int index);
    bool GetAttachmentFilename(int index, std::string& out);
    bool GetAttachmentContentType(int index, std::string& out);
    bool GetAttachmentContentID(int index, std::string& out);
    bool GetAttachmentHeader(int index, Text name, std::string& out);
    bool GetAttachmentAttr(int index, Text fieldName, Text attrName, std::string& out);
    int GetAttachmentSize(int index);
    bool GetAttachmentData(int index, DataBuffer& out);
    bool GetAttachmentBd(int index, ClsBinData& bd);
    bool GetAttachmentString(int index, Text charset, std::string& out);
    bool GetAttachmentStringCrLf(int index, Text charset, std::string& out);
    bool SetAttachmentCharset(int index, Text charset);
    bool SetAttachmentFilename(int index, Text filename);
    bool SetAttachmentDisposition(int index, Text disposition);
    void RemoveAttachmentPaths();
    bool getAttachmentFilename(int index, std::string& out, LogBase& log);
    bool getAttachmentData(int index, DataBuffer& out, std::string& contentType, LogBase& log);
    bool getAttachmentString(int index, Text charset, bool crlf, std::string& out, LogBase& log);
    int getAttachmentSize(int index, LogBase& log);

private:
    /// False, with the reason logged, when there is no usable tree.
    bool checkTree(LogBase& log);
    void logAttachmentIndexError(int index, LogBase& log);
    /// Attachment `index`, or null with the reason logged.
    Email2* findAttachment(int index, LogBase& log);
    /// The same, logging the index, after the check for an empty e-mail.
    Email2* attachmentAt(int index, LogBase& log);
    /// An attachment's body bytes: the part's own, or a uuencoded body decoded into `decoded`. Null when the part has
    /// no body or the decoding fails (logged).
    static const DataBuffer* attachmentContent(Email2& part, DataBuffer& decoded, LogBase& log);
    bool replacePatternAt(std::string_view method, int index, std::string& out);
    bool addRecipient(std::string_view method, RecipientKind kind, Text name, Text address);
    bool addRecipientList(std::string_view method, RecipientKind kind, Text list);
    void clearRecipients(RecipientKind kind);
    int numRecipients(RecipientKind kind) const;
    bool getRecipientFull(std::string_view method, RecipientKind kind, int index, std::string& out);
    std::string recipientPart(RecipientKind kind, int index, bool name);
    void setHeaderField(Text name, Text value, bool replace, LogBase& log);
    /// The charset check on text that a setter stores.
    void checkCharsetFor(Text text, LogBase& log);
    bool addAttachment(std::string_view filename, std::string_view contentType, int codePage, DataBuffer bytes,
                       LogBase& log);
    bool encodeWord(ByteView bytes, Text charset, bool q, std::string& out);
    void collectLanguageText(std::string& subject, std::string& body, LogBase& log);
    /// The settings of the next load; the old ones stay with the old tree until it is replaced.
    EmailCommonPtr renewSettings();
    void installRoot(Email2Ptr root);
    void repairNesting(LogBase& log);
    /// Installs a freshly loaded tree and repairs its nesting. False where the load made none; `failure`, when not
    /// empty, is the line logged then.
    bool installLoaded(Email2Ptr root, std::string_view failure, LogBase& log);
    bool loadXmlText(Text xml, bool unwrap, LogBase& log);
    bool aspUnpack(Text prefix, Text saveDir, Text urlPath, bool cleanFiles, DataBuffer* html, LogBase& log);
    Ref<ClsEmail> createReportEmail(Text reportType, Text partType, Text explanation, Text xml, bool headerOnly,
                                    LogBase& log);
    Ref<ClsEmail> openMessage(const Email2& part, bool unwrap, LogBase& log);
    bool attachedMessageAttr(int index, Text fieldName, Text attrName, std::string& out, LogBase& log);
    EmailCommon* settings() const;
    bool setSigningCert(ClsCert& cert, ClsPrivateKey* key, LogBase& log);
    bool setDecryptCert(ClsCert& cert, ClsPrivateKey* key, LogBase& log);
    Ref<ClsCert> wrapCert(const Ref<Certificate>& cert, LogBase& log);
    Email2* findRelatedItem(int index, LogBase& log);
    bool placeRelated(Email2Ptr part, std::string_view failure, std::string* contentId, LogBase& log);
    bool relatedString(std::string_view method, int index, Text charset, bool crlf, std::string& out);
    using PartFinder = Email2* (ClsEmail::*)(int index, LogBase& log);
    /// A parameter of a header field of the attachment or related item that `find` gives for the index.
    bool partAttr(std::string_view method, PartFinder find, int index, Text fieldName, Text attrName, std::string& out);

    EmailCommonPtr common_;
    Email2Ptr root_;
    std::vector<ReplacePattern> replacePatterns_;
    bool prependHeaders_ = false;
    bool unpackUseRelPaths_ = true;
    CipherId cipher_ = CipherId::Aes;
    int keyLength_ = 128;
    HashId signingHash_ = HashId::Sha1;
    bool usePss_ = false;
    bool oaepPadding_ = false;
    HashId oaepHash_ = HashId::Sha256;
    HashId oaepMgfHash_ = HashId::Sha1;
};

}  // namespace vantrel
