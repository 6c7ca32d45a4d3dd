#include "api/xml/cls_xmp.h"

#include "api/text/cls_string_array.h"
#include "api/xml/cls_xml.h"
#include "core/string_number.h"

namespace vantrel {
namespace {

Ref<ClsStringArray> toStringArray(const std::optional<std::vector<std::string>>& strings) {
    if (!strings) return nullptr;
    Ref<ClsStringArray> array = makeRef<ClsStringArray>();
    for (const std::string& text : *strings) array->appendUtf8(text);
    return array;
}

bool deliver(std::optional<std::string> value, std::string& out) {
    out = value.value_or("");
    return value.has_value();
}

}  // namespace

bool ClsXmp::LoadAppFile(Text path) {
    MethodFrame call(*this, "LoadAppFile");
    call.log().LogData("path", path);
    return call.finish(container_.xmpLoadFile(path, call.log()));
}

bool ClsXmp::LoadFromBuffer(ByteView fileData, Text extension) {
    MethodFrame call(*this, "LoadFromBuffer");
    return call.finish(container_.loadFromBuffer(fileData, extension, call.log()));
}

bool ClsXmp::SaveAppFile(Text path) {
    MethodFrame call(*this, "SaveAppFile");
    call.log().LogData("path", path);
    return call.finish(container_.xmpWriteFileAndClose(path, call.log()));
}

bool ClsXmp::SaveToBuffer(DataBuffer& out) {
    MethodFrame call(*this, "SaveToBuffer");
    return call.finish(container_.writeToBuffer(out, call.log()));
}

Ref<ClsXml> ClsXmp::GetEmbedded(int index) {
    MethodFrame call(*this, "GetEmbedded");
    call.log().LogDataLong("index", index);
    XmlHandle document = container_.getXmlAt(index, call.log());
    return call.finish(document ? makeRef<ClsXml>(std::move(document)) : nullptr);
}

bool ClsXmp::Append(ClsXml& document) {
    MethodFrame call(*this, "Append");
    if (call.log().verbose()) call.log().LogData("xmpXml", getXmlUtf8(document.node()));
    container_.appendXmpItem(XmlHandle(document.node().getRoot()));
    return call.finish(true);
}

bool ClsXmp::RemoveEmbedded(int index) {
    MethodFrame call(*this, "RemoveEmbedded");
    container_.markRemoved(index, call.log());
    return true;
}

bool ClsXmp::RemoveAllEmbedded() {
    MethodFrame call(*this, "RemoveAllEmbedded");
    container_.markAllRemoved();
    return true;
}

Ref<ClsXml> ClsXmp::NewXmp() {
    MethodFrame call(*this, "NewXmp");
    return makeRef<ClsXml>(newXmpDocument());
}

void ClsXmp::AddNsMapping(Text prefix, Text uri) {
    MethodFrame call(*this, "AddNsMapping");
    call.log().LogData("ns", prefix);
    call.log().LogData("uri", uri);
    namespaces_.add(prefix, uri);
}

void ClsXmp::RemoveNsMapping(Text prefix) {
    MethodFrame call(*this, "RemoveNsMapping");
    call.log().LogData("ns", prefix);
    call.log().LogDataLong("idx", namespaces_.remove(prefix));
}

XmpProperties ClsXmp::propertiesOf(ClsXml& document) const {
    return {document.node(), namespaces_, log()};
}

bool ClsXmp::GetSimpleStr(ClsXml& document, Text propName, std::string& out) {
    MethodFrame call(*this, "GetSimpleStr");
    call.log().LogData("propName", propName);
    return call.finish(deliver(propertiesOf(document).getSimple(propName), out));
}

int ClsXmp::GetSimpleInt(ClsXml& document, Text propName) {
    MethodFrame call(*this, "GetSimpleInt");
    call.log().LogData("propName", propName);
    const std::optional<std::string> value = propertiesOf(document).getSimple(propName);
    return call.finish(value.has_value()) ? intValue(*value) : -1;
}

Ref<ClsXml> ClsXmp::GetProperty(ClsXml& document, Text propName) {
    MethodFrame call(*this, "GetProperty");
    call.log().LogData("propName", propName);
    return call.finish(document.wrapNode(propertiesOf(document).getProperty(propName)));
}

bool ClsXmp::setSimple(ClsXml& document, Text propName, Text propVal) {
    log().LogData("propName", propName);
    log().LogData("propVal", propVal);
    return propertiesOf(document).setSimple(propName, propVal);
}

bool ClsXmp::AddSimpleStr(ClsXml& document, Text propName, Text propVal) {
    MethodFrame call(*this, "AddSimpleStr");
    return call.finish(setSimple(document, propName, propVal));
}

bool ClsXmp::AddSimpleInt(ClsXml& document, Text propName, int propVal) {
    MethodFrame call(*this, "AddSimpleInt");
    return call.finish(setSimple(document, propName, std::to_string(propVal)));
}

bool ClsXmp::RemoveSimple(ClsXml& document, Text propName) {
    MethodFrame call(*this, "RemoveSimple");
    return propertiesOf(document).remove(propName);
}

bool ClsXmp::RemoveStruct(ClsXml& document, Text structName) {
    MethodFrame call(*this, "RemoveStruct");
    return propertiesOf(document).remove(structName);
}

bool ClsXmp::RemoveArray(ClsXml& document, Text propName) {
    MethodFrame call(*this, "RemoveArray");
    return propertiesOf(document).remove(propName);
}

bool ClsXmp::AddStructProp(ClsXml& document, Text structName, Text propName, Text propVal) {
    MethodFrame call(*this, "AddStructProp");
    call.log().LogData("structName", structName);
    call.log().LogData("propName", propName);
    call.log().LogData("propVal", propVal);
    return call.finish(propertiesOf(document).setField(structName, propName, propVal, StructInnerDescrip));
}

bool ClsXmp::GetStructValue(ClsXml& document, Text structName, Text propName, std::string& out) {
    MethodFrame call(*this, "GetStructValue");
    call.log().LogData("structName", structName);
    call.log().LogData("propName", propName);
    return call.finish(deliver(propertiesOf(document).getField(structName, propName), out));
}

Ref<ClsStringArray> ClsXmp::GetStructPropNames(ClsXml& document, Text structName) {
    MethodFrame call(*this, "GetStructPropNames");
    call.log().LogData("structName", structName);
    return call.finish(toStringArray(propertiesOf(document).getFieldNames(structName)));
}

bool ClsXmp::RemoveStructProp(ClsXml& document, Text structName, Text propName) {
    MethodFrame call(*this, "RemoveStructProp");
    call.log().LogData("structName", structName);
    call.log().LogData("propName", propName);
    return call.finish(propertiesOf(document).removeField(structName, propName));
}

bool ClsXmp::AddArray(ClsXml& document, Text arrayType, Text propName, ClsStringArray& values) {
    MethodFrame call(*this, "AddArray");
    call.log().LogData("arrayType", arrayType);
    call.log().LogData("propName", propName);
    const std::vector<std::string> items(values.strings().begin(), values.strings().end());
    return call.finish(propertiesOf(document).setArray(arrayType, propName, items));
}

Ref<ClsStringArray> ClsXmp::GetArray(ClsXml& document, Text propName) {
    MethodFrame call(*this, "GetArray");
    call.log().LogData("propName", propName);
    return call.finish(toStringArray(propertiesOf(document).getArray(propName)));
}

}  // namespace vantrel
