#include "api/http/cls_http_request.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType httpRequestType = type<ClsHttpRequest>("HttpRequest", "The description of a request, for Http to send.", {logMembers()}, {
    property<&ClsHttpRequest::get_HttpVerb, &ClsHttpRequest::put_HttpVerb>("HttpVerb", "The method; GET when it is blank."),
    property<&ClsHttpRequest::get_Path, &ClsHttpRequest::put_Path>("Path", "The path, which always begins with a slash and may hold a query."),
    field<&ClsHttpRequest::request, &_vnHttpRequest::httpVersion>("HttpVersion", "The version in the start line."),
    query<&ClsHttpRequest::SetFromUrl>("SetFromUrl(url)", "Takes the path and the parameters from a URL. A form that is filled in stays, and the query goes into the path."),
    query<&ClsHttpRequest::UseGet>("UseGet()", "Makes the request a GET."),
    query<&ClsHttpRequest::UseHead>("UseHead()", "Makes the request a HEAD."),
    query<&ClsHttpRequest::UsePost>("UsePost()", "Makes the request a POST of a URL-encoded form."),
    query<&ClsHttpRequest::UsePut>("UsePut()", "Makes the request a PUT."),
    query<&ClsHttpRequest::UseUpload>("UseUpload()", "Makes the request a POST of multipart/form-data."),
    query<&ClsHttpRequest::UseUpload>("UsePostMultipartForm()", "The same as UseUpload."),
    query<&ClsHttpRequest::UseUploadPut>("UseUploadPut()", "Makes the request a PUT of multipart/form-data."),
    query<&ClsHttpRequest::UseXmlHttp>("UseXmlHttp(xmlBody)", "Makes the request a POST of this text, as text/xml in UTF-8."),

    property<&ClsHttpRequest::get_ContentType, &ClsHttpRequest::put_ContentType>("ContentType", "The type of the body. It reads back without its parameters."),
    field<&ClsHttpRequest::request, &_vnHttpRequest::charset>("Charset", "The charset in which parameters are sent."),
    field<&ClsHttpRequest::request, &_vnHttpRequest::sendCharset>("SendCharset", "Whether a Content-Type that is not multipart names Charset."),
    field<&ClsHttpRequest::request, &_vnHttpRequest::boundary>("Boundary", "The multipart boundary; empty for a new one each time."),
    property<&ClsHttpRequest::get_EntireHeader, &ClsHttpRequest::put_EntireHeader>("EntireHeader", "All header fields as text."),
    property<&ClsHttpRequest::get_NumHeaderFields>("NumHeaderFields", "The number of header fields, without Host and Content-Type."),
    query<&ClsHttpRequest::AddHeader>("AddHeader(name, value)", "Sets a header field. Content-Length is always computed."),
    action<&ClsHttpRequest::RemoveHeader>("RemoveHeader(name)", "Removes the fields of that name, but not Host or Content-Type."),
    action<&ClsHttpRequest::GetHeaderField>("GetHeaderField(name)", "The value of a header field; fails for an empty one."),
    action<&ClsHttpRequest::GetHeaderName>("GetHeaderName(index)", "The name of a header field."),
    action<&ClsHttpRequest::GetHeaderValue>("GetHeaderValue(index)", "The value of a header field."),

    property<&ClsHttpRequest::get_NumParams>("NumParams", "The number of parameters and upload parts, which share their indexes."),
    query<&ClsHttpRequest::AddParam>("AddParam(name, value)", "Adds a parameter, even beside others of that name."),
    query<&ClsHttpRequest::RemoveParam>("RemoveParam(name)", "Removes the first parameter or part of exactly that name."),
    query<&ClsHttpRequest::RemoveAllParams>("RemoveAllParams()", "Removes all parameters and parts."),
    action<&ClsHttpRequest::GetParam>("GetParam(name)", "The value of the first parameter or part of that name, in any case."),
    action<&ClsHttpRequest::GetParamName>("GetParamName(index)", "The name of a parameter or part."),
    action<&ClsHttpRequest::GetParamValue>("GetParamValue(index)", "The value of a parameter or part."),
    action<&ClsHttpRequest::GetUrlEncodedParams>("GetUrlEncodedParams()", "The parameters as a URL-encoded form."),
    action<&ClsHttpRequest::AddMwsSignature>("AddMwsSignature(domain, mwsSecretKey)", "Adds the Timestamp and Signature parameters of Amazon MWS."),

    action<&ClsHttpRequest::AddFileForUpload>("AddFileForUpload(name, filePath)", "Adds a part whose file is read when the request is sent."),
    action<&ClsHttpRequest::AddFileForUpload2>("AddFileForUpload2(name, filePath, contentType)", "As AddFileForUpload, with a content type."),
    action<&ClsHttpRequest::AddStringForUpload>("AddStringForUpload(name, filename, strData, charset)", "Adds a text as a file part."),
    action<&ClsHttpRequest::AddStringForUpload2>("AddStringForUpload2(name, filename, strData, charset, contentType)", "As AddStringForUpload, with a content type."),
    action<&ClsHttpRequest::AddBytesForUpload>("AddBytesForUpload(name, remoteFileName, byteData)", "Adds bytes as a file part."),
    action<&ClsHttpRequest::AddBytesForUpload2>("AddBytesForUpload2(name, remoteFileName, byteData, contentType)", "As AddBytesForUpload, with a content type."),
    action<&ClsHttpRequest::AddBdForUpload>("AddBdForUpload(name, remoteFileName, byteData, contentType)", "As AddBytesForUpload2, for a BinData."),
    action<&ClsHttpRequest::AddSubHeader>("AddSubHeader(index, name, value)", "Sets a field in the header of a part."),

    action<&ClsHttpRequest::LoadBodyFromBytes>("LoadBodyFromBytes(byteData)", "Makes bytes the body."),
    action<&ClsHttpRequest::LoadBodyFromBd>("LoadBodyFromBd(binData)", "Makes the bytes of a BinData the body."),
    action<&ClsHttpRequest::LoadBodyFromFile>("LoadBodyFromFile(filePath)", "Reads the body from a file now."),
    action<&ClsHttpRequest::LoadBodyFromString>("LoadBodyFromString(bodyStr, charset)", "Makes a text in the charset the body."),
    action<&ClsHttpRequest::LoadBodyFromSb>("LoadBodyFromSb(sb, charset)", "As LoadBodyFromString, for a StringBuilder."),
    action<&ClsHttpRequest::StreamBodyFromFile>("StreamBodyFromFile(filePath)", "Has the body read from a file while it is sent, unless one is loaded."),
    action<&ClsHttpRequest::StreamChunkFromFile>("StreamChunkFromFile(filePath, offset, numBytes)", "As StreamBodyFromFile, for under 4 GB of the file. The numbers are decimal texts."),

    action<&ClsHttpRequest::GenerateRequestText>("GenerateRequestText()", "The request as it would be sent, with spaces for zero bytes."),
    action<&ClsHttpRequest::GenerateRequestFile>("GenerateRequestFile(path)", "Writes the request to a file as it would be sent."),
});

}  // namespace vantrel
