#include "api/pki/cls_csr.h"

#include <algorithm>
#include <tuple>

#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "asn1/der_writer.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/pem_armour.h"
#include "frame/method_frame.h"
#include "net/socket/ip_address.h"

namespace vantrel {
namespace {

constexpr std::string_view kPemLabel = "CERTIFICATE REQUEST";

// In the order of their tags.
constexpr std::string_view kNameTypes[] = {
    "othername", "rfc822name",   "dnsname", "x400address", "directoryname", "edipartyname", "uniformresourceindicator",
    "ipaddress", "registeredid",
};
constexpr uint32_t kDnsName = 2;
constexpr uint32_t kIpAddress = 7;

AsnTag stringTypeNamed(std::string_view name) {
    if (containsSubstringNoCase(name, "IA5")) return asn::kIa5String;
    return containsSubstringNoCase(name, "Printable") ? asn::kPrintableString : asn::kUtf8String;
}

}  // namespace

std::string ClsCsr::subjectValue(Text oid) const {
    LogNull quiet;
    return request_.getSubjectFieldByOid(oid, quiet).value_or("");
}

void ClsCsr::setSubjectValue(Text oid, AsnTag stringType, Text value) {
    LogNull quiet;
    std::ignore = request_.setSubjectField(oid, stringType, value, quiet);
}

bool ClsCsr::GetSubjectField(Text oid, std::string& out) {
    MethodFrame call(*this, "GetSubjectField");
    const std::optional<std::string> value = request_.getSubjectFieldByOid(oid, log());
    out = value.value_or("");
    return call.finish(value.has_value());
}

bool ClsCsr::SetSubjectField(Text oid, Text value, Text asnType) {
    MethodFrame call(*this, "SetSubjectField");
    return call.finish(request_.setSubjectField(oid, stringTypeNamed(asnType), value, log()));
}

bool ClsCsr::AddSan(Text type, Text value) {
    MethodFrame call(*this, "AddSan");
    const auto* known = std::ranges::find(kNameTypes, lowerAscii(trimmed(type)));
    const uint32_t choice = known == std::end(kNameTypes) ? kDnsName : static_cast<uint32_t>(known - kNameTypes);
    alternativeNames_.push_back({choice, std::string(value)});
    return call.finish(true);
}

std::optional<DataBuffer> ClsCsr::encodeAlternativeNames(LogBase& log) const {
    if (alternativeNames_.empty()) return DataBuffer();
    DerWriter out;
    out.begin(asn::kSequence);
    for (const auto& [choice, value] : alternativeNames_) {
        if (choice != kIpAddress) {
            out.string(asn::contextPrimitive(choice), value);
        } else if (const std::optional<Ipv4Address> address = parseIpv4(value)) {
            out.primitive(asn::contextPrimitive(choice), *address);
        } else {
            log.LogError("Invalid IPv4 SAN address");
            log.LogData("IPAddress", value);
            return std::nullopt;
        }
    }
    out.end();
    return out.take();
}

bool ClsCsr::sign(const _vnPublicKey& key, LogBase& log) {
    const std::optional<DataBuffer> names = encodeAlternativeNames(log);
    const RequestSigning how{_vnHash::hashId(HashAlgorithm), PssPadding, _vnHash::hashId(MgfHashAlg)};
    return names && request_.sign(key, *names, how, log);
}

bool ClsCsr::GenCsrBd(ClsPrivateKey& key, ClsBinData& out) {
    MethodFrame call(*this, "GenCsrBd");
    out.data.clear();
    if (!sign(key.key, log())) return call.finish(false);
    out.data.append(request_.der());
    return call.finish(true);
}

bool ClsCsr::GenCsrPem(ClsPrivateKey& key, std::string& out) {
    MethodFrame call(*this, "GenCsrPem");
    if (!sign(key.key, log())) return call.finish(false);
    appendPemBlock(kPemLabel, request_.der(), out);
    return call.finish(true);
}

bool ClsCsr::LoadCsrPem(Text pem) {
    MethodFrame call(*this, "LoadCsrPem");
    const std::vector<PemBlock> blocks = scanPemBlocks(pem, log());
    const auto block = std::ranges::find(blocks, kPemLabel, &PemBlock::label);
    if (block == blocks.end()) return call.fail("The PEM holds no CERTIFICATE REQUEST.");
    return call.finish(request_.loadDer(block->getDecodedBody(), log()));
}

bool ClsCsr::GetPublicKey(ClsPublicKey& out) {
    MethodFrame call(*this, "GetPublicKey");
    std::optional<_vnPublicKey> key = request_.getPublicKey(log());
    if (key) out.key = std::move(*key);
    return call.finish(key.has_value());
}

bool ClsCsr::VerifyCsr() {
    MethodFrame call(*this, "VerifyCsr");
    return call.finish(request_.verify(log()));
}

}  // namespace vantrel
