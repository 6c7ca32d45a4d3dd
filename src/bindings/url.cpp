#include "api/http/cls_url.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType urlType = type<ClsUrl>("Url", "Splits a URL into its parts.", {}, {
    action<&ClsUrl::ParseUrl>("ParseUrl(url)", "Fills the properties. Fails for a text without a host."),
    readOnlyField<&ClsUrl::parts, &UrlObject::host>("Host", "The host, in lower case and without brackets."),
    property<&ClsUrl::get_HostType>("HostType", "\"dns\", \"ipv4\" or \"ipv6\"."),
    readOnlyField<&ClsUrl::parts, &UrlObject::port>("Port", "The port that the URL names, or else 443 for https and wss, and 80 for the rest."),
    readOnlyField<&ClsUrl::parts, &UrlObject::ssl>("Ssl", "Whether the scheme is https."),
    readOnlyField<&ClsUrl::parts, &UrlObject::login>("Login", "The login of \"login:password@\"."),
    readOnlyField<&ClsUrl::parts, &UrlObject::password>("Password", "The password of \"login:password@\"."),
    readOnlyField<&ClsUrl::parts, &UrlObject::path>("Path", "The path, \"/\" at least."),
    readOnlyField<&ClsUrl::parts, &UrlObject::query>("Query", "The query, without its \"?\"."),
    property<&ClsUrl::get_PathWithQueryParams>("PathWithQueryParams", "The path and, if there is one, the query."),
    readOnlyField<&ClsUrl::parts, &UrlObject::fragment>("Frag", "The fragment, without its \"#\"."),
});

}  // namespace vantrel
