// Http as the HttpFetcher that certificate and signature code asks for.
#pragma once

#include <memory>

#include "pki/x509/http_fetcher.h"

namespace vantrel {

class ClsHttp;

/// Makes each request with a new client that has the default settings.
std::shared_ptr<HttpFetcher> makeHttpFetcher();
/// Makes all requests with this client, which it keeps alive and locks for each of them.
std::shared_ptr<HttpFetcher> makeHttpFetcher(ClsHttp& client);

}  // namespace vantrel
