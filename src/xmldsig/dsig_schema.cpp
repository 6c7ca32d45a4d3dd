/*
 * Recognises special documents by searching their raw text, without parsing, and records what the
 * transforms must do differently. The tests in the chain exclude one another and the first match
 * wins, while the SignedDoc test stands apart and can add its flag to any outcome.
 */
#include "xmldsig/dsig_schema.h"

#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel {

bool hasMarker(std::string_view text, std::string_view marker) {
    return !marker.empty() && containsSubstring(text, marker);
}

void DSigSchemaFlags::checkSpecialCases(std::string_view xml, LogBase& log) {
    chileDte = dodaFragment = alwaysDupSortBug = peruUbl = dupSortBug = noSortBugRetry = skXmlSignedDoc = false;
    stpDocument = false;
    const DSigAuthorityMarkers& hosts = kAuthorityMarkers;
    if (hasMarker(xml, hosts.chileTax)) {
        noSortBugRetry = chileDte = true;
        // The DTE text is filled in later, and only if the element is found, so text from an
        // earlier document must not remain.
        dteXml.clear();
    } else if (containsSubstring(xml, "urn:sunat:names:specification:ubl:peru")) {
        peruUbl = true;
        dnStyle = 3;
    } else if (hasMarker(xml, hosts.polandFinanceDocuments) || hasMarker(xml, hosts.polandFinance) ||
               containsSubstring(xml, "urn:hl7-org:") || hasMarker(xml, hosts.italyHealthRecord) ||
               hasMarker(xml, hosts.polandRepository)) {
        log.LogInfo(kSortBugInfo);
        dupSortBug = true;
    } else if (hasMarker(xml, hosts.polandHealthIt)) {
        log.LogInfo(kSortBugInfo);
        alwaysDupSortBug = dupSortBug = true;
    } else if (containsSubstring(xml, "urn:cma:stp:xsd:stp")) {
        stpDocument = true;
    } else if (hasMarker(xml, hosts.mexicoTax) && containsSubstring(xml, "<doda>")) {
        // transformReference then digests only the part from <doda> to </doda>.
        dodaFragment = true;
    }
    if (containsSubstring(xml, "<SignedDoc ") && containsSubstring(xml, "SK-XML")) skXmlSignedDoc = true;
}

}  // namespace vantrel
