#include "net/http/authorization.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "net/auth/http_digest.h"
#include "net/auth/ntlm.h"
#include "net/http/request_header.h"

namespace vantrel {
namespace {

constexpr int kMaxRounds = 10;

struct Challenge {
    /// The whole field, which may hold other challenges too.
    std::string_view field;
    /// What follows the scheme's name, up to a comma.
    std::string_view token;
};

std::optional<Challenge> findChallenge(const HttpResponseHeader& response, std::string_view scheme) {
    for (const MimeField& field : response.fields.fields()) {
        if (!field.nameEquals("WWW-Authenticate")) continue;
        for (const std::string_view piece : splitAndTrim(field.value(), ',', {.quotes = true, .escapes = true})) {
            if (equalsIgnoreCase(firstWord(piece), scheme)) {
                return Challenge{field.value(), trimmed(piece.substr(scheme.size()))};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<HttpLogon::Answer> HttpLogon::computeAuthorization(const Refused& request, ProgressMonitor& progress,
                                                                 LogBase& log) {
    LogContextExitor context(log, "computeAuthorization");
    const RequestRoute& route = request.route;
    over_ = true;
    if (route.password.isEmpty()) return std::nullopt;
    ++round_;

    if (const auto challenge = findChallenge(request.response, "Digest")) {
        progress.progressInfo("HttpAuth", "Starting Digest Authentication");
        const std::string login = utf8ToAnsi(route.login);
        Answer answer{Scheme::digest, {}};
        const DigestRequest digest{login, route.password, request.verb, request.target};
        if (!calcDigestAuthHeader(digest, challenge->field, answer.value, log)) return std::nullopt;
        return answer;
    }
    for (const std::string_view package : {"NTLM", "Negotiate", "Kerberos"}) {
        const auto challenge = findChallenge(request.response, package);
        if (!challenge) continue;
        if (round_ > 1 && challenge->token.empty()) return log.fail("The server has ended the logon.");
        if (package == "NTLM" && !route.login.empty()) return answerNtlm(request, challenge->token, log);
        // A server must not choose a login that stands for the current user.
        if (route.loginFromServer) continue;
        return answerWithPackage(request, package, challenge->token, log);
    }
    if (!findChallenge(request.response, "Basic")) {
        return log.fail("No useful WWW-Authenticate response header was found.");
    }
    progress.progressInfo("HttpAuth", "Server requests Basic Authentication");
    return Answer{Scheme::basic, basicCredentials(route.login, route.password, false)};
}

std::optional<HttpLogon::Answer> HttpLogon::answerNtlm(const Refused& request, std::string_view token, LogBase& log) {
    NtlmEngine ntlm = NtlmEngine::forLogon(request.loginDomain, request.route.login, request.route.password);
    const bool opens = round_ == 1;
    std::string message;
    if (!(opens ? ntlm.genType1Msg(message, log) : ntlm.genType3(token, message, log))) return std::nullopt;
    over_ = !opens;
    return Answer{Scheme::ntlm, "NTLM " + message, opens};
}

std::optional<HttpLogon::Answer> HttpLogon::answerWithPackage(const Refused& request, std::string_view package,
                                                              std::string_view token, LogBase& log) {
    SspiStep step{.token = {}, .finished = false};
    if (round_ == 1) {
        const SspiLogin login{request.loginDomain, request.route.login, request.route.password};
        if (!sspi_.sspiBegin(package, request.route.target.host, login, step.token, log)) return std::nullopt;
    } else if (auto next = sspi_.sspiNext(decodeBase64(token), log)) {
        step = std::move(*next);
    } else {
        return std::nullopt;
    }
    over_ = step.finished || round_ >= kMaxRounds;
    // A Kerberos server accepts the first token, so that request must carry its body.
    const bool isNtlm = package == "NTLM";
    return Answer{isNtlm ? Scheme::ntlm : Scheme::negotiate, std::string(package) + ' ' + toBase64(step.token),
                  isNtlm && round_ == 1};
}

}  // namespace vantrel
