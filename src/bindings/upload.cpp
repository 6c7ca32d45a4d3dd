#include "api/http/cls_upload.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType uploadType = type<ClsUpload>("Upload", "Posts form fields and files to a web server, waiting or in the background.", {
    logMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), sleepMembers(), taskCallerMembers<ClsUpload>(), tlsProtocolMembers(),
}, {
    property<&ClsUpload::get_Hostname, &ClsUpload::put_Hostname>("Hostname", "The server. Of a URL only the host is kept."),
    field<&ClsUpload::Port>("Port", "The server's port.").withoutLock(),
    field<&ClsUpload::Ssl>("Ssl", "Whether TLS is used: to the proxy, if there is one.").withoutLock(),
    field<&ClsUpload::form, &UploadForm::path>("Path", "The path that is posted to."),
    field<&ClsUpload::form, &UploadForm::credentials, &UploadCredentials::login>("Login", "The user name for Basic authentication."),
    field<&ClsUpload::form, &UploadForm::credentials, &UploadCredentials::password>("Password", "The password for Basic authentication."),
    field<&ClsUpload::form, &UploadForm::proxyHost>("ProxyDomain", "An HTTP proxy, which is given the whole URL; empty for none."),
    field<&ClsUpload::ProxyPort>("ProxyPort", "The port of the proxy.").withoutLock(),
    field<&ClsUpload::form, &UploadForm::proxyCredentials, &UploadCredentials::login>("ProxyLogin", "The login for the proxy."),
    field<&ClsUpload::form, &UploadForm::proxyCredentials, &UploadCredentials::password>("ProxyPassword", "The password for the proxy."),
    field<&ClsUpload::Expect100Continue>("Expect100Continue", "Whether the body waits until the server asks for it.").withoutLock(),
    field<&ClsUpload::IdleTimeoutMs>("IdleTimeoutMs", "The milliseconds to wait for the connection, and for each step on it.").withoutLock(),
    property<&ClsUpload::get_ChunkSize, &ClsUpload::put_ChunkSize>("ChunkSize", "From 300 to 3000000. Kept, but without effect.").withoutLock(),
    property<&ClsUpload::uploadLimit, &ClsUpload::put_BandwidthThrottleUp>("BandwidthThrottleUp", "The most bytes to send per second, also for an upload under way; 0 for no limit.").withoutLock(),
    clientIpAddressMember(),
    preferIpv6Member(),

    query<&ClsUpload::AddParam>("AddParam(name, value)", "Adds a form field."),
    query<&ClsUpload::AddFileReference>("AddFileReference(name, filePath)", "Adds a file, which is read during the upload. \"path<name>\" sends it under another name."),
    query<&ClsUpload::AddCustomHeader>("AddCustomHeader(name, value)", "Sets a header field other than Content-Length, Authorization and User-Agent."),
    query<&ClsUpload::ClearParams>("ClearParams()", "Removes all form fields."),
    query<&ClsUpload::ClearFileReferences>("ClearFileReferences()", "Removes all files."),

    action<&ClsUpload::BlockingUpload>("BlockingUpload()", "Uploads and reads the response. Only the status 200 is a success."),
    action<&ClsUpload::BeginUpload>("BeginUpload()", "Connects, and leaves the upload to a thread. Poll UploadInProgress."),
    query<&ClsUpload::AbortUpload>("AbortUpload()", "Stops the upload that is under way.").withoutLock(),
    action<&ClsUpload::UploadToMemory>("UploadToMemory()", "The whole request that an upload would send."),

    property<&ClsUpload::get_UploadInProgress>("UploadInProgress", "Whether an upload is under way.").withoutLock(),
    readOnlyField<&ClsUpload::UploadSuccess>("UploadSuccess", "Whether the last upload succeeded.").withoutLock(),
    readOnlyField<&ClsUpload::progress, &UploadProgress::totalSize>("TotalUploadSize", "The size of the request, to within a few bytes.").withoutLock(),
    readOnlyField<&ClsUpload::progress, &UploadProgress::bytesSent>("NumBytesSent", "The bytes sent so far.").withoutLock(),
    property<&ClsUpload::get_PercentUploaded>("PercentUploaded", "NumBytesSent as a percentage of TotalUploadSize.").withoutLock(),
    property<&ClsUpload::get_CurrentFilename>("CurrentFilename", "The name of the file that is being sent.").withoutLock(),
    readOnlyField<&ClsUpload::ResponseStatus>("ResponseStatus", "The status code of the response; 0 when none came.").withoutLock(),
    property<&ClsUpload::get_ResponseHeader>("ResponseHeader", "The status line and the header fields of the response."),
    property<&ClsUpload::get_ResponseBody>("ResponseBody", "The body of the response."),
    property<&ClsUpload::get_ResponseBodyStr>("ResponseBodyStr", "The body as text, in the charset of the response or else UTF-8."),
});

}  // namespace vantrel
