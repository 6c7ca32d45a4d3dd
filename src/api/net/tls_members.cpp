#include "api/net/tls_members.h"

#include "api/pki/cls_cert.h"
#include "frame/binding.h"
#include "frame/method_frame.h"
#include "net/tls/cls_tls.h"

namespace vantrel {
namespace {

template <auto setting, class Value>
void change(ClsBase& object, Value value) {
    auto& settings = dynamic_cast<_clsTls&>(object);
    if constexpr (std::is_member_function_pointer_v<decltype(setting)>) {
        (settings.*setting)(value);
    } else {
        settings.*setting = value;
    }
    LogNull log;
    settings.tlsSettingsChanged(log);
}

template <auto member, class Value = std::string_view>
Member settingField(std::string_view name, std::string_view summary) {
    Member row = field<member>(name, summary);
    row.set = query<change<member, Value>>(name, summary).call;
    return row;
}

bool presentChain(SharedCertChain chain, _clsTls& settings, MethodFrame& call) {
    settings.clientCertChain = std::move(chain);
    if (settings.clientCertChain) settings.tlsSettingsChanged(call.log());
    return call.finish(settings.clientCertChain != nullptr);
}

bool setSslClientCert(ClsBase& object, ClsCert& cert) {
    MethodFrame call(object, "SetSslClientCert");
    auto& settings = dynamic_cast<_clsTls&>(object);
    settings.mergeSysCerts(cert, call.log());
    settings.clientCertChain = nullptr;
    if (!cert.certificate()) return call.fail("No certificate.");
    return presentChain(buildSslClientCertChain(cert.certificate(), settings.systemCerts(), call.log()), settings,
                        call);
}

bool setSslClientCertPem(ClsBase& object, std::string_view pemOrPath, std::string_view password) {
    MethodFrame call(object, "SetSslClientCertPem");
    auto& settings = dynamic_cast<_clsTls&>(object);
    return presentChain(buildSslClientCertChainPem(pemOrPath, password, settings.systemCerts(), call.log()), settings,
                        call);
}

bool setSslClientCertPfx(ClsBase& object, std::string_view path, std::string_view password) {
    MethodFrame call(object, "SetSslClientCertPfx");
    auto& settings = dynamic_cast<_clsTls&>(object);
    return presentChain(buildSslClientCertChainPfx(path, password, settings.systemCerts(), call.log()), settings, call);
}

void setSslCertRequirement(ClsBase& object, std::string_view name, std::string_view value) {
    MethodFrame call(object, "SetSslCertRequirement");
    auto& settings = dynamic_cast<_clsTls&>(object);
    settings.setSslCertRequirement(name, value);
    settings.tlsSettingsChanged(call.log());
}

}  // namespace

Members tlsProtocolMembers() {
    return {
        property<&_clsTls::get_SslProtocol, change<&_clsTls::put_SslProtocol, std::string_view>>(
            "SslProtocol", "The versions to accept, such as 'TLS 1.3' or 'TLS 1.2 or higher'; 'DEFAULT' takes any."),
        property<&_clsTls::get_SslAllowedCiphers, change<&_clsTls::put_SslAllowedCiphers, std::string_view>>(
            "SslAllowedCiphers",
            "'best-practices', or suite names and keywords such as 'aes256, rsa2048'; empty for all."),
        settingField<&_clsTls::TlsPinSet>("TlsPinSet",
                                          "The server's permitted public keys: 'sha256, base64, pin, ...'."),
    };
}

Members tlsResultMembers() {
    return {
        readOnlyField<&_clsTls::TlsVersion>("TlsVersion", "The version that the last handshake agreed on."),
        readOnlyField<&_clsTls::TlsCipherSuite>("TlsCipherSuite",
                                                "The cipher suite that the last handshake agreed on."),
    };
}

Members tlsVerifyMembers() {
    return {settingField<&_clsTls::RequireSslCertVerify, bool>(
        "RequireSslCertVerify", "Whether the server's chain and host name are verified. Off by default: turn it on.")};
}

Members sniMembers() {
    return {settingField<&_clsTls::SniHostname>(
        "SniHostname", "The server name to send when the host is an IPv4 address or localhost.")};
}

Members alpnMembers() {
    return {
        settingField<&_clsTls::AlpnProtocol>("AlpnProtocol", "The application protocol to offer in the handshake.")};
}

Members tlsClientCertMembers() {
    return {
        action<setSslClientCert>("SetSslClientCert(cert)", "Sets the certificate for servers that ask for one."),
        action<setSslClientCertPem>("SetSslClientCertPem(pemDataOrPath, password)",
                                    "The same from a PEM text or file that holds the private key too."),
        action<setSslClientCertPfx>("SetSslClientCertPfx(path, password)", "The same from a PKCS#12 file."),
    };
}

Members tlsRequirementMembers() {
    return {query<setSslCertRequirement>(
        "SetSslCertRequirement(name, value)",
        "Demands that the server's SAN, SubjectDN, IssuerDN, SubjectCN or IssuerCN match a pattern.")};
}

}  // namespace vantrel
