#include "api/text/cls_string_array.h"
#include "api/xml/cls_xml.h"
#include "api/xml/cls_xmp.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType xmpType = type<ClsXmp>("Xmp", "Reads and writes the XMP metadata of JPEG and TIFF images.", {logMembers(), optionMembers()}, {
    query<&ClsXmp::LoadAppFile>("LoadAppFile(path)", "Loads an image file and finds its packets."),
    query<&ClsXmp::LoadFromBuffer>("LoadFromBuffer(fileData, ext)", "Loads an image of the type jpg, jpeg, tif or tiff."),
    query<&ClsXmp::SaveAppFile>("SaveAppFile(path)", "Saves the image with its packets as they are now."),
    action<&ClsXmp::SaveToBuffer>("SaveToBuffer()", "The image given to LoadFromBuffer, with its packets as they are now."),
    action<&ClsXmp::GetEmbedded>("GetEmbedded(index)", "The document of a packet. Changes to it are saved with the image."),
    action<&ClsXmp::NewXmp>("NewXmp()", "A new, empty XMP document."),
    query<&ClsXmp::Append>("Append(doc)", "Adds a document to the image as a new packet."),
    action<&ClsXmp::RemoveEmbedded>("RemoveEmbedded(index)", "Leaves a packet out of the saved image."),
    action<&ClsXmp::RemoveAllEmbedded>("RemoveAllEmbedded()", "Leaves all packets out of the saved image."),

    query<&ClsXmp::AddNsMapping>("AddNsMapping(ns, uri)", "Gives the URI of a prefix that is not a well-known one."),
    query<&ClsXmp::RemoveNsMapping>("RemoveNsMapping(ns)", "Forgets the URI of a prefix."),

    action<&ClsXmp::GetSimpleStr>("GetSimpleStr(doc, propName)", "The value of a property."),
    query<&ClsXmp::GetSimpleInt>("GetSimpleInt(doc, propName)", "The number in a property; -1 if it is missing."),
    action<&ClsXmp::GetProperty>("GetProperty(doc, propName)", "The element of a property."),
    query<&ClsXmp::AddSimpleStr>("AddSimpleStr(doc, propName, propVal)", "Sets a property, or adds an item if it is an array."),
    query<&ClsXmp::AddSimpleInt>("AddSimpleInt(doc, propName, propVal)", "Like AddSimpleStr, with a number."),
    query<&ClsXmp::RemoveSimple>("RemoveSimple(doc, propName)", "Removes a property."),
    action<&ClsXmp::GetStructValue>("GetStructValue(doc, structName, propName)", "The value of a field of a structure."),
    action<&ClsXmp::GetStructPropNames>("GetStructPropNames(doc, structName)", "The names of the fields of a structure."),
    query<&ClsXmp::AddStructProp>("AddStructProp(doc, structName, propName, propVal)", "Sets a field of a structure, which is created if missing."),
    query<&ClsXmp::RemoveStructProp>("RemoveStructProp(doc, structName, propName)", "Removes a field of a structure."),
    query<&ClsXmp::RemoveStruct>("RemoveStruct(doc, structName)", "Removes a structure."),
    action<&ClsXmp::GetArray>("GetArray(doc, propName)", "The items of an array."),
    query<&ClsXmp::AddArray>("AddArray(doc, arrayType, propName, values)", "Sets an array of the type bag, seq or alt."),
    query<&ClsXmp::RemoveArray>("RemoveArray(doc, propName)", "Removes an array."),

    property<&ClsXmp::get_NumEmbedded>("NumEmbedded", "The number of packets, removed ones included."),
    field<&ClsXmp::StructInnerDescrip>("StructInnerDescrip", "Whether a new structure has an inner rdf:Description instead of rdf:parseType."),
});

}  // namespace vantrel
