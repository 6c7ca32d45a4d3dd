#include "pdf/signatures/pdf_sign_options.h"

#include <algorithm>
#include <string>

#include "core/log_base.h"
#include "json/json_object.h"

namespace vantrel {
namespace {

constexpr std::string_view kNames[] = {
    // Where the signature goes and how it looks.
    "page", "invisibleSignature", "sigTextLabel", "unsignedSignatureField", "appearance.fillUnsignedSignatureField",
    "appearance.x", "appearance.y", "appearance.width", "appearance.height", "appearance.margin_x",
    "appearance.margin_y", "appearance.fontScale", "appearance.text", "appearance.image", "appearance.imagePlacement",
    "appearance.imageOpacity", "annotReadOnly", "annotLockedContents", "lockAfterSigning", "lockSigAfterSigning",
    // The signature dictionary, the catalog and the information dictionary.
    "reason", "location", "contactInfo", "stringCharset", "subFilter", "subfilter", "SubFilter", "noPropBuild",
    "legalAttestation", "docMDP.add", "docMDP.accessPermissions", "info", "noUpdateMetaData",
    // The CMS signature.
    "hashAlgorithm", "signingAlgorithm", "embedCertChain", "includeRootCert", "ltvOcsp", "contentType", "messageDigest",
    "signingTime", "signingCertificate", "signingCertificateV2", "cmsAlgorithmProtection", "sMIMECapabilities",
    "microsoftRecipientInfo", "encrypKeyPref", "policyId.id", "policyId.hash", "policyId.hashAlg", "policyId.uri",
    "contentHint.text", "contentHint.oid", "timestampToken.enabled", "timestampToken.tsaUrl",
    "timestampToken.tsaUsername", "timestampToken.tsaPassword", "timestampToken.hashAlg", "timestampToken.policyOid",
    "timestampToken.addNonce", "timestampToken.requestTsaCert"};

bool isKnown(std::string_view path) {
    return std::ranges::find(kNames, path) != std::end(kNames);
}

/// Whether some known name lies below `path`, so that it is a group such as "appearance".
bool isGroup(std::string_view path) {
    return std::ranges::any_of(kNames, [path](std::string_view name) {
        return name.size() > path.size() && name.starts_with(path) && name[path.size()] == '.';
    });
}

/// The number of members that no step reads.
int checkMembers(const JsonObject& object, const std::string& prefix, LogBase& log) {
    int unknown = 0;
    for (int index = 0; index < object.size(); ++index) {
        const std::string path = prefix + object.nameAt(index).value_or("");
        // The members of "info" are the entries of the information dictionary, whatever their names.
        if (isKnown(path)) continue;
        if (const std::optional<JsonObject> group = object.objectAt(index); group && isGroup(path)) {
            unknown += checkMembers(*group, path + ".", log);
            continue;
        }
        log.LogData("unknownSignPdfOption", path);
        ++unknown;
    }
    return unknown;
}

}  // namespace

void logUnknownPdfSignOptions(const JsonObject& options, LogBase& log) {
    if (checkMembers(options, "", log) > 0) {
        log.LogInfo(
            "SignPdf ignores the options above: no step reads them. The documentation of SignPdf lists the "
            "names it reads.");
    }
}

}  // namespace vantrel
