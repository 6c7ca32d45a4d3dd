// Xml: content that is binary, compressed or encrypted. All of it is stored as lines of base64.
#include <tuple>

#include "api/xml/cls_xml.h"
#include "compress/deflate/vantrel_deflate.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "crypto/cipher/password_aes.h"
#include "text/encoding/base64_forms.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

constexpr int kKeyBits = 128;

/// What is done to bytes on their way into a node.
struct Packing {
    bool zip = false;
    bool encrypt = false;
    std::string_view password;

    DataBuffer key() const { return keyFromPasswordBytes(asBytes(password)); }
};

/// Leaves the node as it was on failure.
bool setBinaryContent(TreeNode& node, ByteView data, const Packing& packing, LogBase& log) {
    DataBuffer deflated;
    if (packing.zip) {
        if (!VantrelDeflate::deflateDb(DeflateFormat::Raw, data, deflated, kDefaultDeflateLevel, log)) return false;
        data = deflated;
    }
    DataBuffer encrypted;
    if (packing.encrypt) {
        if (!passwordAesEncrypt(kKeyBits, packing.key(), data, encrypted, log)) return false;
        data = encrypted;
    }
    std::string lines;
    encodeBase64Lines(data, lines);
    node.setRawContent(std::move(lines));
    return true;
}

/// A step that fails passes on whatever it produced, so a wrong password goes unnoticed.
DataBuffer getBinaryContent(const TreeNode& node, const Packing& packing, LogBase& log) {
    DataBuffer data = decodeBase64(node.getRawContent());
    if (packing.encrypt) {
        const DataBuffer encrypted = std::exchange(data, {});
        std::ignore = passwordAesDecrypt(kKeyBits, packing.key(), encrypted, data, log);
    }
    if (packing.zip && !data.empty()) {
        const DataBuffer deflated = std::exchange(data, {});
        std::ignore = VantrelDeflate::inflateDb(DeflateFormat::Raw, deflated, data, log);
    }
    return data;
}

bool inflateContent(const TreeNode& node, DataBuffer& out, LogBase& log) {
    if (!node.contentIsBase64()) return log.fail("Failed to decode base64 data");
    return VantrelDeflate::inflateDb(DeflateFormat::Raw, decodeBase64(node.getRawContent()), out, log);
}

/// Decryption passes over padding that is not valid, so the result counts only if it encrypts to the same bytes.
bool decryptChecked(ByteView encrypted, std::string_view password, DataBuffer& plain, LogBase& log) {
    const DataBuffer key = keyFromPasswordBytes(asBytes(password));
    DataBuffer again;
    return passwordAesDecrypt(kKeyBits, key, encrypted, plain, log) &&
           passwordAesEncrypt(kKeyBits, key, plain, again, log) && equalBytes(again, encrypted);
}

}  // namespace

bool ClsXml::SetBinaryContent(ByteView data, bool zipFlag, bool encryptFlag, Text password) {
    Call call(*this, "SetBinaryContent");
    return setBinaryContent(node(), data, {zipFlag, encryptFlag, password}, call.log());
}

bool ClsXml::SetBinaryContentFromFile(Text path, bool zipFlag, bool encryptFlag, Text password) {
    Call call(*this, "SetBinaryContentFromFile");
    call.log().LogData("path", path);
    call.log().LogDataLong("zipFlag", int{zipFlag});
    call.log().LogDataLong("encryptFlag", int{encryptFlag});
    DataBuffer data;
    if (!loadFileUtf8(path, data, call.log())) return call.finish(false);
    call.log().LogDataLong("numBytes", data.size());
    return call.finish(setBinaryContent(node(), data, {zipFlag, encryptFlag, password}, call.log()));
}

DataBuffer ClsXml::GetBinaryContent(bool unzipFlag, bool decryptFlag, Text password) {
    Call call(*this, "GetBinaryContent");
    return getBinaryContent(node(), {unzipFlag, decryptFlag, password}, call.log());
}

bool ClsXml::SaveBinaryContent(Text path, bool unzipFlag, bool decryptFlag, Text password) {
    Call call(*this, "SaveBinaryContent");
    return writeFileUtf8(path, getBinaryContent(node(), {unzipFlag, decryptFlag, password}, call.log()), call.log());
}

bool ClsXml::EncryptContent(Text password) {
    Call call(*this, "EncryptContent");
    if (!node().hasContent()) return true;
    return setBinaryContent(node(), asBytes(get_Content()), {.encrypt = true, .password = password}, call.log());
}

bool ClsXml::DecryptContent(Text password) {
    Call call(*this, "DecryptContent");
    if (!node().hasContent()) return true;
    if (!node().contentIsBase64()) return call.log().fail("Failed to decrypt data, Base64 data is invalid");
    DataBuffer plain;
    if (!decryptChecked(decodeBase64(node().getRawContent()), password, plain, call.log())) {
        return call.log().fail("Failed to decrypt data, the password is wrong or the data is damaged");
    }
    put_Content(plain.text());
    return true;
}

bool ClsXml::ZipTree() {
    Call call(*this, "ZipTree");
    const std::string text = getXmlUtf8(node(), {.compact = true, .omitDecl = !EmitXmlDecl});
    if (!setBinaryContent(node(), asBytes(text), {.zip = true}, call.log())) return false;
    node().removeAllChildren();
    node().setCdata(true);
    return true;
}

bool ClsXml::UnzipTree() {
    Call call(*this, "UnzipTree");
    if (!node().hasContent()) return true;
    DataBuffer text;
    if (!inflateContent(node(), text, call.log())) return false;
    const XmlHandle unzipped = parseXmlSb(text.text());
    if (!unzipped) return call.log().fail("Failed to parse unzipped XML");
    node().copyContentFrom(*unzipped);
    // Taking a last child costs nothing, while taking a first one shifts all the others.
    unzipped->reorderChildren({unzipped->children().rbegin(), unzipped->children().rend()});
    while (TreeNode* child = unzipped->getLastChild()) node().appendTree(*child);
    return true;
}

bool ClsXml::ZipContent() {
    Call call(*this, "ZipContent");
    if (!node().hasContent()) return true;
    if (!setBinaryContent(node(), asBytes(get_Content()), {.zip = true}, call.log())) return false;
    node().setCdata(true);
    return true;
}

bool ClsXml::UnzipContent() {
    Call call(*this, "UnzipContent");
    if (!node().hasContent()) return true;
    DataBuffer text;
    if (!inflateContent(node(), text, call.log())) return false;
    put_Content(text.text());
    return true;
}

}  // namespace vantrel
