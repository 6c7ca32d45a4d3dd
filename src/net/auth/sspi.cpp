#include "net/auth/sspi.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "net/auth/ntlm.h"
#include "platform/gss_context.h"

namespace vantrel {
namespace {

using Mechanism = GssContext::Mechanism;

std::optional<Mechanism> findPackage(std::string_view name) {
    if (equalsIgnoreCase(name, "NTLM")) return Mechanism::ntlm;
    if (!GssContext::isAvailable()) return std::nullopt;
    if (equalsIgnoreCase(name, "Negotiate")) return Mechanism::spnego;
    if (equalsIgnoreCase(name, "Kerberos")) return Mechanism::kerberos;
    return std::nullopt;
}

bool checkPackage(std::string_view name, LogBase& log) {
    if (findPackage(name)) return true;
    log.LogError("Failed to get SSPI package index by name");
    log.LogData("packageName", name);
    if (!GssContext::isAvailable()) log.LogError("The GSS-API library libgssapi_krb5.so.2 is not installed.");
    return false;
}

bool isCurrentUser(const SspiLogin& login) {
    return login.userName.empty() || (login.userName == "default" && login.password == "default");
}

// A Windows domain is a Kerberos realm, whose name is in upper case.
std::string principalOf(const SspiLogin& login) {
    const std::string name(login.userName);
    return login.domain.empty() || name.find('@') != std::string::npos ? name : name + '@' + upperAscii(login.domain);
}

void logIdentity(const SspiLogin& login, LogBase& log) {
    log.LogData("sspi_domain", login.domain);
    log.LogData("sspi_username", login.userName);
}

void logFailure(GssContext::Outcome outcome, const GssContext& context, LogBase& log) {
    log.LogData("gssStatus", context.statusText());
    if (outcome == GssContext::Outcome::invalidToken) return log.LogError("MS SSPI authentication failed.");
    if (outcome == GssContext::Outcome::unknownTarget) {
        log.LogError("VantrelSSPI.prepareOutboundPackage: SEC_E_TARGET_UNKNOWN");
    } else if (outcome == GssContext::Outcome::noCredentials) {
        log.LogError("VantrelSSPI.prepareOutboundPackage: SEC_E_NO_CREDENTIALS");
    }
    log.LogHex("statusCode", context.statusCode());
    log.LogError("Finished and NOT authenticated");
}

}  // namespace

VantrelSSPI::VantrelSSPI() = default;
VantrelSSPI::~VantrelSSPI() = default;

bool VantrelSSPI::hasSecurityPackage(std::string_view name) {
    return findPackage(name).has_value();
}

bool VantrelSSPI::acquireCredentials(std::string_view package, const SspiLogin& login, LogBase& log) {
    ntlm_.reset();
    gss_.reset();
    state_ = State::fresh;
    if (!checkPackage(package, log)) return false;
    const Mechanism mechanism = *findPackage(package);
    if (isCurrentUser(login)) log.LogInfo("Using default NTLM credentials.");
    if (log.verbose()) logIdentity(login, log);
    if (mechanism == Mechanism::ntlm && !isCurrentUser(login)) {
        ntlm_ = std::make_unique<NtlmEngine>(NtlmEngine::forLogon(login.domain, login.userName, login.password));
        return true;
    }

    auto context = GssContext::isAvailable() ? std::make_unique<GssContext>(mechanism) : nullptr;
    if (context && (isCurrentUser(login) || context->logIn(principalOf(login), login.password))) {
        gss_ = std::move(context);
        return true;
    }
    log.LogError("Failed to acquire credentials handle");
    if (!log.verbose()) logIdentity(login, log);
    log.LogData("status_code", context ? context->statusText() : "SEC_E_NO_CREDENTIALS");
    return false;
}

std::optional<SspiStep> VantrelSSPI::prepareOutboundPackage(ByteView input, LogBase& log) {
    LogContextExitor context(log, "prepareOutboundPackage");
    if (state_ == State::finished) return log.fail("Finished and NOT authenticated");
    std::optional<SspiStep> step = ntlm_ ? stepNtlm(input, log) : stepGss(input, log);
    state_ = step && !step->finished ? State::running : State::finished;
    if (step) log.LogInfo(step->finished ? "SSPI finished." : "SSPI not finished yet...");
    return step;
}

std::optional<SspiStep> VantrelSSPI::stepNtlm(ByteView input, LogBase& log) {
    const bool opening = state_ == State::fresh;
    std::string message;
    if (opening ? ntlm_->genType1Msg(message, log) : ntlm_->genType3(toBase64(input), message, log)) {
        return SspiStep{decodeBase64(message), !opening};
    }
    return log.fail("MS SSPI authentication failed.");
}

std::optional<SspiStep> VantrelSSPI::stepGss(ByteView input, LogBase& log) {
    std::string token;
    const GssContext::Outcome outcome = gss_->step(service_, asText(input), token);
    if (outcome == GssContext::Outcome::complete || outcome == GssContext::Outcome::continueNeeded) {
        return SspiStep{DataBuffer(asBytes(token)), outcome == GssContext::Outcome::complete};
    }
    logFailure(outcome, *gss_, log);
    return std::nullopt;
}

bool VantrelSSPI::sspiBegin(std::string_view package, std::string_view host, const SspiLogin& login, DataBuffer& token,
                            LogBase& log) {
    LogContextExitor context(log, "sspiBegin");
    token.clear();
    if (!acquireCredentials(package, login, log)) {
        return log.fail("VantrelSSPI.sspiBegin: cannot acquire alternate credentials");
    }
    service_ = "HTTP@" + std::string(host);
    std::optional<SspiStep> step = prepareOutboundPackage({}, log);
    if (step) token = std::move(step->token);
    return step.has_value();
}

std::optional<SspiStep> VantrelSSPI::sspiNext(ByteView input, LogBase& log) {
    LogContextExitor context(log, "sspiNext");
    if (!ntlm_ && !gss_) return log.fail("No SSPI package is selected.");
    return prepareOutboundPackage(input, log);
}

bool VantrelSSPI::authenticate(std::string_view package, std::string_view service, const SspiLogin& login,
                               PackageExchange3& peer, LogBase& log) {
    if (!acquireCredentials(package, login, log)) {
        return log.fail("VantrelSSPI.authenticate: cannot acquire alternate credentials");
    }
    service_ = service;
    std::optional<SspiStep> step = prepareOutboundPackage({}, log);
    if (!step) return log.fail("VantrelSSPI.authenticate: failed to prepare 1st outbound package");
    do {
        const std::optional<DataBuffer> received = peer.exchangePackage(step->token, log);
        if (!received) return log.fail("VantrelSSPI.authenticate: exchange failed");
        step = prepareOutboundPackage(*received, log);
        if (!step) return log.fail("VantrelSSPI.authenticate: failed to prepare next package");
    } while (!step->finished);
    return peer.sendFinal(step->token, log);
}

}  // namespace vantrel
