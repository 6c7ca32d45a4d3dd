// Xmp: the XMP packets of a JPEG or TIFF image, and the properties inside such a packet.
#pragma once

#include "frame/cls_base.h"
#include "xml/xmp/xmp_container.h"
#include "xml/xmp/xmp_properties.h"

namespace vantrel {

class ClsStringArray;
class ClsXml;

class ClsXmp final : public ClsBase {
public:
    using Text = std::string_view;

    bool StructInnerDescrip = true;

    // The image and its packets
    int get_NumEmbedded() const { return static_cast<int>(container_.getNumXmp()); }
    bool LoadAppFile(Text path);
    bool LoadFromBuffer(ByteView fileData, Text extension);
    bool SaveAppFile(Text path);
    bool SaveToBuffer(DataBuffer& out);
    Ref<ClsXml> GetEmbedded(int index);
    bool Append(ClsXml& document);
    bool RemoveEmbedded(int index);
    bool RemoveAllEmbedded();
    Ref<ClsXml> NewXmp();

    void AddNsMapping(Text prefix, Text uri);
    void RemoveNsMapping(Text prefix);

    // The properties of any document, whether or not it belongs to the image
    bool GetSimpleStr(ClsXml& document, Text propName, std::string& out);
    int GetSimpleInt(ClsXml& document, Text propName);
    Ref<ClsXml> GetProperty(ClsXml& document, Text propName);
    bool AddSimpleStr(ClsXml& document, Text propName, Text propVal);
    bool AddSimpleInt(ClsXml& document, Text propName, int propVal);
    bool RemoveSimple(ClsXml& document, Text propName);
    bool RemoveStruct(ClsXml& document, Text structName);
    bool RemoveArray(ClsXml& document, Text propName);
    bool AddStructProp(ClsXml& document, Text structName, Text propName, Text propVal);
    bool GetStructValue(ClsXml& document, Text structName, Text propName, std::string& out);
    Ref<ClsStringArray> GetStructPropNames(ClsXml& document, Text structName);
    bool RemoveStructProp(ClsXml& document, Text structName, Text propName);
    bool AddArray(ClsXml& document, Text arrayType, Text propName, ClsStringArray& values);
    Ref<ClsStringArray> GetArray(ClsXml& document, Text propName);

private:
    XmpProperties propertiesOf(ClsXml& document) const;
    bool setSimple(ClsXml& document, Text propName, Text propVal);

    XmpNamespaces namespaces_;
    XmpContainer container_;
};

}  // namespace vantrel
