// The download methods of Http.
#include "api/http/cls_http.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "net/http/header_text.h"
#include "net/http/response_body.h"
#include "platform/system_info.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

bool ClsHttp::download(Text method, Text url, Text localPath, DownloadMode mode) {
    MethodFrame call(*this, method);
    call.log().LogData("url", maskedUrl(url));
    call.log().LogData("toLocalPath", localPath);
    call.log().LogData("currentWorkingDir", currentDirectory());
    DataBuffer errorBody;
    return call.finish(downloadToFile(normalizeUrl(trimmed(url)), localPath, mode, errorBody, call));
}

bool ClsHttp::DownloadBd(Text url, ClsBinData& bd) {
    MethodFrame call(*this, "DownloadBd");
    return call.finish(quickRequestDb("GET", url, bd.data, call) && checkStatus(call.log()));
}

bool ClsHttp::ResumeDownloadBd(Text url, ClsBinData& bd) {
    MethodFrame call(*this, "ResumeDownloadBd");
    if (!bd.data.empty()) call.log().LogDataLong("resumePoint", bd.data.size());
    DataBuffer body;
    if (!quickRequestDb("GET", url, body, call, bd.data.size())) return call.finish(false);
    if (!lastResult.responseHeader.isSuccess()) {
        call.log().LogDataLong("responseStatus", lastResult.status());
        return call.finish(false);
    }
    if (lastResult.responseHeader.continuesDownload()) {
        bd.data.append(body);
    } else {
        bd.data = std::move(body);
    }
    return call.finish(true);
}

bool ClsHttp::DownloadSb(Text url, Text charset, ClsStringBuilder& sb) {
    MethodFrame call(*this, "DownloadSb");
    DataBuffer body;
    if (!quickRequestDb("GET", url, body, call) || !checkStatus(call.log())) return call.finish(false);
    std::string text;
    if (!appendFromEncoding(text, body, trimmed(charset, "\"' "))) {
        call.log().LogError("The file downloaded successfully, but..");
        call.log().LogError("Failed to convert downloaded file from specified charset.");
        call.log().LogData("charset", charset);
        return call.finish(false);
    }
    sb.text.appendUtf8(repairedUtf8(std::move(text)));
    return call.finish(true);
}

bool ClsHttp::DownloadHash(Text url, Text hashAlgorithm, Text encoding, std::string& hash) {
    MethodFrame call(*this, "DownloadHash");
    call.log().LogData("hashAlg", hashAlgorithm);
    call.log().LogData("encoding", encoding);
    DataBuffer body;
    if (!quickRequestDb("GET", url, body, call) || !checkStatus(call.log())) return call.finish(false);
    return call.finish(encodeBytesByName(encoding, _vnHash::hashBytes(body, _vnHash::hashId(hashAlgorithm)), hash));
}

}  // namespace vantrel
