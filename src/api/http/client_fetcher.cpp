#include "api/http/client_fetcher.h"

#include "api/http/cls_http.h"
#include "frame/object_locks.h"

namespace vantrel {
namespace {

/// Lends a client the login of one request, if that has any.
class BorrowedLogin {
public:
    BorrowedLogin(ClsHttp& client, const HttpFetcher::Request& request)
        : client_(client), login_(client.control.login), password_(client.control.password.getSecString()) {
        if (!request.login.empty()) set(request.login, request.password);
    }
    BorrowedLogin(const BorrowedLogin&) = delete;
    ~BorrowedLogin() { set(login_, password_); }

private:
    void set(std::string_view login, std::string_view password) {
        client_.control.login = login;
        client_.put_Password(password);
    }

    ClsHttp& client_;
    std::string login_;
    XBurnAfterUsing password_;
};

class ClientFetcher final : public HttpFetcher {
public:
    explicit ClientFetcher(Ref<ClsHttp> client) : client_(std::move(client)) {}

    std::optional<Response> get(const Request& request, ProgressMonitor& progress, LogBase& log) override {
        return fetch(request, [&](ClsHttp& client) {
            return client.quickRequest("GET", request.url, {progress, log});
        });
    }

    std::optional<Response> post(const Request& request, ProgressMonitor& progress, LogBase& log) override {
        return fetch(request, [&](ClsHttp& client) {
            ClsHttp::Body body{.bytes = DataBuffer(request.body), .options = {request.contentType}};
            return client.binaryRequest("POST", request.url, std::move(body), {progress, log});
        });
    }

private:
    template <class Send>
    std::optional<Response> fetch(const Request& request, Send send) const {
        const Ref<ClsHttp> client = client_ ? client_ : makeRef<ClsHttp>();
        const ObjectLocks lock({client.get()});
        const BorrowedLogin login(*client, request);
        const ClsHttp::Response response = send(*client);
        if (!response) return std::nullopt;
        return Response{response->get_StatusCode(), std::move(response->body)};
    }

    Ref<ClsHttp> client_;
};

}  // namespace

std::shared_ptr<HttpFetcher> makeHttpFetcher() {
    return std::make_shared<ClientFetcher>(nullptr);
}

std::shared_ptr<HttpFetcher> makeHttpFetcher(ClsHttp& client) {
    return std::make_shared<ClientFetcher>(Ref(&client));
}

}  // namespace vantrel
