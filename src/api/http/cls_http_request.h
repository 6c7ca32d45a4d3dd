// HttpRequest: the description of a request, for Http to send. It opens no connection itself.
#pragma once

#include "frame/cls_base.h"
#include "net/http/request.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;

/// Parameters and upload parts stand in one list, and share its indexes.
class ClsHttpRequest final : public ClsBase {
public:
    using Text = std::string_view;

    // Open to outside code, so it can also change without a MethodFrame or a log entry. The
    // methods keep no copy of its parts and see such changes at once.
    _vnHttpRequest request;
    /// What SetFromUrl was last given, without its password. Only logs show it.
    const std::string& sourceUrl() const { return sourceUrl_; }

    // The start line
    Text get_HttpVerb() const { return request.getRequestVerb(); }
    // Goes through setRequestVerb, while the Use methods assign their fixed verbs directly.
    void put_HttpVerb(Text verb) { request.setRequestVerb(verb); }
    // A view into the request, good only until the path changes.
    Text get_Path() const { return request.path; }
    void put_Path(Text path);
    void SetFromUrl(Text url);
    void UseGet() { useWithoutBody("GET"); }
    void UseHead() { useWithoutBody("HEAD"); }
    void UsePost();
    // Changes the verb alone: content type, items and body stay as they were. UseUploadPut is the
    // one that also selects a multipart body.
    void UsePut() { request.verb = "PUT"; }
    void UseUpload();
    void UseUploadPut();
    void UseXmlHttp(Text xml);

    // Header fields
    Text get_ContentType() const;
    void put_ContentType(Text type);
    std::string get_EntireHeader();
    void put_EntireHeader(Text text);
    // Valid indexes for GetHeaderName and GetHeaderValue run from 0 to one less than this.
    int get_NumHeaderFields() const { return static_cast<int>(request.header.getNumFields()); }
    void AddHeader(Text name, Text value);
    bool RemoveHeader(Text name);
    bool GetHeaderField(Text name, std::string& value);
    bool GetHeaderName(int index, std::string& name) const;
    bool GetHeaderValue(int index, std::string& value) const;
    bool AddSubHeader(int index, Text name, Text value);

    // Parameters
    int get_NumParams() const { return static_cast<int>(request.data.items.size()); }
    void AddParam(Text name, Text value);
    // Opens no frame and so leaves no trace in the log, unlike RemoveAllParams.
    void RemoveParam(Text name) { request.removeParam(name); }
    void RemoveAllParams();
    bool GetParam(Text name, std::string& value);
    bool GetParamName(int index, std::string& name) const;
    bool GetParamValue(int index, std::string& value);
    std::string GetUrlEncodedParams();
    // Call it after the last change to verb, path or parameters. The domain must be the host the
    // request will go to, because it is signed too.
    bool AddMwsSignature(Text domain, Text secretKey);

    // Upload parts
    bool AddFileForUpload(Text name, Text path) { return addFile("AddFileForUpload", name, path, ""); }
    bool AddFileForUpload2(Text name, Text path, Text type) { return addFile("AddFileForUpload2", name, path, type); }
    bool AddStringForUpload(Text name, Text filename, Text text, Text charset);
    bool AddStringForUpload2(Text name, Text filename, Text text, Text charset, Text type);
    bool AddBytesForUpload(Text name, Text filename, ByteView bytes);
    bool AddBytesForUpload2(Text name, Text filename, ByteView bytes, Text type);
    bool AddBdForUpload(Text name, Text filename, ClsBinData& bd, Text type);

    // The body
    bool LoadBodyFromBytes(ByteView bytes);
    bool LoadBodyFromBd(ClsBinData& bd);
    bool LoadBodyFromFile(Text path);
    bool LoadBodyFromString(Text text, Text charset);
    bool LoadBodyFromSb(ClsStringBuilder& sb, Text charset);
    bool StreamBodyFromFile(Text path);
    // Offset and count are numbers written as text, which lets callers without a 64-bit integer
    // type pass large values. A count of 0 is what StreamBodyFromFile stores for a whole file.
    bool StreamChunkFromFile(Text path, Text offset, Text numBytes);

    // The request as it would be sent
    bool GenerateRequestText(std::string& text);
    bool GenerateRequestFile(Text path);

private:
    // Serves GET and HEAD.
    void useWithoutBody(Text verb);
    void use(Text verb, Text contentType);
    bool addFile(Text method, Text name, Text path, Text type);
    // The string, byte and ClsBinData uploads all end here, so a change to how parts are added
    // reaches each of them.
    bool addBytes(Text method, Text name, Text filename, ByteView bytes, Text type);

    // Empty until SetFromUrl is called, and not updated when put_Path or another setter changes
    // the request later.
    std::string sourceUrl_;
};

}  // namespace vantrel
