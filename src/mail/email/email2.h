// The e-mail tree: the message is the root node, and each MIME part a child. A node keeps its header fields as text
// and, beside them, parsed copies of the fields that e-mail operations use all the time. Bodies are held decoded, and
// text bodies in UTF-8 whatever the e-mail's charset. See email_loader.h, email_writer.h and email_envelope.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data_buffer.h"
#include "mail/email/email_common.h"
#include "mime/content_type.h"
#include "mime/email_address.h"
#include "mime/mime_header.h"
#include "text/time/sys_time.h"

namespace vantrel {

class Email2;
using Email2Ptr = std::unique_ptr<Email2>;

/// Recipient lists by the numbers callers use.
enum class RecipientKind { to = 1, cc = 2, bcc = 3 };

/// A pattern and its replacement.
using ReplacePattern = std::pair<std::string, std::string>;

/// Kinds that findMultipart looks for.
enum class MultipartKind { mixed = 1, alternative = 2, related = 3, digest = 4, report = 5 };

/// Where findMultipartWithParent found its node.
struct ParentLink {
    Email2* parent = nullptr;  ///< null when the start node itself matched
    size_t index = 0;
    int depth = 0;
};

class Email2 {
public:
    explicit Email2(EmailCommonPtr common);
    Email2(const Email2&) = delete;
    Email2& operator=(const Email2&) = delete;
    ~Email2();

    /// An empty node.
    static Email2Ptr createNewEmail2(EmailCommonPtr common);
    /// A node with the fields of a new message: MIME-Version, Date, Message-ID, Content-Type,
    /// Content-Transfer-Encoding and X-Priority.
    static Email2Ptr createNewEmail(EmailCommonPtr common);
    /// A deep copy; `shareImages` is kept for callers that copy only to read, and copies all the same.
    Email2Ptr cloneTree(EmailCommonPtr common, LogBase& log) const;
    /// A deep copy with settings of its own, copied from these.
    Email2Ptr clone_v3(LogBase& log) const;
    /// Takes over the header and the parsed fields of another node (an S/MIME wrapper takes its message's header).
    void copyHeaderFrom(const Email2& other);

    // Settings shared by the tree (email2.cpp)
    const EmailCommonPtr& common() const { return common_; }
    /// Every node of the tree moves to these settings.
    void setCommon(const EmailCommonPtr& common);
    int getCharsetCodePage() const { return common_ ? common_->codePage() : 0; }
    std::string_view getCharsetName() const { return common_ ? common_->charset.getName() : std::string_view(); }
    /// 0 is ignored.
    void setCharsetCodePage(int codePage);

    // Header fields; names compare without regard to case (email2.cpp)
    const MimeHeader& header() const { return header_; }
    /// For loaders and writers that keep the parsed copies in step themselves.
    MimeHeader& rawHeader() { return header_; }
    bool getHeaderField(std::string_view name, std::string& out) const;
    std::string_view headerValue(std::string_view name) const { return header_.valueOf(name); }
    /// The Content-ID field as HTML refers to it: without its blanks and angle brackets.
    std::string_view bareContentId() const;
    size_t getNumHeaderFields() const { return header_.getNumFields(); }
    bool getHeaderFieldName(size_t index, std::string& out) const;
    bool getHeaderFieldValue(size_t index, std::string& out) const;
    /// '*' in the pattern stands for any run of characters.
    bool hasHeaderMatching(std::string_view name, std::string_view pattern, bool ignoreCase) const;
    /// An attribute of a structured field, such as "boundary" of "Content-Type".
    bool getHeaderFieldAttr(std::string_view name, std::string_view attribute, std::string& out) const;
    /// The whole header as text, in the e-mail's code page.
    void getHeaderText(std::string& out, LogBase& log) const;
    /// Replaces the first field of that name or adds one; From, Reply-To, Date and the content fields also set their
    /// parsed copies.
    void setHeaderField(std::string_view name, std::string_view value, LogBase& log) {
        setHeaderFieldEx(name, value, false, log);
    }
    void setHeaderFieldEx(std::string_view name, std::string_view value, bool prepend, LogBase& log);
    /// Adds a field beside others of that name, except for the names that setHeaderField treats apart.
    void addHeaderField(std::string_view name, std::string_view value, bool prepend, LogBase& log);
    /// Every field of that name, and the parsed copy: "To" and "Cc" empty their lists, "Bcc" does not.
    void removeHeaderField(std::string_view name);
    void removeBccField() { header_.removeField("bcc"); }

    // From, Reply-To and recipients (email2_addresses.cpp)
    const _vnEmailAddress& from() const { return from_; }
    void getFromFull(std::string& out, LogBase& log) const;
    /// Reads a display name from the "From" field when none is held yet.
    std::string getFromName();
    const std::string& getFromAddress() const { return from_.address; }
    /// Parses one address into From, and rewrites the field; text that does not parse changes nothing.
    void setFromText(std::string_view text, LogBase& log);
    void setFromName(std::string_view name, LogBase& log);
    /// Ignores a value without '@'.
    void setFromAddress(std::string_view address, LogBase& log);
    /// Rewrites "From", and adds "VNX-Bounce-Address" when it is missing.
    void syncFromField(LogBase& log);
    /// A text that does not parse removes the field.
    void setReplyTo(std::string_view text, LogBase& log);
    /// For the loader, which reads the header and its parsed copies apart.
    void setFromParsed(_vnEmailAddress from) { from_ = std::move(from); }
    void setRecipientsParsed(RecipientKind kind, std::vector<_vnEmailAddress> list) { listOf(kind) = std::move(list); }
    void setLoadedContentFields(std::string_view disposition, std::string_view encoding, std::string_view contentId,
                                std::string_view filename);
    /// The code page that 8-bit header text was read in; 0 for none.
    int headerCodePage() const { return headerCodePage_; }
    void setHeaderCodePage(int codePage) { headerCodePage_ = codePage; }

    const std::vector<_vnEmailAddress>& recipients(RecipientKind kind) const;
    size_t getNumRecipients(RecipientKind kind) const { return recipients(kind).size(); }
    /// In UTF-8, the display name quoted where it needs it.
    bool getRecipientFull(RecipientKind kind, size_t index, std::string& out, LogBase& log) const;
    bool getRecipientName(RecipientKind kind, size_t index, std::string& out) const;
    bool getRecipientAddr(RecipientKind kind, size_t index, std::string& out) const;
    void emitRecipientList(RecipientKind kind, std::string& out, LogBase& log) const;
    /// The bare addresses of To, Cc and Bcc, separated by ','.
    std::string getAllRecipientsCsv() const;
    bool addRecipient(RecipientKind kind, std::string_view name, std::string_view address, LogBase& log);
    /// Gives the number of addresses added.
    int addRecipientList(RecipientKind kind, std::string_view text, LogBase& log);
    void clearRecipients(RecipientKind kind);
    void copyRecipientsFrom(const Email2& other);
    /// Q words rather than B words for this code page.
    static bool prefersQEncoding(int codePage);
    AddressStyle addressStyle() const;

    // Date, identifiers and sizes (email2_defaults.cpp)
    const VantrelSysTime& getDate() const { return date_; }
    void setDate(const VantrelSysTime& date) { date_ = date; }
    void setDateFromString(std::string_view text, LogBase& log, bool setField);
    void setDateToNow(LogBase& log);
    [[nodiscard]] bool generateMessageId(LogBase& log);
    void generateContentId(LogBase& log);
    const std::string& getContentId() const { return contentId_; }
    void setContentId(std::string_view id, LogBase& log);
    /// The size of the MIME that would be written; the stored size for a message of which only the header was read.
    uint32_t getMimeSizeEstimate() const;
    uint32_t estimateSendSize() const;
    /// "e_20240305_140309_..." with ".eml".
    static std::string makeEmlFilename(const VantrelSysTime& date);

    // Content description (email2.cpp)
    const _vnContentType& contentType() const { return contentType_; }
    const std::string& getContentType() const { return contentType_.contentType; }
    /// Any argument may be empty; an empty type keeps the current one, or "text/plain". The attributes are reset.
    void setContentType(std::string_view type, std::string_view name, std::string_view protocol,
                        std::string_view micalg, int codePage, std::string_view boundary, std::string_view smimeType,
                        LogBase& log);
    /// Replaces every attribute, as the loader reads them.
    void setParsedContentType(_vnContentType type) { contentType_ = std::move(type); }
    _vnContentType& mutableContentType() { return contentType_; }
    const std::string& getName() const { return contentType_.name; }
    void setName(std::string_view name, LogBase& log);
    void setMicalg(std::string_view micalg, LogBase& log);
    const std::string& getDisposition() const { return disposition_; }
    const std::string& getFilename() const { return filename_; }
    void setDisposition(std::string_view disposition, const std::string_view* filename, LogBase& log);
    void setDispositionKeepFilename(std::string_view disposition, LogBase& log);
    void setFilename(std::string_view filename, LogBase& log);
    const std::string& getTransferEncoding() const { return transferEncoding_; }
    void setTransferEncoding(std::string_view encoding, LogBase& log);
    /// Sets the text and EDIFACT parts of the subtree.
    void setTransferEncodingAll(std::string_view encoding, LogBase& log);
    void rewriteContentTypeHeader(LogBase& log);
    /// The code page of a text attachment's own charset; 0 for none.
    int attachmentCodePage = 0;
    /// The body is a whole MIME entity, header included, that is written exactly as it stands (signed content).
    bool rawEntity = false;

    // Kinds of node; types compare without regard to case
    bool isMultipart() const;
    bool isMultipartMixed() const;
    bool isMultipartMixedLike() const;
    bool isMultipartAlternative() const;
    bool isMultipartRelated() const;
    bool isMultipartDigest() const;
    bool isMultipartReport() const;
    bool isMultipartFaxMessage() const;
    bool isMultipartSigned() const;
    bool isMessageReport() const;
    bool isTextType() const;

    // Parts
    size_t getNumParts() const { return parts_.size(); }
    Email2* getPart(size_t index) const { return index < parts_.size() ? parts_[index].get() : nullptr; }
    const std::vector<Email2Ptr>& parts() const { return parts_; }
    /// Null out of range; the caller owns the part.
    Email2Ptr removePartAt(size_t index);
    /// At the index (clamped); a negative index appends.
    void insertPart(Email2Ptr part, int index);
    void addPart(Email2Ptr part) { insertPart(std::move(part), -1); }
    /// Hands back the part that stood there.
    Email2Ptr replacePartAt(size_t index, Email2Ptr part);
    void swapParts(Email2& other) { parts_.swap(other.parts_); }
    void swapContentTypes(Email2& other) { std::swap(contentType_, other.contentType_); }
    void removeAllParts() { parts_.clear(); }
    size_t indexOfPart(const Email2* part) const;
    Email2* findByContentType(std::string_view type);
    Email2* findMultipart(MultipartKind kind, int depth);
    Email2* findMultipartWithParent(MultipartKind kind, int depth, ParentLink& link);
    /// The node itself, a direct child, or one found below a child.
    Email2* findEnclosure(MultipartKind kind);

    // The body
    const DataBuffer& body() const { return body_; }
    DataBuffer& mutableBody() { return body_; }
    /// Takes the bytes over unchanged.
    void setBodyDb(DataBuffer bytes) { body_ = std::move(bytes); }

    /// Replaces every pattern in the text bodies, the header values and the addresses of the subtree.
    void replaceStrings(const std::vector<ReplacePattern>& patterns, LogBase& log);
    static void applyReplacePatterns(const std::vector<ReplacePattern>& patterns, std::string& text);

private:
    void copyNodeFrom(const Email2& other);
    void replaceOrRemoveField(std::string_view name, std::string_view value, LogBase& log);
    void rewriteDispositionField(LogBase& log);
    bool typeIs(std::string_view type) const;
    std::vector<_vnEmailAddress>& listOf(RecipientKind kind);

    EmailCommonPtr common_;
    DataBuffer body_;
    std::vector<Email2Ptr> parts_;
    MimeHeader header_;
    std::vector<_vnEmailAddress> to_, cc_, bcc_;
    /// The To and Cc values as addRecipient last wrote them, so that the next one can append.
    std::string emittedTo_, emittedCc_;
    _vnEmailAddress from_;
    VantrelSysTime date_;
    std::string disposition_;
    std::string transferEncoding_;
    std::string contentId_;
    _vnContentType contentType_;
    std::string filename_;
    int headerCodePage_ = 0;
};

}  // namespace vantrel
