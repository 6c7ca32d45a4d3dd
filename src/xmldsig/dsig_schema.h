// The quirks of particular document schemas that signing and verification must reproduce, found from the text.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The host names by which documents of some tax and health authorities are recognised. An empty one never matches.
struct DSigAuthorityMarkers {
    std::string_view chileTax = "www.sii.cl";
    std::string_view mexicoTax = "www.sat.gob.mx";
    std::string_view colombiaTax = "dian.gov.co";
    std::string_view colombiaService = "wcf.dian.colombia";
    std::string_view italyHealthRecord = "fascicolosanitario.gov.it";
    std::string_view polandFinance = "mf.gov.pl";
    std::string_view polandRepository = "crd.gov.pl";
    std::string_view polandHealthIt = "csioz.gov.pl";
    std::string_view polandEHealth = "ezdrowie.gov.pl";
    std::string_view polandFinanceDocuments = "";
    std::string_view polandFinanceApplication = "";
};

inline constexpr DSigAuthorityMarkers kAuthorityMarkers{};

/// Whether the text holds the marker; an empty marker is never found.
bool hasMarker(std::string_view text, std::string_view marker);

struct DSigSchemaFlags {
    int dnStyle = 0;
    bool chileDte = false;
    size_t dteOffset = 0;
    std::string dteXml;
    bool dodaFragment = false;
    bool alwaysDupSortBug = false;
    bool peruUbl = false;
    bool dupSortBug = false;
    bool noSortBugRetry = false;
    bool skXmlSignedDoc = false;
    bool stpDocument = false;

    /// Clears the flags (but neither dnStyle nor the DTE text) and sets them again from the document.
    void checkSpecialCases(std::string_view xml, LogBase& log);
    bool sortBug() const { return alwaysDupSortBug || dupSortBug; }
};

inline constexpr std::string_view kSortBugInfo = "Will duplicate the XML canonicalization attribute sorting bug...";

}  // namespace vantrel
