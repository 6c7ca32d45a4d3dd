#include "api/http/http_members.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/runtime/task_members.h"
#include "api/web/cls_mht.h"
#include "frame/binding.h"
#include "frame/common_members.h"

namespace vantrel {

const PythonType mhtType = type<ClsMht>("Mht", "Archives web pages with their images, style sheets and frames as MHT or e-mail, and unpacks such archives.", {
    logMembers(), heartbeatMembers(), abortMembers(), taskCallerMembers<ClsMht>(), socksMembers(), tlsVerifyMembers(), httpCacheMembers(),
}, {
    property<&ClsMht::get_BaseUrl, &ClsMht::put_BaseUrl>("BaseUrl", "What relative references of HTML text and local files are resolved against. Kept without its query and fragment."),
    field<&ClsMht::engine, &Mhtml::DebugHtmlAfter>("DebugHtmlAfter", "A file that receives each converted page's HTML; empty for none."),
    field<&ClsMht::engine, &Mhtml::DebugHtmlBefore>("DebugHtmlBefore", "A file that receives each page's HTML as it came; empty for none."),
    field<&ClsMht::engine, &Mhtml::DebugTagCleaning>("DebugTagCleaning", "Whether every tag that is cleaned is logged."),
    field<&ClsMht::engine, &Mhtml::EmbedImages>("EmbedImages", "Whether images are embedded at all."),
    field<&ClsMht::engine, &Mhtml::EmbedLocalOnly>("EmbedLocalOnly", "Whether only images that are not fetched over HTTP are embedded."),
    field<&ClsMht::control, &HttpControl::cache, &ResponseCache::rules, &CacheControl::ignoreMustRevalidate>("IgnoreMustRevalidate", "Whether a cached page marked must-revalidate is served without asking."),
    field<&ClsMht::control, &HttpControl::cache, &ResponseCache::rules, &CacheControl::ignoreNoCache>("IgnoreNoCache", "Whether a page marked no-cache is cached even so."),
    field<&ClsMht::engine, &Mhtml::NoScripts>("NoScripts", "Whether scripts are removed."),
    property<&ClsMht::get_NtlmAuth, &ClsMht::put_NtlmAuth>("NtlmAuth", "Whether the web site login is given by NTLM."),
    field<&ClsMht::engine, &Mhtml::PreferMHTScripts>("PreferMHTScripts", "False removes scripts from an archive whose page has a noscript section. E-mails never keep scripts."),
    property<&ClsMht::get_Proxy, &ClsMht::put_Proxy>("Proxy", "An HTTP proxy as \"host\" or \"host:port\"; the port is 80 unless given."),
    field<&ClsMht::HttpProxyUsername>("ProxyLogin", "The login for the HTTP proxy."),
    field<&ClsMht::HttpProxyPassword>("ProxyPassword", "The password for the HTTP proxy."),
    property<&ClsMht::get_ReadTimeout, &ClsMht::put_ReadTimeout>("ReadTimeout", "The seconds to wait for data from a server."),
    field<&ClsMht::UnpackDirect>("UnpackDirect", "Whether parts are unpacked under their Content-Location, leaving the HTML as it is."),
    field<&ClsMht::UnpackUseRelPaths>("UnpackUseRelPaths", "Whether the unpacked HTML refers to its parts by relative paths."),
    field<&ClsMht::engine, &Mhtml::UseCids>("UseCids", "Whether embedded parts are referred to by Content-ID; else by Content-Location."),
    field<&ClsMht::engine, &Mhtml::UseFilename>("UseFilename", "Whether each embedded part is inline with a file name."),
    field<&ClsMht::engine, &Mhtml::UseInline>("UseInline", "Whether each embedded part is inline."),
    field<&ClsMht::control, &HttpControl::login>("WebSiteLogin", "The login for web servers that ask for one."),
    field<&ClsMht::control, &HttpControl::loginDomain>("WebSiteLoginDomain", "The domain of an NTLM login."),
    property<&ClsMht::get_Password, &ClsMht::put_Password>("WebSitePassword", "The password for web servers that ask for one."),
    connectTimeoutMember(),
    preferIpv6Member(),
    useIeProxyMember(),

    query<&ClsMht::AddCustomHeader>("AddCustomHeader(name, value)", "Adds a request header field; User-Agent and Accept-Language replace the one there. Content-Length and Authorization are refused."),
    query<&ClsMht::RemoveCustomHeader>("RemoveCustomHeader(name)", "Removes every request header field of that name."),
    query<&ClsMht::ClearCustomHeaders>("ClearCustomHeaders()", "Removes every request header field, the default ones too."),
    query<&ClsMht::AddExternalStyleSheet>("AddExternalStyleSheet(url)", "A style sheet, by URL or path, that every conversion adds to the page."),
    query<&ClsMht::ExcludeImagesMatching>("ExcludeImagesMatching(pattern)", "Content whose URL matches this '*' pattern, or contains it, is not embedded."),
    query<&ClsMht::RestoreDefaults>("RestoreDefaults()", "Embeds images and scripts again, and empties the style sheet and exclusion lists."),

    action<&ClsMht::GetMHT>("GetMHT(url)", "A page, by URL or path, as an MHT web archive."),
    action<&ClsMht::GetEML>("GetEML(url)", "A page, by URL or path, as an e-mail."),
    action<&ClsMht::GetAndSaveMHT>("GetAndSaveMHT(url, filename)", "Writes a page as an MHT web archive to a file."),
    action<&ClsMht::GetAndSaveEML>("GetAndSaveEML(url, filename)", "Writes a page as an e-mail to a file."),
    action<&ClsMht::GetAndZipMHT>("GetAndZipMHT(url, zipEntryFilename, zipFilename)", "Adds a page as an MHT web archive to a ZIP file, which is made when it is missing or empty."),
    action<&ClsMht::GetAndZipEML>("GetAndZipEML(url, zipEntryFilename, zipFilename)", "Adds a page as an e-mail to a ZIP file, which is made when it is missing or empty."),
    action<&ClsMht::HtmlToMHT>("HtmlToMHT(html)", "HTML text as an MHT web archive."),
    action<&ClsMht::HtmlToMHTFile>("HtmlToMHTFile(html, filename)", "Writes HTML text as an MHT web archive to a file."),
    action<&ClsMht::HtmlToEML>("HtmlToEML(html)", "HTML text as an e-mail."),
    action<&ClsMht::HtmlToEMLFile>("HtmlToEMLFile(html, filename)", "Writes HTML text as an e-mail to a file."),
    action<&ClsMht::UnpackMHT>("UnpackMHT(mhtPath, unpackDir, htmlFilename, partsDir)", "Unpacks an MHT file into an HTML file and a folder of parts. A first argument over 512 bytes is the MHT text."),
    action<&ClsMht::UnpackMHTString>("UnpackMHTString(mhtString, unpackDir, htmlFilename, partsDir)", "Unpacks MHT text into an HTML file and a folder of parts."),
});

}  // namespace vantrel
