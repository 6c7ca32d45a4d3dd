#include "api/pki/cls_asn.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType asnType = type<ClsAsn>("Asn", "An element of an ASN.1 structure, to be read, built or edited.", {logMembers()}, {
    property<&ClsAsn::get_Tag>("Tag", "The name of the universal type with the element's tag number, such as sequence."),
    property<&ClsAsn::get_TagValue>("TagValue", "The tag number."),
    property<&ClsAsn::get_Constructed>("Constructed", "Whether the element holds other elements."),
    property<&ClsAsn::get_NumSubItems>("NumSubItems", "The number of elements in this one."),
    property<&ClsAsn::get_BoolValue, &ClsAsn::put_BoolValue>("BoolValue", "The content as a boolean. Setting it makes the element a BOOLEAN."),
    property<&ClsAsn::get_IntValue, &ClsAsn::put_IntValue>("IntValue", "The content as a 32-bit integer. Setting it makes the element an INTEGER."),
    property<&ClsAsn::get_ContentStr, &ClsAsn::put_ContentStr>("ContentStr", "The text of a string, or the dotted form of an object identifier."),

    action<&ClsAsn::LoadBinary>("LoadBinary(derBytes)", "Loads the first element of DER or BER bytes."),
    action<&ClsAsn::LoadBd>("LoadBd(binData)", "Loads DER or BER from a BinData."),
    action<&ClsAsn::LoadEncoded>("LoadEncoded(asnContent, encoding)", "Loads DER or BER from encoded text."),
    action<&ClsAsn::LoadBinaryFile>("LoadBinaryFile(path)", "Loads a DER or BER file."),
    action<&ClsAsn::LoadAsnXml>("LoadAsnXml(xmlStr)", "Loads the XML form that AsnToXml writes."),
    action<&ClsAsn::GetBinaryDer>("GetBinaryDer()", "The element as DER."),
    action<&ClsAsn::GetEncodedDer>("GetEncodedDer(encoding)", "The element as DER in encoded text."),
    action<&ClsAsn::WriteBinaryDer>("WriteBinaryDer(path)", "Writes the DER to a file."),
    action<&ClsAsn::WriteBd>("WriteBd(binData)", "Appends the DER to a BinData."),
    action<&ClsAsn::AsnToXml>("AsnToXml()", "The element as XML."),

    action<&ClsAsn::GetSubItem>("GetSubItem(index)", "An element inside this one."),
    action<&ClsAsn::GetLastSubItem>("GetLastSubItem()", "The last element inside this one."),
    action<&ClsAsn::DeleteSubItem>("DeleteSubItem(index)", "Removes an element from this one."),
    action<&ClsAsn::GetEncodedContent>("GetEncodedContent(encoding)", "The content bytes as encoded text."),
    action<&ClsAsn::SetEncodedContent>("SetEncodedContent(encodedContent, encoding)", "Replaces the content bytes."),

    action<&ClsAsn::AppendNull>("AppendNull()", "Appends a NULL."),
    action<&ClsAsn::AppendBool>("AppendBool(value)", "Appends a BOOLEAN."),
    action<&ClsAsn::AppendInt>("AppendInt(value)", "Appends an INTEGER."),
    action<&ClsAsn::AppendBigInt>("AppendBigInt(encodedInt, encoding)", "Appends an INTEGER given as unsigned big-endian bytes."),
    action<&ClsAsn::AppendBits>("AppendBits(encodedBytes, encoding)", "Appends a BIT STRING of whole bytes."),
    action<&ClsAsn::AppendOctets>("AppendOctets(encodedBytes, encoding)", "Appends an OCTET STRING."),
    action<&ClsAsn::AppendOid>("AppendOid(oid)", "Appends an OBJECT IDENTIFIER given in dotted form."),
    action<&ClsAsn::AppendString>("AppendString(strType, value)", "Appends a string of type utf8, ia5, printable, visible, numeric, t61, bmp or universal."),
    action<&ClsAsn::AppendTime>("AppendTime(timeFormat, dateTimeStr)", "Appends a UTCTime given as YYMMDDhhmmssZ, or as now."),
    action<&ClsAsn::AppendContextConstructed>("AppendContextConstructed(tag)", "Appends an empty constructed context-specific element."),
    action<&ClsAsn::AppendContextPrimitive>("AppendContextPrimitive(tag, encodedBytes, encoding)", "Appends a primitive context-specific element."),
    action<&ClsAsn::AppendSequence>("AppendSequence()", "Appends an empty SEQUENCE."),
    action<&ClsAsn::AppendSequence2>("AppendSequence2()", "Appends an empty SEQUENCE and moves this object to it."),
    action<&ClsAsn::AppendSequenceR>("AppendSequenceR()", "Appends an empty SEQUENCE and returns it."),
    action<&ClsAsn::AppendSet>("AppendSet()", "Appends an empty SET."),
    action<&ClsAsn::AppendSet2>("AppendSet2()", "Appends an empty SET and moves this object to it."),
    action<&ClsAsn::AppendSetR>("AppendSetR()", "Appends an empty SET and returns it."),
});

}  // namespace vantrel
