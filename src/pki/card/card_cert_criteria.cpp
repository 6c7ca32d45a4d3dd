#include "pki/card/card_cert_criteria.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "pki/x509/x509.h"

namespace vantrel {
namespace {

constexpr std::string_view kPoliciesOid = "2.5.29.32";

struct CriterionWord {
    std::string_view word;
    CardCertCriterion criterion;
};

// Tested in this order: the first word that the criterion contains decides.
constexpr CriterionWord kWords[] = {
    {"subjectdn_withtags", CardCertCriterion::SubjectDnWithTags},
    {"subjectdn", CardCertCriterion::SubjectDn},
    {"issuercn", CardCertCriterion::IssuerCn},
    {"serial", CardCertCriterion::Serial},
    {"policyoid", CardCertCriterion::PolicyOid},
};

// ASCII letters and the Latin-1 capitals, as the criteria have always been compared.
std::string lowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUpper(c) || (byte >= 0xC0 && byte <= 0xDF)) c = static_cast<char>(byte + 0x20);
    }
    return lower;
}

bool hasPolicy(const VantrelX509& certificate, std::string_view oid, LogBase& log) {
    const std::optional<std::string> policies = certificate.getExtensionXml(kPoliciesOid, log);
    if (!policies) return false;
    const std::string wanted = "<oid>" + std::string(trimmed(oid)) + "</oid>";
    return containsSubstring(*policies, wanted);
}

}  // namespace

CardCertCriterion parseCardCertCriterion(std::string_view criterion, bool knowsPrivateKey) {
    const std::string lower = lowerCased(trimmed(criterion));
    if (knowsPrivateKey && (lower.empty() || containsSubstring(lower, "privatekey"))) {
        return CardCertCriterion::PrivateKey;
    }
    for (const CriterionWord& entry : kWords) {
        if (containsSubstring(lower, entry.word)) return entry.criterion;
    }
    return CardCertCriterion::SubjectCn;
}

std::optional<std::string> cardCertCriterionText(const VantrelX509& certificate, CardCertCriterion criterion,
                                                 LogBase& log) {
    std::string text;
    switch (criterion) {
        case CardCertCriterion::SubjectDnWithTags: text = certificate.getSubjectDN(log); break;
        case CardCertCriterion::SubjectDn: text = certificate.getSubjectDN_noTags(); break;
        case CardCertCriterion::IssuerCn: {
            const std::string serial = certificate.getSerialNumber();
            const std::string issuer = certificate.issuerCN();
            if (serial.empty() || issuer.empty()) return std::nullopt;
            text = serial + ":" + issuer;
            break;
        }
        case CardCertCriterion::Serial: text = certificate.getSerialNumber(); break;
        case CardCertCriterion::SubjectCn: text = certificate.subjectCN(); break;
        case CardCertCriterion::PrivateKey:
        case CardCertCriterion::PolicyOid: return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

bool cardCertMatches(const VantrelX509& certificate, CardCertCriterion criterion, std::string_view value,
                     LogBase& log) {
    if (criterion == CardCertCriterion::PrivateKey) return false;
    if (criterion == CardCertCriterion::PolicyOid) return hasPolicy(certificate, value, log);
    const std::optional<std::string> text = cardCertCriterionText(certificate, criterion, log);
    if (!text) return false;
    log.LogData("checking", *text);
    return criterion == CardCertCriterion::Serial ? equalsIgnoreCase(*text, value) : *text == value;
}

}  // namespace vantrel
