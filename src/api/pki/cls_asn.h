// The Python type Asn: a handle on one element of an ASN.1 tree.
#pragma once

#include "asn1/asn1.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;

/// A new object has no element; appending gives it an empty SEQUENCE first. The handles on the parts of a tree share
/// the lock of the object that they came from, and stay valid when it is gone.
class ClsAsn final : public ClsBase {
public:
    ClsAsn() = default;
    ClsAsn(Asn1Ptr node, std::shared_ptr<VantrelCritSec> treeLock)
        : node_(std::move(node)), treeLock_(std::move(treeLock)) {}

    std::shared_ptr<VantrelCritSec> documentLock() const override { return treeLock_; }

    bool get_BoolValue() const { return node_ && node_->getBool(); }
    void put_BoolValue(bool value) { nodeOrNew(asn::kBoolean).setBool(value); }
    int get_IntValue() const { return node_ ? node_->asInt() : 0; }
    void put_IntValue(int value) { nodeOrNew(asn::kInteger).setInt(value); }
    std::string get_ContentStr() const;
    void put_ContentStr(std::string_view text);
    bool get_Constructed() const { return node_ && node_->tag().constructed; }
    int get_NumSubItems() const { return node_ ? static_cast<int>(node_->numAsnParts()) : 0; }
    std::string_view get_Tag() { return universalTagName(nodeOrNew(asn::kSequence).tag().number); }
    int get_TagValue() const { return node_ ? static_cast<int>(node_->tag().number) : 0; }

    bool AppendNull();
    bool AppendBool(bool value);
    bool AppendInt(int value);
    bool AppendBigInt(std::string_view encodedInt, std::string_view encoding);
    bool AppendBits(std::string_view encodedBytes, std::string_view encoding);
    bool AppendOctets(std::string_view encodedBytes, std::string_view encoding);
    bool AppendOid(std::string_view oid);
    bool AppendString(std::string_view strType, std::string_view value);
    bool AppendTime(std::string_view timeFormat, std::string_view dateTimeStr);
    bool AppendContextConstructed(int tag);
    bool AppendContextPrimitive(int tag, std::string_view encodedBytes, std::string_view encoding);
    bool AppendSequence() { return appendElement("AppendSequence", Asn1::create(asn::kSequence)); }
    bool AppendSet() { return appendElement("AppendSet", Asn1::create(asn::kSet)); }
    bool AppendSequence2() { return appendAndEnter("AppendSequence2", asn::kSequence); }
    bool AppendSet2() { return appendAndEnter("AppendSet2", asn::kSet); }
    Ref<ClsAsn> AppendSequenceR() { return appendAndReturn("AppendSequenceR", asn::kSequence); }
    Ref<ClsAsn> AppendSetR() { return appendAndReturn("AppendSetR", asn::kSet); }

    Ref<ClsAsn> GetSubItem(int index);
    Ref<ClsAsn> GetLastSubItem();
    bool DeleteSubItem(int index);
    bool GetEncodedContent(std::string_view encoding, std::string& out);
    bool SetEncodedContent(std::string_view encodedContent, std::string_view encoding);

    // A failed load leaves the object without an element.
    bool LoadBinary(ByteView derBytes);
    bool LoadBd(ClsBinData& binData);
    bool LoadEncoded(std::string_view asnContent, std::string_view encoding);
    bool LoadBinaryFile(std::string_view path);
    bool LoadAsnXml(std::string_view xmlStr);

    bool GetBinaryDer(DataBuffer& out);
    bool GetEncodedDer(std::string_view encoding, std::string& out);
    bool WriteBinaryDer(std::string_view path);
    bool WriteBd(ClsBinData& binData);
    bool AsnToXml(std::string& out);

private:
    Asn1& nodeOrNew(AsnTag tag);
    bool append(Asn1Ptr part) { return nodeOrNew(asn::kSequence).AppendPart(std::move(part)); }
    // These three are whole methods, with the frame of that name.
    bool appendElement(std::string_view method, Asn1Ptr part);
    bool appendAndEnter(std::string_view method, AsnTag tag);
    Ref<ClsAsn> appendAndReturn(std::string_view method, AsnTag tag);

    Ref<ClsAsn> handleOnPart(int index) const;
    std::optional<DataBuffer> decodeText(std::string_view text, std::string_view encoding) const;
    bool load(ByteView ber);
    std::optional<DataBuffer> encode() const;

    Asn1Ptr node_;
    const std::shared_ptr<VantrelCritSec> treeLock_ = std::make_shared<VantrelCritSec>();
};

}  // namespace vantrel
