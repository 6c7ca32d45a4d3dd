// One walk over a KeyInfo element, which collects either the keys it offers or the certificates it holds or names.
#pragma once

#include <string>
#include <vector>

#include "crypto/keys/public_key.h"
#include "pki/x509/certificate.h"

namespace vantrel {

class LogBase;
class SystemCerts;
class TreeNode;

struct KeyInfoWalk {
    enum class Want { Keys, Certificates };

    Want want = Want::Keys;
    /// Where certificates that KeyInfo only names are sought; may be null.
    SystemCerts* finder = nullptr;
    /// The document, in which WS-Security token references are followed; may be null.
    TreeNode* document = nullptr;

    std::vector<_vnPublicKey> keys;
    /// The base64 of each certificate.
    std::vector<std::string> certificates;

    /// False when a source could not be read; what was found before stays.
    bool walk(const TreeNode& keyInfo, LogBase& log);

private:
    bool keyValues(const TreeNode& keyInfo, LogBase& log);
    void x509Data(const TreeNode& keyInfo, LogBase& log);
    bool securityTokenReference(const TreeNode& keyInfo, LogBase& log);
    bool tokenByReference(const TreeNode& reference, LogBase& log);
    bool tokenByThumbprint(const TreeNode& identifier, LogBase& log);
    void takeCertificate(const VantrelX509& certificate, LogBase& log);
    /// Decodes the text, notes the names and takes the certificate.
    bool takeCertBase64(std::string text, LogBase& log);
    void takeFound(Ref<Certificate> certificate, LogBase& log);
    bool seen(const std::string& key) const;

    std::vector<std::string> seen_;
};

/// The last certificate of an X509PKIPathv1 token, as base64.
std::optional<std::string> pkiPathV1ToCert(std::string_view tokenBase64, LogBase& log);

}  // namespace vantrel
