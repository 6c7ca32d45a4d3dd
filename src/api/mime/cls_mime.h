// Mime: a view of one part of a MIME document, which other views may share.
#pragma once

#include "frame/cls_base.h"
#include "mime/mime_message.h"

namespace vantrel {

class ClsBinData;
class ClsStringArray;
class ClsStringBuilder;
class XmlHandle;

/// Changes are made in place and seen by every view, except that loading MIME text, wrapping a leaf in a multipart and
/// adding a detached signature move this view to a document of its own. A view whose part is gone turns empty.
class ClsMime final : public ClsBase {
public:
    using Text = std::string_view;

    ClsMime() { startNewDocument(); }
    ClsMime(std::shared_ptr<SharedMime> document, const MimePartPtr& part)
        : document_(std::move(document)), part_(part) {}

    /// Needs the locks of the object and its document.
    MimeMessage2& findMyPart();
    std::shared_ptr<VantrelCritSec> documentLock() const override { return document_->lock; }
    bool toText(std::string& out) override;

    // Properties of the part
    Text get_Boundary() { return findMyPart().contentType().boundary; }
    void put_Boundary(Text value) { setAttribute(&_vnContentType::boundary, value); }
    std::string get_Charset();
    void put_Charset(Text name) { findMyPart().setCharsetByName(name, log()); }
    Text get_ContentType() { return findMyPart().getContentType(); }
    void put_ContentType(Text type) { findMyPart().setContentType(type, log()); }
    Text get_Disposition() { return findMyPart().getDisposition(); }
    void put_Disposition(Text type) { findMyPart().setDisposition(type, log()); }
    std::string get_Encoding();
    void put_Encoding(Text name) { findMyPart().setContentTransferEncoding(name, log()); }
    Text get_Filename() { return findMyPart().getFilename(); }
    void put_Filename(Text name) { findMyPart().setFilename(name, log()); }
    Text get_Name() { return findMyPart().contentType().name; }
    void put_Name(Text value) { setAttribute(&_vnContentType::name, value); }
    std::string get_Protocol();
    void put_Protocol(Text value) { setAttribute(&_vnContentType::protocol, value); }
    int get_NumHeaderFields() { return static_cast<int>(findMyPart().header().getNumFields()); }
    int get_NumParts();
    bool get_UseMmDescription() { return findMyPart().addPreamble; }
    void put_UseMmDescription(bool on) { findMyPart().addPreamble = on; }
    std::string get_CurrentDateTime() const;

    // Loading and saving (cls_mime_io.cpp)
    bool LoadMime(Text text);
    bool LoadMimeSb(ClsStringBuilder& sb);
    bool LoadMimeBytes(ByteView bytes);
    bool LoadMimeBd(ClsBinData& bd);
    bool LoadMimeFile(Text path);
    bool LoadXml(Text xml);
    bool LoadXmlFile(Text path);
    std::string GetMime();
    bool GetMimeSb(ClsStringBuilder& sb);
    std::string GetEntireBody();
    std::string GetEntireHead();
    DataBuffer GetMimeBytes();
    bool GetMimeBd(ClsBinData& bd);
    bool SaveMime(Text path);
    std::string GetXml();
    bool SaveXml(Text path);
    bool SaveBody(Text path);
    std::string GetStructure(Text format);
    bool AsnBodyToXml(std::string& xml);
    Ref<ClsStringArray> ExtractPartsToFiles(Text directory);

    // The tree and the header (cls_mime.cpp)
    Ref<ClsMime> GetPart(int index);
    bool AppendPart(ClsMime* other);
    bool AppendPartFromFile(Text path);
    bool RemovePart(int index);
    bool NewMultipartMixed() { return newMultipart("NewMultipartMixed", "multipart/mixed"); }
    bool NewMultipartAlternative() { return newMultipart("NewMultipartAlternative", "multipart/alternative"); }
    bool NewMultipartRelated() { return newMultipart("NewMultipartRelated", "multipart/related"); }
    bool NewMessageRfc822(ClsMime& other);
    bool ConvertToMultipartMixed() { return convertToMultipart("ConvertToMultipartMixed", "multipart/mixed"); }
    bool ConvertToMultipartAlt() { return convertToMultipart("ConvertToMultipartAlt", "multipart/alternative"); }

    bool IsMultipart();
    bool IsMultipartMixed() { return findMyPart().isMultipartMixed(); }
    bool IsMultipartAlternative() { return findMyPart().isMultipartAlternative(); }
    bool IsMultipartRelated() { return findMyPart().isMultipartRelated(); }
    bool IsPlainText() { return get_ContentType() == "text/plain"; }
    bool IsHtml() { return get_ContentType() == "text/html"; }
    bool IsXml() { return get_ContentType() == "text/xml" || get_ContentType() == "application/xml"; }
    bool IsText() { return findMyPart().isText(); }
    bool IsApplicationData() { return get_ContentType().starts_with("application/"); }
    bool IsImage() { return get_ContentType().starts_with("image/"); }
    bool IsAudio() { return get_ContentType().starts_with("audio/"); }
    bool IsVideo() { return get_ContentType().starts_with("video/"); }
    bool IsAttachment();
    bool IsSigned();
    bool IsEncrypted();
    bool ContainsSignedParts();
    bool ContainsEncryptedParts();

    bool GetHeaderField(Text name, std::string& value);
    std::string GetHeaderFieldName(int index);
    std::string GetHeaderFieldValue(int index);
    bool GetHeaderFieldAttribute(Text name, Text attribute, std::string& value);
    bool SetHeaderField(Text name, Text value);
    bool AddHeaderField(Text name, Text value);
    void RemoveHeaderField(Text name, bool all);
    void AddContentLength();

    // Bodies (cls_mime_body.cpp)
    void SetBody(Text text);
    bool SetBodyFromPlainText(Text text) { return setBodyFromText("SetBodyFromPlainText", "text/plain", text); }
    bool SetBodyFromHtml(Text text) { return setBodyFromText("SetBodyFromHtml", "text/html", text); }
    bool SetBodyFromXml(Text text) { return setBodyFromText("SetBodyFromXml", "text/xml", text); }
    bool SetBodyFromBinary(ByteView bytes);
    bool SetBodyFromEncoded(Text encoding, Text text);
    bool SetBodyFromFile(Text path);
    void UrlEncodeBody(Text charset);
    void Convert8Bit();
    DataBuffer GetBodyBinary();
    bool GetBodyBd(ClsBinData& bd);
    std::string GetBodyDecoded();
    std::string GetBodyEncoded();

private:
    /// Leaves the present document to the other views, and gives the empty root of a new one.
    MimeMessage2& startNewDocument();
    void setAttribute(std::string _vnContentType::*attribute, Text value);
    bool loadMimeX(Text text);
    bool loadMimeBinary(ByteView bytes);
    bool parseIntoNewDocument(Text text, bool textMode);
    bool loadXmlIntoPart(const XmlHandle& document);
    std::string mimeAsText(bool bodyOnly, LogBase& log);
    bool newMultipart(Text method, Text type);
    bool convertToMultipart(Text method, Text type);
    void wrapInMultipartMixed();
    bool setBodyFromText(Text method, Text type, Text text);

    std::shared_ptr<SharedMime> document_;
    std::weak_ptr<MimeMessage2> part_;
};

}  // namespace vantrel
