// How a certificate on a card is asked for by one of its attributes: the criteria that the PKCS#11 search and the
// minidriver lookup share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;
class VantrelX509;

enum class CardCertCriterion {
    PrivateKey,         ///< the holder's own rule: which certificates have a reachable key
    SubjectDnWithTags,  ///< "CN=..,O=.." exactly
    SubjectDn,          ///< the values without attribute names, exactly
    IssuerCn,           ///< serial number in hex, ':', the issuer's CN, exactly
    Serial,             ///< serial number in hex, in any letter case
    PolicyOid,          ///< an OID of the certificate policies
    SubjectCn,          ///< the subject's CN, exactly
};

/// The criterion is trimmed and lower-cased, then tested for the words it contains. Only the PKCS#11 search knows
/// "privatekey" (and takes an empty criterion for it); elsewhere those fall to SubjectCn like any unknown word.
CardCertCriterion parseCardCertCriterion(std::string_view criterion, bool knowsPrivateKey);

/// The text that a criterion compares, as a listing shows it. Nothing when the certificate lacks it, and always nothing
/// for PrivateKey and PolicyOid.
std::optional<std::string> cardCertCriterionText(const VantrelX509& certificate, CardCertCriterion criterion,
                                                 LogBase& log);

/// Whether the certificate answers to the value. PrivateKey is the caller's to decide and never matches here. The
/// text compared is logged as "checking".
bool cardCertMatches(const VantrelX509& certificate, CardCertCriterion criterion, std::string_view value, LogBase& log);

}  // namespace vantrel
