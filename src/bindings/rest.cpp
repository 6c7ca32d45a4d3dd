/*
 * Exposes ClsRest to Python as the type Rest, an HTTP client whose calls share one connection, one
 * set of headers and parameters, and one last response. A caller connects or borrows a Socket's
 * connection, prepares headers, parameters, parts and an authenticator, then sends. The SendReq
 * calls stop after sending, so ReadResponseHeader and then one of the body readers must follow;
 * the FullRequest calls do the whole exchange and hand back the body. Member groups shared with
 * other types, such as logging and task support, come in through the first list, and the second
 * holds those of this type.
 */
#include "api/fs/cls_stream.h"
#include "api/http/cls_url.h"
#include "api/json/json_members.h"
#include "api/net/cls_socket.h"
#include "api/net/connection_members.h"
#include "api/rest/cls_rest.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

// PartSelector redirects later calls: with "2.1" set, AddHeader edits that part, not the request.
// AddQueryParam twice with name a keeps the last value, while AddQueryParams("a=1&a=2") keeps
// both. AddMwsSignature belongs after the other parameters, since the signature covers them. An
// expectedStatus of -200 streams a 201 body but not a 404 one. FullRequestSb replaces the response
// text; ReadRespSb appends. withoutLock() marks UseConnection and the SetAuth calls given an
// authProvider, and also ResponseStatusCode, whose -1 is meant to be seen while a response is
// being read.
const PythonType restType = type<ClsRest>("Rest", "An HTTP/1.1 client over one connection, with the sign-in schemes of REST services.", {
    logMembers(), optionMembers(), heartbeatMembers(), lastJsonDataMembers(), taskCallerMembers<ClsRest>(),
}, {
    connectTimeoutMsMember(),
    connectFailReasonMember(),
    action<&ClsRest::Connect>("Connect(hostname, port, tls, autoReconnect)", "Opens the object's own connection. Port 443 is always TLS."),
    action<&ClsRest::Disconnect>("Disconnect(maxWaitMs)", "Closes the connection."),
    action<&ClsRest::UseConnection>("UseConnection(connection, autoReconnect)", "Borrows the connection of a connected Socket.").withoutLock(),
    action<&ClsRest::GetLastDebugRequest>("GetLastDebugRequest(bd)", "The request that debug mode recorded instead of sending it."),
    field<&ClsRest::DebugMode>("DebugMode", "Records requests instead of sending them, and pretends each got a 201."),
    field<&ClsRest::IdleTimeoutMs>("IdleTimeoutMs", "The most milliseconds to wait for each read or write; 0 for the longest."),

    action<&ClsRest::AddHeader>("AddHeader(name, value)", "Sets a field of the request, or of the selected part; an empty value removes it."),
    action<&ClsRest::RemoveHeader>("RemoveHeader(name)", "Removes every field of that name."),
    action<&ClsRest::ClearAllHeaders>("ClearAllHeaders()", "Removes all fields of the request, or of the selected part."),
    property<&ClsRest::get_Host, &ClsRest::put_Host>("Host", "The Host field of the request."),
    property<&ClsRest::get_Authorization, &ClsRest::put_Authorization>("Authorization", "The Authorization field of the request."),
    action<&ClsRest::AddQueryParam>("AddQueryParam(name, value)", "Adds a query parameter, replacing one of the same name."),
    action<&ClsRest::AddQueryParamSb>("AddQueryParamSb(name, value)", "Adds a query parameter whose value is a StringBuilder's text."),
    action<&ClsRest::AddQueryParams>("AddQueryParams(queryString)", "Adds every pair of a query string; repeated names are kept."),
    action<&ClsRest::RemoveQueryParam>("RemoveQueryParam(name)", "Removes the query parameters of that name."),
    action<&ClsRest::ClearAllQueryParams>("ClearAllQueryParams()", "Removes all query parameters."),
    action<&ClsRest::AddPathParam>("AddPathParam(name, value)", "Replaces the name by the value wherever it stands in a request's path."),
    action<&ClsRest::ClearAllPathParams>("ClearAllPathParams()", "Removes all path parameters."),
    property<&ClsRest::get_LastRequestStartLine>("LastRequestStartLine", "The start line of the last request."),
    property<&ClsRest::get_LastRequestHeader>("LastRequestHeader", "The header fields of the last request, credentials included."),
    field<&ClsRest::AllowHeaderFolding>("AllowHeaderFolding", "Whether long header fields may be folded."),
    field<&ClsRest::AllowHeaderQB>("AllowHeaderQB", "Whether header values that are not ASCII may be encoded as RFC 2047 words."),
    field<&ClsRest::PercentDoneOnSend>("PercentDoneOnSend", "Whether a full request reports its progress while sending rather than receiving."),

    action<&ClsRest::SetAuthBasic>("SetAuthBasic(username, password)", "Basic authentication; sent only over TLS or to this machine."),
    action<&ClsRest::SetAuthBasicSecure>("SetAuthBasicSecure(username, password)", "The same from two SecureString objects."),
    action<&ClsRest::ClearAuth>("ClearAuth()", "Forgets every authenticator and the Basic credentials."),
    action<&ClsRest::SetAuthAws>("SetAuthAws(authProvider)", "Signs every request for AWS.").withoutLock(),
    action<&ClsRest::SetAuthAzureAD>("SetAuthAzureAD(authProvider)", "Sends the Azure AD access token with every request.").withoutLock(),
    action<&ClsRest::SetAuthAzureSas>("SetAuthAzureSas(authProvider)", "Sends a shared access signature with every request.").withoutLock(),
    action<&ClsRest::SetAuthAzureStorage>("SetAuthAzureStorage(authProvider)", "Signs every request with an Azure Storage shared key.").withoutLock(),
    action<&ClsRest::SetAuthGoogle>("SetAuthGoogle(authProvider)", "Sends the Google access token with every request.").withoutLock(),
    action<&ClsRest::SetAuthOAuth1>("SetAuthOAuth1(authProvider, useQueryParams)", "Signs every request by OAuth 1.0a, in the Authorization field or the query.").withoutLock(),
    action<&ClsRest::SetAuthOAuth2>("SetAuthOAuth2(authProvider)", "Sends the OAuth2 access token with every request.").withoutLock(),
    action<&ClsRest::AddMwsSignature>("AddMwsSignature(httpVerb, uriPath, domain, mwsSecretKey)", "Adds the Timestamp and Signature parameters of Amazon MWS."),

    action<&ClsRest::SendReqNoBody>("SendReqNoBody(verb, path)", "Sends a request without a body."),
    action<&ClsRest::SendReqBinaryBody>("SendReqBinaryBody(verb, path, body)", "Sends a request with the bytes as body."),
    action<&ClsRest::SendReqBd>("SendReqBd(verb, path, body)", "Sends a request with a BinData's bytes as body."),
    action<&ClsRest::SendReqStringBody>("SendReqStringBody(verb, path, bodyText)", "Sends a request with the text, in the Content-Type's charset, as body."),
    action<&ClsRest::SendReqSb>("SendReqSb(verb, path, bodySb)", "Sends a request with a StringBuilder's text as body."),
    action<&ClsRest::SendReqStreamBody>("SendReqStreamBody(verb, path, stream)", "Sends a request whose body is read from a Stream."),
    action<&ClsRest::SendReqFormUrlEncoded>("SendReqFormUrlEncoded(verb, path)", "Sends the query parameters as a form."),
    action<&ClsRest::SendReqMultipart>("SendReqMultipart(verb, path)", "Sends the parts as a multipart body."),
    field<&ClsRest::StreamNonChunked>("StreamNonChunked", "Whether a Stream body of known length goes with a Content-Length instead of in chunks."),

    action<&ClsRest::FullRequestNoBody>("FullRequestNoBody(verb, path)", "Sends a request without a body and returns the response body."),
    action<&ClsRest::FullRequestString>("FullRequestString(verb, path, bodyText)", "Sends the text and returns the response body."),
    action<&ClsRest::FullRequestBinary>("FullRequestBinary(verb, path, body)", "Sends the bytes and returns the response body."),
    action<&ClsRest::FullRequestFormUrlEncoded>("FullRequestFormUrlEncoded(verb, path)", "Sends the form and returns the response body."),
    action<&ClsRest::FullRequestMultipart>("FullRequestMultipart(verb, path)", "Sends the parts and returns the response body."),
    action<&ClsRest::FullRequestStream>("FullRequestStream(verb, path, stream)", "Sends a Stream's content and returns the response body."),
    action<&ClsRest::FullRequestSb>("FullRequestSb(verb, path, requestBody, responseBody)", "Sends a StringBuilder's text; the response body replaces the other's."),
    action<&ClsRest::FullRequestBd>("FullRequestBd(verb, path, requestBody, responseBody)", "Sends a BinData's bytes; the response body goes to the StringBuilder."),
    action<&ClsRest::FullRequestNoBodySb>("FullRequestNoBodySb(verb, path, responseBody)", "Sends a request without a body; the response body goes to the StringBuilder."),
    action<&ClsRest::FullRequestNoBodyBd>("FullRequestNoBodyBd(verb, path, responseBody)", "Sends a request without a body; the response bytes go to the BinData."),

    property<&ClsRest::get_PartSelector, &ClsRest::put_PartSelector>("PartSelector", "The part that the header and body methods work on: \"1\", \"2.1\" and so on."),
    action<&ClsRest::SetMultipartBodyString>("SetMultipartBodyString(bodyText)", "The text body of the selected part."),
    action<&ClsRest::SetMultipartBodySb>("SetMultipartBodySb(bodySb)", "The text body of the selected part, from a StringBuilder."),
    action<&ClsRest::SetMultipartBodyBinary>("SetMultipartBodyBinary(body)", "The byte body of the selected part."),
    action<&ClsRest::SetMultipartBodyBd>("SetMultipartBodyBd(body)", "The byte body of the selected part, from a BinData."),
    action<&ClsRest::SetMultipartBodyStream>("SetMultipartBodyStream(stream)", "The selected part's body is read from the Stream when it is sent."),
    action<&ClsRest::ClearAllParts>("ClearAllParts()", "Removes every part and the selector."),

    query<&ClsRest::ReadResponseHeader>("ReadResponseHeader()", "Reads the response header of a request sent: the status code, or -1."),
    action<&ClsRest::ReadRespBodyString>("ReadRespBodyString()", "Reads the response body as text."),
    action<&ClsRest::ReadRespSb>("ReadRespSb(sb)", "Appends the response body, as text, to the StringBuilder."),
    action<&ClsRest::ReadRespBodyBinary>("ReadRespBodyBinary()", "Reads the response body as bytes."),
    action<&ClsRest::ReadRespBd>("ReadRespBd(bd)", "Reads the response body into the BinData."),
    action<&ClsRest::ReadRespBodyStream>("ReadRespBodyStream(stream, autoSetStreamCharset)", "Writes the response body, or the events of an event stream, into the Stream."),
    action<&ClsRest::SetResponseBodyStream>("SetResponseBodyStream(expectedStatus, autoSetStreamCharset, stream)", "Full requests write bodies of that status into the Stream: -200 means 200 to 299."),
    query<&ClsRest::ClearResponseBodyStream>("ClearResponseBodyStream()", "Full requests return bodies again."),
    action<&ClsRest::RedirectUrl>("RedirectUrl()", "The response's Location, made absolute."),
    action<&ClsRest::ResponseHdrName>("ResponseHdrName(index)", "The name of the response header field at the index."),
    action<&ClsRest::ResponseHdrValue>("ResponseHdrValue(index)", "The value of the response header field at the index."),
    action<&ClsRest::ResponseHdrByName>("ResponseHdrByName(name)", "The value of the first response header field of that name."),
    property<&ClsRest::get_NumResponseHeaders>("NumResponseHeaders", "The number of response header fields."),
    property<&ClsRest::get_ResponseHeader>("ResponseHeader", "The response header fields, without the status line."),
    property<&ClsRest::get_ResponseStatusCode>("ResponseStatusCode", "The status code of the last response; -1 while one is read.").withoutLock(),
    property<&ClsRest::get_ResponseStatusText>("ResponseStatusText", "The reason phrase of the last response."),
});

}  // namespace vantrel
