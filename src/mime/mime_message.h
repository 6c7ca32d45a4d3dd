// One part of a MIME tree; a whole message is the root. See also mime_parser.h, mime_writer.h, mime_xml.h and
// mime_files.h.
#pragma once

#include <memory>
#include <vector>

#include "core/crit_sec.h"
#include "core/data_buffer.h"
#include "core/shared_bytes.h"
#include "mime/content_type.h"
#include "mime/email_address.h"
#include "mime/mime_header.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class MimeMessage2;

/// A part belongs to its parent alone. The pointer is a shared one so that views can hold a weak one.
using MimePartPtr = std::shared_ptr<MimeMessage2>;

/// What lies deeper than this is not split into parts.
constexpr int kMaxMimeDepth = 100;

/// How the bytes of a body are to be understood when it is set.
struct BodySource {
    bool isText = false;  ///< and is therefore converted to UTF-8
    int codePage = 0;
};

/// Everything is held decoded: header values in UTF-8, the body without its transfer encoding, and text in UTF-8. The
/// content attributes follow the header: setting such a field parses it, and setting an attribute rewrites its field.
class MimeMessage2 {
public:
    MimeMessage2() = default;
    MimeMessage2(const MimeMessage2&) = delete;

    DataBuffer body;
    /// The exact text of a part that a detached signature covers; empty for any other. Nested signed parts share
    /// one copy of their message's text.
    SharedBytes rawBytes;
    std::vector<MimePartPtr> parts;
    /// Whether a line for readers without MIME precedes the sub-parts.
    bool addPreamble = false;

    // The tree (mime_message_tree.cpp)
    /// Empties all but `addPreamble`.
    void clearPart();
    /// Takes all but `addPreamble`, leaving `other` empty.
    void takeContentsFrom(MimeMessage2& other);
    /// Takes the body and sub-parts of `content`, and sets its fields over this header.
    void takeUnwrappedContent(MimeMessage2& content, LogBase& log);
    MimeMessage2* getPart(size_t index) const { return index < parts.size() ? parts[index].get() : nullptr; }
    /// Gives this part a boundary if it has none.
    void addPart(MimePartPtr part, LogBase& log);
    /// Null when there is no such sub-part.
    MimePartPtr removePart(size_t index);
    /// Of multipart/appledouble, detaches the data fork.
    MimePartPtr removeAppleDoubleData();
    MimeMessage2* findMultipartRelated();
    /// Among the descendants.
    MimeMessage2* findPartByContentType(std::string_view type, MimeMessage2** parent = nullptr);
    /// The HTML body of a message.
    MimeMessage2* findHtmlPart();
    /// The first textual part, this one included, that is written with 8-bit bytes; 0 when there is none.
    int findCodePageOf8bitText() const;
    /// Cuts the file names of this part and its descendants to their last component.
    void stripPathsFromNames(LogBase& log);
    // These clear the part and give it a new boundary.
    void newMultipart(std::string_view type, LogBase& log);
    void newMultipartReport(std::string_view reportType, LogBase& log);
    void setMessageRfc822(std::string_view text, LogBase& log);

    // What kind of part it is
    bool isMultipart() const { return getContentType().starts_with("multipart"); }
    bool isMultipartMixed() const { return getContentType() == "multipart/mixed"; }
    bool isMultipartRelated() const { return getContentType() == "multipart/related"; }
    bool isMultipartAlternative() const { return getContentType() == "multipart/alternative"; }
    bool isText() const { return getContentType().starts_with("text/"); }
    bool isAttachment() const { return getDisposition() == "attachment"; }
    bool isSmimeMultipartSigned() const;
    bool isPkcs7Signature() const;
    bool isPkcs7Mime() const;
    bool isSignedData() const;
    bool isEnvelopedData() const;
    bool isEnvelopedNotSignature() const;
    bool isFromGroupWise() const;
    bool containsEncryptedPart() const;
    bool containsSignedPart() const;
    static bool isTextualContentType(std::string_view type);

    // The header
    const MimeHeader& header() const { return header_; }
    /// For changes that leave the content attributes as they are, or that applyHeader follows.
    MimeHeader& header() { return header_; }
    /// With every encoded word decoded.
    std::optional<std::string> getHeaderField(std::string_view name, LogBase& log) const;
    /// A blank value removes the field.
    void setHeaderField(std::string_view name, std::string_view value, LogBase& log);
    void addHeaderField(std::string_view name, std::string_view value, LogBase& log);
    /// With the display names decoded.
    std::vector<_vnEmailAddress> getAddressList(std::string_view fieldName, LogBase& log) const;
    /// Parses all content attributes from the header.
    void applyHeader(LogBase& log);

    // The content attributes
    const _vnContentType& contentType() const { return contentType_; }
    const std::string& getContentType() const { return contentType_.contentType; }
    const std::string& getEncoding() const { return encoding_; }
    bool hasEncoding(std::string_view name) const;
    const std::string& getDisposition() const { return disposition_.type; }
    const std::string& getFilename() const { return disposition_.filename; }
    const std::string& getContentId() const { return contentId_; }
    int getCharsetCodePage() const { return charset_.getCodePage(); }
    std::string_view getCharsetName() const { return charset_.getName(); }
    std::string_view getCharsetIfText() const;

    void setContentType(std::string_view type, LogBase& log);
    /// Sets an attribute such as `&_vnContentType::boundary`, unless it differs in case alone.
    void setContentTypeAttribute(std::string _vnContentType::*attribute, std::string_view value, LogBase& log);
    /// Replaces the type with all its attributes.
    void setContentTypeAll(_vnContentType type, LogBase& log);
    /// 0 for none.
    void setCharset(int codePage, LogBase& log);
    /// An empty name means ANSI; an unknown one changes nothing and gives false.
    bool setCharsetByName(std::string_view name, LogBase& log);
    /// From now on the body is bytes that are never converted, whatever charset the header names.
    void treatBodyAsBytes() { charset_.clear(); }
    void setContentTransferEncoding(std::string_view encoding, LogBase& log);
    void setDispositionAndFilename(std::string_view disposition, std::string_view filename, LogBase& log);
    void setDisposition(std::string_view disposition, LogBase& log);
    /// Makes the part an attachment if it has no disposition.
    void setFilename(std::string_view filename, LogBase& log);

    // The body (mime_body.cpp)
    /// Decodes base64, quoted-printable or uuencode. `isUtf8` says that data in no such encoding is UTF-8 already.
    /// Gives true when text labelled ISO-8859-1 turned out to be Windows-1252.
    bool setMimeBodyByEncoding(std::string_view encoding, std::string_view data, BodySource source, bool isUtf8,
                               LogBase& log);
    void setBinaryBody(DataBuffer bytes, BodySource source = {});
    /// Sets the type too, and a charset and a transfer encoding where they are needed and missing.
    void setBodyFromText(std::string_view type, std::string_view text, LogBase& log);
    void setBodyUrlEncoded(std::string_view charset);
    /// Turns an "X-UUencode" body into a base64 one.
    void uudecodeBody(LogBase& log);
    /// The body as a file holds it: text is in the part's charset.
    DataBuffer getBodyInCharset() const;

private:
    void reparseField(std::string_view name, LogBase& log);
    void rebuildContentTypeHeader(LogBase& log);
    bool isGroupWiseSignedData() const;
    bool setMimeBodyQP(std::string_view data, BodySource source, LogBase& log);
    void setMimeBodyBase64(std::string_view data, BodySource source);
    void convertBodyToUtf8(int codePage);

    MimeHeader header_;
    _vnContentType contentType_;
    _vnCharset charset_;
    ContentDisposition disposition_;
    std::string encoding_;
    std::string contentId_;
};

/// A tree that several objects view, each of which holds the lock while it is at work.
struct SharedMime {
    std::shared_ptr<VantrelCritSec> lock = std::make_shared<VantrelCritSec>();
    MimePartPtr root = std::make_shared<MimeMessage2>();
};

}  // namespace vantrel
