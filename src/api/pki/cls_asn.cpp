#include "api/pki/cls_asn.h"

#include "api/text/cls_bin_data.h"
#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "asn1/oid.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"

namespace vantrel {

Asn1& ClsAsn::nodeOrNew(AsnTag tag) {
    if (!node_) node_ = Asn1::create(tag);
    return *node_;
}

Ref<ClsAsn> ClsAsn::handleOnPart(int index) const {
    Asn1Ptr part = node_ ? node_->getAsnPart(static_cast<size_t>(index)) : nullptr;
    if (!part) return nullptr;
    return makeRef<ClsAsn>(std::move(part), treeLock_);
}

std::optional<DataBuffer> ClsAsn::decodeText(std::string_view text, std::string_view encoding) const {
    DataBuffer bytes;
    bytes.setSecure();
    if (!_clsEncode(encoding).decodeToBinary(text, bytes, false, log())) return std::nullopt;
    return bytes;
}

bool ClsAsn::load(ByteView ber) {
    size_t consumed = 0;
    node_ = Asn1::DecodeToAsn(ber, consumed, log());
    log().LogDataLong("numBytesIn", ber.size());
    log().LogDataLong("numBytesConsumed", consumed);
    return node_ != nullptr;
}

std::optional<DataBuffer> ClsAsn::encode() const {
    DataBuffer der;
    der.setSecure();
    if (!node_ || !node_->EncodeToDer(der, log())) return std::nullopt;
    return der;
}

std::string ClsAsn::get_ContentStr() const {
    if (!node_) return {};
    if (node_->tag().number == asn::kOid.number) return oidToString(node_->content());
    return decodeAsnString(node_->tag(), node_->content());
}

void ClsAsn::put_ContentStr(std::string_view text) {
    Asn1& node = nodeOrNew(asn::kUtf8String);
    if (node.tag().number == asn::kOid.number) {
        (void)node.setOid(text);
    } else {
        node.setContent(encodeAsnString(node.tag(), text));
    }
}

bool ClsAsn::appendElement(std::string_view method, Asn1Ptr part) {
    MethodFrame call(*this, method);
    return call.finish(append(std::move(part)));
}

bool ClsAsn::appendAndEnter(std::string_view method, AsnTag tag) {
    const Asn1Ptr part = Asn1::create(tag);
    if (!appendElement(method, part)) return false;
    node_ = part;
    return true;
}

Ref<ClsAsn> ClsAsn::appendAndReturn(std::string_view method, AsnTag tag) {
    if (!appendElement(method, Asn1::create(tag))) return nullptr;
    return handleOnPart(get_NumSubItems() - 1);
}

bool ClsAsn::AppendNull() {
    return appendElement("AppendNull", Asn1::create(asn::kNull));
}

bool ClsAsn::AppendBool(bool value) {
    return appendElement("AppendBool", Asn1::newBoolean(value));
}

bool ClsAsn::AppendInt(int value) {
    return appendElement("AppendInt", Asn1::newInteger(value));
}

bool ClsAsn::AppendOid(std::string_view oid) {
    return appendElement("AppendOid", Asn1::newOid(oid));
}

bool ClsAsn::AppendContextConstructed(int tag) {
    return appendElement("AppendContextConstructed", Asn1::create(asn::context(static_cast<uint32_t>(tag))));
}

bool ClsAsn::AppendBigInt(std::string_view encodedInt, std::string_view encoding) {
    MethodFrame call(*this, "AppendBigInt");
    nodeOrNew(asn::kSequence);
    const std::optional<DataBuffer> magnitude = decodeText(encodedInt, encoding);
    return call.finish(magnitude && (magnitude->empty() || append(Asn1::newUnsignedInteger(*magnitude))));
}

bool ClsAsn::AppendBits(std::string_view encodedBytes, std::string_view encoding) {
    MethodFrame call(*this, "AppendBits");
    const std::optional<DataBuffer> bytes = decodeText(encodedBytes, encoding);
    return call.finish(append(bytes ? Asn1::newBitString(*bytes) : nullptr));
}

bool ClsAsn::AppendOctets(std::string_view encodedBytes, std::string_view encoding) {
    MethodFrame call(*this, "AppendOctets");
    const std::optional<DataBuffer> bytes = decodeText(encodedBytes, encoding);
    return call.finish(append(bytes ? Asn1::create(asn::kOctetString, *bytes) : nullptr));
}

bool ClsAsn::AppendContextPrimitive(int tag, std::string_view encodedBytes, std::string_view encoding) {
    MethodFrame call(*this, "AppendContextPrimitive");
    const std::optional<DataBuffer> bytes = decodeText(encodedBytes, encoding);
    return call.finish(
        append(bytes ? Asn1::create(asn::contextPrimitive(static_cast<uint32_t>(tag)), *bytes) : nullptr));
}

bool ClsAsn::AppendString(std::string_view strType, std::string_view value) {
    const std::optional<AsnTag> type = asnStringTypeByName(lowerAscii(trimmed(strType)));
    return appendElement("AppendString", type ? Asn1::create(*type, encodeAsnString(*type, value)) : nullptr);
}

bool ClsAsn::AppendTime(std::string_view timeFormat, std::string_view dateTimeStr) {
    MethodFrame call(*this, "AppendTime");
    nodeOrNew(asn::kSequence);
    timeFormat = trimmed(timeFormat);
    dateTimeStr = trimmed(dateTimeStr);
    call.log().LogData("type", timeFormat);
    call.log().LogData("value", dateTimeStr);
    if (equalsIgnoreCase(timeFormat, "generalized")) return call.fail("GeneralizedTime not yet supported.");
    // "now" is one of the texts that are too short to be a time.
    return call.finish(append(Asn1::create(asn::kUtcTime, asBytes(utcTimeOrNow(dateTimeStr)))));
}

Ref<ClsAsn> ClsAsn::GetSubItem(int index) {
    MethodFrame call(*this, "GetSubItem");
    return call.finish(handleOnPart(index));
}

Ref<ClsAsn> ClsAsn::GetLastSubItem() {
    MethodFrame call(*this, "GetLastSubItem");
    return call.finish(handleOnPart(get_NumSubItems() - 1));
}

bool ClsAsn::DeleteSubItem(int index) {
    MethodFrame call(*this, "DeleteSubItem");
    return call.finish(node_ && node_->removeAsnPart(static_cast<size_t>(index)));
}

bool ClsAsn::GetEncodedContent(std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "GetEncodedContent");
    if (!node_) return call.finish(false);
    ByteView content = node_->content();
    if (node_->tag().sameType(asn::kBitString) && !content.empty()) content = content.subspan(1);
    return call.finish(_clsEncode(encoding).encodeBinary(content, out, false, call.log()));
}

bool ClsAsn::SetEncodedContent(std::string_view encodedContent, std::string_view encoding) {
    MethodFrame call(*this, "SetEncodedContent");
    const std::optional<DataBuffer> bytes = decodeText(encodedContent, encoding);
    if (!bytes) return call.finish(false);
    Asn1& node = nodeOrNew(asn::kOctetString);
    if (node.tag().sameType(asn::kBitString)) {
        node.setContent(Asn1::newBitString(*bytes)->content());
    } else {
        node.setContent(*bytes);
    }
    return call.finish(true);
}

bool ClsAsn::LoadBinary(ByteView derBytes) {
    MethodFrame call(*this, "LoadBinary");
    return call.finish(load(derBytes));
}

bool ClsAsn::LoadBd(ClsBinData& binData) {
    MethodFrame call(*this, "LoadBd");
    return call.finish(load(binData.data));
}

bool ClsAsn::LoadEncoded(std::string_view asnContent, std::string_view encoding) {
    MethodFrame call(*this, "LoadEncoded");
    node_.reset();
    call.log().LogData("encoding", encoding);
    const std::optional<DataBuffer> bytes = decodeText(asnContent, encoding);
    return call.finish(bytes && load(*bytes));
}

bool ClsAsn::LoadBinaryFile(std::string_view path) {
    MethodFrame call(*this, "LoadBinaryFile");
    node_.reset();
    call.log().LogData("path", path);
    DataBuffer bytes;
    bytes.setSecure();
    if (!loadFileUtf8(path, bytes, call.log())) return call.fail("Failed to load ASN.1 from file");
    return call.finish(load(bytes));
}

bool ClsAsn::LoadAsnXml(std::string_view xmlStr) {
    MethodFrame call(*this, "LoadAsnXml");
    node_ = asnFromXmlText(xmlStr, call.log());
    return call.finish(node_ != nullptr);
}

bool ClsAsn::GetBinaryDer(DataBuffer& out) {
    MethodFrame call(*this, "GetBinaryDer");
    std::optional<DataBuffer> der = encode();
    if (der) out = std::move(*der);
    return call.finish(der.has_value());
}

bool ClsAsn::GetEncodedDer(std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "GetEncodedDer");
    const std::optional<DataBuffer> der = encode();
    return call.finish(der && _clsEncode(encoding).encodeBinary(*der, out, false, call.log()));
}

bool ClsAsn::WriteBinaryDer(std::string_view path) {
    MethodFrame call(*this, "WriteBinaryDer");
    call.log().LogData("path", path);
    const std::optional<DataBuffer> der = encode();
    return call.finish(der && writeFileUtf8(path, *der, call.log()));
}

bool ClsAsn::WriteBd(ClsBinData& binData) {
    MethodFrame call(*this, "WriteBd");
    const std::optional<DataBuffer> der = encode();
    if (der) binData.data.append(*der);
    return call.finish(der.has_value());
}

bool ClsAsn::AsnToXml(std::string& out) {
    MethodFrame call(*this, "AsnToXml");
    const std::optional<DataBuffer> der = encode();
    return call.finish(der &&
                       der_to_xml(*der, {.failOnBadHeader = true, .firstConstructedOnly = true}, out, call.log()));
}

}  // namespace vantrel
