// Mime: a view of one part of a MIME document, which other views may share.
#pragma once

#include "crypto/hash/hash.h"
#include "frame/cls_base.h"
#include "mime/smime_unwrap.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsCertChain;
class ClsPrivateKey;
class ClsStringArray;
class ClsStringBuilder;
class XmlHandle;

/// Changes are made in place and seen by every view, except that loading MIME text, wrapping a leaf in a multipart and
/// adding a detached signature move this view to a document of its own. A view whose part is gone turns empty.
class ClsMime final : public ClsBase, public _clsCades, public SystemCertsHolder {
public:
    using Text = std::string_view;

    ClsMime();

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

    // Signing and encrypting (cls_mime_signing.cpp)
    bool UseXPkcs7 = true;
    CmsEncryption encryption{.keyLength = 128, .keyTransport = {.oaep = {.hash = HashId::Sha256}}};

    std::string get_Micalg();
    void put_Micalg(Text name);
    Text get_SigningHashAlg() const { return _vnHash::hashIdToName(signingHash_); }
    void put_SigningHashAlg(Text name) { signingHash_ = _vnHash::hashNameToId(name); }
    Text get_SigningAlg() const { return usePss_ ? "RSASSA-PSS" : "PKCS1-V1_5"; }
    void put_SigningAlg(Text name);
    Text get_Pkcs7CryptAlg() const;
    void put_Pkcs7CryptAlg(Text name);
    Text get_OaepHash() const { return _vnHash::hashIdToName(encryption.keyTransport.oaep.hash); }
    void put_OaepHash(Text name) { encryption.keyTransport.oaep.hash = _vnHash::hashNameToId(name); }
    Text get_OaepMgfHash() const { return _vnHash::hashIdToName(encryption.keyTransport.oaep.mgfHash); }
    void put_OaepMgfHash(Text name) { encryption.keyTransport.oaep.mgfHash = _vnHash::hashNameToId(name); }

    bool AddDetachedSignature(ClsCert& cert) {
        return addDetachedSignature("AddDetachedSignature", cert, nullptr, false);
    }
    bool AddDetachedSignature2(ClsCert& cert, bool transferHeaders) {
        return addDetachedSignature("AddDetachedSignature2", cert, nullptr, transferHeaders);
    }
    bool AddDetachedSignaturePk(ClsCert& cert, ClsPrivateKey& key) {
        return addDetachedSignature("AddDetachedSignaturePk", cert, &key, false);
    }
    bool AddDetachedSignaturePk2(ClsCert& cert, ClsPrivateKey& key, bool transferHeaders) {
        return addDetachedSignature("AddDetachedSignaturePk2", cert, &key, transferHeaders);
    }
    bool ConvertToSigned(ClsCert& cert) { return convertToSigned("ConvertToSigned", cert, nullptr); }
    bool ConvertToSignedPk(ClsCert& cert, ClsPrivateKey& key) {
        return convertToSigned("ConvertToSignedPk", cert, &key);
    }
    bool Encrypt(ClsCert& cert);
    bool EncryptN();
    bool AddEncryptCert(ClsCert& cert);
    void ClearEncryptCerts();

    // Verifying and decrypting (cls_mime_unwrapping.cpp)
    bool UnwrapExtras = true;

    bool Verify();
    bool UnwrapSecurity();
    bool Decrypt();
    bool DecryptUsingCert(ClsCert& cert);
    bool DecryptUsingPfxData(ByteView pfx, std::string_view password);
    bool DecryptUsingPfxFile(std::string_view path, std::string_view password);
    bool Decrypt2(ClsCert& cert, ClsPrivateKey& key);
    bool AddDecryptCert(ClsCert& cert) { return addLookupCert("AddDecryptCert", cert); }
    bool SetVerifyCert(ClsCert& cert) { return addLookupCert("SetVerifyCert", cert); }
    Ref<ClsCert> FindIssuer(ClsCert& cert);

    int get_NumSignerCerts() const { return static_cast<int>(results_.signers.size()); }
    int get_NumEncryptCerts() const { return static_cast<int>(results_.decryptCerts.size()); }
    Ref<ClsCert> GetSignerCert(int index);
    Ref<ClsCert> GetEncryptCert(int index);
    Ref<ClsCertChain> GetSignerCertChain(int index);
    bool HasSignatureSigningTime(int index);
    bool GetSignatureSigningTimeStr(int index, std::string& out);

private:
    /// Leaves the present document to the other views, and gives the empty root of a new one. The recipients, and
    /// what is known of signers, go with the old one.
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

    /// Makes what the object knows findable here, and gives its certificate; null, with an error line, when it has
    /// none.
    Ref<Certificate> takeCert(ClsCert& cert);
    Ref<Certificate> takeSigner(ClsCert& cert, const ClsPrivateKey* key);
    std::optional<DataBuffer> sign(Text text, CmsContent placement, const Ref<Certificate>& signer,
                                   ProgressMonitor& progress);
    bool addDetachedSignature(Text method, ClsCert& cert, const ClsPrivateKey* key, bool transferHeaders);
    bool convertToSigned(Text method, ClsCert& cert, const ClsPrivateKey* key);
    bool encryptFor(const CertList& recipients);
    void forgetUnwrapResults();
    SmimeUnwrapper startUnwrapping(UnwrapOptions options);
    bool decryptMime();
    bool decryptUsing(ClsCert& cert);
    bool decryptUsingPfx(ByteView pfx, std::string_view password);
    bool addLookupCert(Text method, ClsCert& cert);
    std::optional<Text> signingTime(int index);

    std::shared_ptr<SharedMime> document_;
    std::weak_ptr<MimeMessage2> part_;
    HashId signingHash_ = HashId::Sha1;
    bool usePss_ = false;
    CertList encryptCerts_;
    /// Signing and encrypting add to these, unless they are from UnwrapSecurity.
    UnwrapInfo results_;
    bool unwrapped_ = false;
};

}  // namespace vantrel
