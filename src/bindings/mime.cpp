#include "api/json/json_members.h"
#include "api/mime/cls_mime.h"
#include "api/pki/cert_vault_members.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/pfx_source_members.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType mimeType = type<ClsMime>("Mime", "A MIME message, or a view of one of its parts; with S/MIME signing and encryption.", {logMembers(), optionMembers(), lastJsonDataMembers(), certVaultMembers<ClsMime>(), pfxSourceMembers()}, {
    // Loading and saving
    action<&ClsMime::LoadMime>("LoadMime(mimeText)", "Parses MIME text."),
    action<&ClsMime::LoadMimeSb>("LoadMimeSb(sb)", "Parses the MIME text of a StringBuilder."),
    action<&ClsMime::LoadMimeBytes>("LoadMimeBytes(data)", "Parses MIME bytes, which may hold binary bodies and text in any charset."),
    action<&ClsMime::LoadMimeBd>("LoadMimeBd(bd)", "Parses the MIME bytes of a BinData."),
    action<&ClsMime::LoadMimeFile>("LoadMimeFile(path)", "Parses a MIME file."),
    action<&ClsMime::LoadXml>("LoadXml(xml)", "Rebuilds the part from the XML that GetXml gives."),
    action<&ClsMime::LoadXmlFile>("LoadXmlFile(path)", "Rebuilds the part from the file that SaveXml writes."),
    action<&ClsMime::GetMime>("GetMime()", "Returns the part as MIME text, with binary bodies in base64."),
    action<&ClsMime::GetMimeSb>("GetMimeSb(sb)", "Appends the MIME text to a StringBuilder."),
    action<&ClsMime::GetMimeBytes>("GetMimeBytes()", "Returns the exact MIME bytes of the part."),
    action<&ClsMime::GetMimeBd>("GetMimeBd(bd)", "Appends the MIME bytes to a BinData."),
    action<&ClsMime::SaveMime>("SaveMime(path)", "Writes the MIME bytes to a file."),
    action<&ClsMime::GetEntireHead>("GetEntireHead()", "Returns the header as it is written."),
    action<&ClsMime::GetEntireBody>("GetEntireBody()", "Returns the MIME text that follows the header, sub-parts included."),
    action<&ClsMime::GetXml>("GetXml()", "Returns the part and its sub-parts as XML."),
    action<&ClsMime::SaveXml>("SaveXml(path)", "Writes the XML form to a file."),
    action<&ClsMime::GetStructure>("GetStructure(format)", "Lists the content types of the tree, as \"text\" or \"xml\"."),
    action<&ClsMime::ExtractPartsToFiles>("ExtractPartsToFiles(dirPath)", "Saves every part that has a file name in an existing directory, and returns the paths written."),

    // The tree
    action<&ClsMime::GetPart>("GetPart(index)", "Returns a view of a sub-part; changes made through it are made in this message."),
    action<&ClsMime::AppendPart>("AppendPart(mime)", "Appends a copy of a part. A part that is not multipart first moves into a new multipart/mixed."),
    action<&ClsMime::AppendPartFromFile>("AppendPartFromFile(path)", "Appends a file as an attachment."),
    action<&ClsMime::RemovePart>("RemovePart(index)", "Removes a sub-part. Views of it turn empty."),
    action<&ClsMime::NewMultipartMixed>("NewMultipartMixed()", "Clears the part and makes it multipart/mixed."),
    action<&ClsMime::NewMultipartAlternative>("NewMultipartAlternative()", "Clears the part and makes it multipart/alternative."),
    action<&ClsMime::NewMultipartRelated>("NewMultipartRelated()", "Clears the part and makes it multipart/related."),
    action<&ClsMime::NewMessageRfc822>("NewMessageRfc822(mime)", "Clears the part and makes it a message/rfc822 that holds another message."),
    action<&ClsMime::ConvertToMultipartMixed>("ConvertToMultipartMixed()", "Moves the content into the first sub-part of a multipart/mixed; other header fields stay on top."),
    action<&ClsMime::ConvertToMultipartAlt>("ConvertToMultipartAlt()", "Moves the content into the first sub-part of a multipart/alternative; other header fields stay on top."),
    property<&ClsMime::get_NumParts>("NumParts", "The number of direct sub-parts."),
    property<&ClsMime::get_UseMmDescription, &ClsMime::put_UseMmDescription>("UseMmDescription", "Whether \"This is a multi-part message in MIME format.\" precedes the sub-parts."),

    // What kind of part it is
    query<&ClsMime::IsMultipart>("IsMultipart()", "Whether the type is any multipart."),
    query<&ClsMime::IsMultipartMixed>("IsMultipartMixed()", "Whether the type is multipart/mixed."),
    query<&ClsMime::IsMultipartAlternative>("IsMultipartAlternative()", "Whether the type is multipart/alternative."),
    query<&ClsMime::IsMultipartRelated>("IsMultipartRelated()", "Whether the type is multipart/related."),
    query<&ClsMime::IsPlainText>("IsPlainText()", "Whether the type is text/plain."),
    query<&ClsMime::IsHtml>("IsHtml()", "Whether the type is text/html."),
    query<&ClsMime::IsXml>("IsXml()", "Whether the type is text/xml or application/xml."),
    query<&ClsMime::IsText>("IsText()", "Whether the type begins with text/."),
    query<&ClsMime::IsApplicationData>("IsApplicationData()", "Whether the type begins with application/."),
    query<&ClsMime::IsImage>("IsImage()", "Whether the type begins with image/."),
    query<&ClsMime::IsAudio>("IsAudio()", "Whether the type begins with audio/."),
    query<&ClsMime::IsVideo>("IsVideo()", "Whether the type begins with video/."),
    query<&ClsMime::IsAttachment>("IsAttachment()", "Whether the disposition is attachment."),
    query<&ClsMime::IsSigned>("IsSigned()", "Whether the part is S/MIME with a detached or opaque signature."),
    query<&ClsMime::IsEncrypted>("IsEncrypted()", "Whether the part is S/MIME enveloped data."),
    query<&ClsMime::ContainsSignedParts>("ContainsSignedParts()", "Whether this part or any below it is signed."),
    query<&ClsMime::ContainsEncryptedParts>("ContainsEncryptedParts()", "Whether this part or any below it is encrypted."),

    // The header
    action<&ClsMime::GetHeaderField>("GetHeaderField(name)", "Returns the decoded value of the first field of that name."),
    action<&ClsMime::GetHeaderFieldAttribute>("GetHeaderFieldAttribute(name, attrName)", "Returns an attribute of a field, such as the charset of Content-Type."),
    action<&ClsMime::GetHeaderFieldName>("GetHeaderFieldName(index)", "Returns the name of a field."),
    action<&ClsMime::GetHeaderFieldValue>("GetHeaderFieldValue(index)", "Returns the decoded value of a field."),
    action<&ClsMime::SetHeaderField>("SetHeaderField(name, value)", "Replaces or adds a field; an empty value removes it."),
    action<&ClsMime::AddHeaderField>("AddHeaderField(name, value)", "Adds a field, even beside others of that name."),
    query<&ClsMime::RemoveHeaderField>("RemoveHeaderField(name, allOccurrences)", "Removes the first field of that name, or all of them."),
    query<&ClsMime::AddContentLength>("AddContentLength()", "Sets Content-Length to the size of the body as it is written."),
    property<&ClsMime::get_NumHeaderFields>("NumHeaderFields", "The number of header fields."),
    property<&ClsMime::get_ContentType, &ClsMime::put_ContentType>("ContentType", "The media type, without attributes."),
    property<&ClsMime::get_Boundary, &ClsMime::put_Boundary>("Boundary", "The boundary attribute of Content-Type."),
    property<&ClsMime::get_Charset, &ClsMime::put_Charset>("Charset", "The charset in which a text body and the header are written."),
    property<&ClsMime::get_Name, &ClsMime::put_Name>("Name", "The name attribute of Content-Type."),
    property<&ClsMime::get_Protocol, &ClsMime::put_Protocol>("Protocol", "The protocol attribute of Content-Type."),
    property<&ClsMime::get_Disposition, &ClsMime::put_Disposition>("Disposition", "The Content-Disposition, such as attachment or inline."),
    property<&ClsMime::get_Filename, &ClsMime::put_Filename>("Filename", "The filename attribute of Content-Disposition."),
    property<&ClsMime::get_Encoding, &ClsMime::put_Encoding>("Encoding", "The Content-Transfer-Encoding in which the body is written."),
    property<&ClsMime::get_CurrentDateTime>("CurrentDateTime", "The local time, as a Date field wants it."),

    // The body
    query<&ClsMime::SetBody>("SetBody(text)", "Sets the body and changes no header field."),
    action<&ClsMime::SetBodyFromPlainText>("SetBodyFromPlainText(text)", "Makes the part text/plain with this body."),
    action<&ClsMime::SetBodyFromHtml>("SetBodyFromHtml(html)", "Makes the part text/html with this body."),
    action<&ClsMime::SetBodyFromXml>("SetBodyFromXml(xml)", "Makes the part text/xml with this body."),
    action<&ClsMime::SetBodyFromBinary>("SetBodyFromBinary(data)", "Sets a body that is written in base64."),
    action<&ClsMime::SetBodyFromEncoded>("SetBodyFromEncoded(encoding, text)", "Sets the body from base64 or quoted-printable, and keeps that encoding."),
    action<&ClsMime::SetBodyFromFile>("SetBodyFromFile(path)", "Sets the body from a file, and the type from its extension."),
    action<&ClsMime::GetBodyBinary>("GetBodyBinary()", "Returns the decoded body; text is in UTF-8."),
    action<&ClsMime::GetBodyBd>("GetBodyBd(bd)", "Appends the decoded body to a BinData."),
    action<&ClsMime::GetBodyDecoded>("GetBodyDecoded()", "Returns the decoded body as text."),
    action<&ClsMime::GetBodyEncoded>("GetBodyEncoded()", "Returns the body in its transfer encoding."),
    action<&ClsMime::SaveBody>("SaveBody(path)", "Writes the decoded body to a file; text is in the part's charset."),
    action<&ClsMime::AsnBodyToXml>("AsnBodyToXml()", "Returns a body of ASN.1 as XML."),
    query<&ClsMime::UrlEncodeBody>("UrlEncodeBody(charset)", "Replaces the body with its form encoding in a charset."),
    query<&ClsMime::Convert8Bit>("Convert8Bit()", "Gives all 8bit and binary parts quoted-printable or base64."),

    // Signing and encrypting
    action<&ClsMime::AddDetachedSignature>("AddDetachedSignature(cert)", "Wraps the part in a multipart/signed."),
    action<&ClsMime::AddDetachedSignature2>("AddDetachedSignature2(cert, transferHeaderFields)", "Wraps the part in a multipart/signed, to which fields such as From and Subject may move."),
    action<&ClsMime::AddDetachedSignaturePk>("AddDetachedSignaturePk(cert, privateKey)", "As AddDetachedSignature, for a certificate without its key."),
    action<&ClsMime::AddDetachedSignaturePk2>("AddDetachedSignaturePk2(cert, privateKey, transferHeaderFields)", "As AddDetachedSignature2, for a certificate without its key."),
    action<&ClsMime::ConvertToSigned>("ConvertToSigned(cert)", "Replaces the content with an opaque signature that holds it."),
    action<&ClsMime::ConvertToSignedPk>("ConvertToSignedPk(cert, privateKey)", "As ConvertToSigned, for a certificate without its key."),
    action<&ClsMime::Encrypt>("Encrypt(cert)", "Encrypts the part for one recipient."),
    action<&ClsMime::EncryptN>("EncryptN()", "Encrypts the part for the recipients given to AddEncryptCert."),
    action<&ClsMime::AddEncryptCert>("AddEncryptCert(cert)", "Adds a recipient for EncryptN. Loading MIME or adding a detached signature discards the recipients."),
    query<&ClsMime::ClearEncryptCerts>("ClearEncryptCerts()", "Discards the recipients for EncryptN."),
    property<&ClsMime::get_SigningHashAlg, &ClsMime::put_SigningHashAlg>("SigningHashAlg", "The hash of signatures; sha1 at first."),
    property<&ClsMime::get_Micalg, &ClsMime::put_Micalg>("Micalg", "The micalg attribute of Content-Type. Setting it sets SigningHashAlg too."),
    property<&ClsMime::get_SigningAlg, &ClsMime::put_SigningAlg>("SigningAlg", "PKCS1-V1_5 or RSASSA-PSS."),
    property<&ClsMime::get_CmsOptions, &ClsMime::put_CmsOptions>("CmsOptions", "Further options of signatures, as JSON."),
    property<&ClsMime::get_Pkcs7CryptAlg, &ClsMime::put_Pkcs7CryptAlg>("Pkcs7CryptAlg", "The cipher of encryption: aes, des, rc2 or arc4."),
    field<&ClsMime::encryption, &CmsEncryption::keyLength>("Pkcs7KeyLength", "The length of the cipher's key in bits; 128 at first."),
    field<&ClsMime::encryption, &CmsEncryption::keyTransport, &RsaEncryption::useOaep>("OaepPadding", "Whether the key travels under RSAES-OAEP instead of PKCS#1 v1.5."),
    property<&ClsMime::get_OaepHash, &ClsMime::put_OaepHash>("OaepHash", "The hash of OAEP; sha256 at first."),
    property<&ClsMime::get_OaepMgfHash, &ClsMime::put_OaepMgfHash>("OaepMgfHash", "The hash of OAEP's mask; sha1 at first."),
    field<&ClsMime::UseXPkcs7>("UseXPkcs7", "Whether the S/MIME types are named application/x-pkcs7-*, as they are at first."),

    // Verifying and decrypting
    action<&ClsMime::Verify>("Verify()", "Checks the signature, but not whether the signer is trusted, and leaves the content even when it is bad."),
    action<&ClsMime::UnwrapSecurity>("UnwrapSecurity()", "Verifies and decrypts every layer of every part. Also true for a message that has none."),
    action<&ClsMime::Decrypt>("Decrypt()", "Decrypts the part with a key that the object can find."),
    action<&ClsMime::DecryptUsingCert>("DecryptUsingCert(cert)", "Decrypts the part with a certificate that has its key."),
    action<&ClsMime::DecryptUsingPfxData>("DecryptUsingPfxData(pfxData, password)", "Decrypts the part with a key of a PKCS#12 file."),
    action<&ClsMime::DecryptUsingPfxFile>("DecryptUsingPfxFile(path, password)", "The same for a PKCS#12 file on disk."),
    action<&ClsMime::Decrypt2>("Decrypt2(cert, privateKey)", "Decrypts the part with a certificate and its key."),
    action<&ClsMime::AddDecryptCert>("AddDecryptCert(cert)", "Makes a certificate and its key available for decrypting."),
    action<&ClsMime::SetVerifyCert>("SetVerifyCert(cert)", "Makes a certificate available for a signature that does not carry it."),
    action<&ClsMime::FindIssuer>("FindIssuer(cert)", "Returns the issuer of a certificate, from among those that the object knows."),
    field<&ClsMime::UnwrapExtras>("UnwrapExtras", "Whether UnwrapSecurity reports in header fields such as X-SignaturesValid."),
    property<&ClsMime::get_NumSignerCerts>("NumSignerCerts", "The number of signers that were found or added."),
    property<&ClsMime::get_NumEncryptCerts>("NumEncryptCerts", "The number of certificates that were used to decrypt or encrypt."),
    action<&ClsMime::GetSignerCert>("GetSignerCert(index)", "Returns the certificate of a signer."),
    action<&ClsMime::GetSignerCertChain>("GetSignerCertChain(index)", "Returns the chain from a signer to its root."),
    action<&ClsMime::GetEncryptCert>("GetEncryptCert(index)", "Returns a certificate that was used to decrypt or encrypt."),
    query<&ClsMime::HasSignatureSigningTime>("HasSignatureSigningTime(index)", "Whether a signer states when it signed."),
    action<&ClsMime::GetSignatureSigningTimeStr>("GetSignatureSigningTimeStr(index)", "Returns the time that a signer states, in RFC 822 form."),
});

}  // namespace vantrel
