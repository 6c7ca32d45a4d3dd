// Email: one e-mail as a tree of parts, loaded from MIME, changed through its header, bodies and attachments, and
// written back as MIME. The mail protocols create, fill and read it through the internal operations below.
#pragma once

#include "frame/cls_base.h"
#include "mail/email/email2.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;
class ClsVnDateTime;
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

    // Loading and MIME output (cls_email_io.cpp)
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

private:
    /// False, with the reason logged, when there is no usable tree.
    bool checkTree(LogBase& log);
    /// The settings of the next load; the old ones stay with the old tree until it is replaced.
    EmailCommonPtr renewSettings();
    void installRoot(Email2Ptr root);
    void repairNesting(LogBase& log);

    EmailCommonPtr common_;
    Email2Ptr root_;
    std::vector<ReplacePattern> replacePatterns_;
    bool prependHeaders_ = false;
    bool unpackUseRelPaths_ = true;
};

}  // namespace vantrel
