#include "pki/card/card_database.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "pki/card/pkcs11_discovery.h"

namespace vantrel {
namespace {

struct CardDriver {
    std::string_view id;
    std::string_view name;
    std::string_view module;  ///< the file name of its PKCS#11 module on this system
};

struct CardRecord {
    std::string_view atr;
    std::string_view name;
    std::string_view driver;  ///< the id of its driver
    bool readOnly;
};

// Where two records carry one ATR, the first is the one found.
constexpr CardDriver kDrivers[] = {
    {"29a2bd60c4b841c686be68d2874c0c02", "Athena IDProtect", "opensc-pkcs11.so"},
    {"11A4BEA85E4C5D7EC6CDE452A70448A73EBE191B", "Siemens CardOS M 4.2 (SLE66CX642P)", "opensc-pkcs11.so"},
    {"39798896FC5DD6E2A96989718F694334275E0EAC", "National Identity Document: Slovenian eID", "opensc-pkcs11.so"},
    {"25fb0440047947539fd871831ac8477c", "Siemens Card CardOS M4.4", "opensc-pkcs11.so"},
    {"4785A4ECDF92D321F7419D0C447BEC810C609F19", "Giesecke & Devrient Sm@rtCafe 3.2", "opensc-pkcs11.so"},
    {"a466b91ce41b5164241b1b5df4e3d5bfe8c0c5c2", "CardOS v5.3", "opensc-pkcs11.so"},
    {"fea007cafe404e4fb56a8be39f60dc8f", "Safran Morpho", "opensc-pkcs11.so"},
    {"39b3d7a3662c4b48bb120d008dd18648", "SafeNet Authentication Client", "opensc-pkcs11.so"},
    {"3e3d68d231b442d381f856cc80d57f18", "SafeNet eToken", "opensc-pkcs11.so"},
    {"c4e60449442848c48af7b3fcf6a6f4a1", "Estonian eID Middleware", "onepin-opensc-pkcs11.so"},
    {"993988460d8f49a2ac519a2935f00533", "YubiKey", "libykcs11.so"},
    {"7d3a38d2d8294234a53d5845d6d116c4", "Aktiv Rutoken ECP", "opensc-pkcs11.so"},
    {"993988460d8f49a2ac519a2935f11533", "OpenSC driver", "opensc-pkcs11.so"},
    {"89648ea52ed24a799aff9f9ff363eef4", "Belgian eID Middleware", "libbeidpkcs11.so.0"},
    {"0ca280b5af17d6aa91af084f2d39d2a3", "Gemalto IDPrime MD", "opensc-pkcs11.so"},
    {"0da280b5ae17d6aa91af084f2e39d2a7", "IDGo 800 PKCS#11", "opensc-pkcs11.so"},
    {"3bcf3e1d4952cfa3e486934887f45a0f", "AET", "opensc-pkcs11.so"},
    {"579C86AFA2BF268C91D832E29AAEA0D06AB24D9B", "TunTrust TN Token", "opensc-pkcs11.so"},
    {"779F76AFA2BF267C91D832E29AAEA0D06AB22D9A", "Croation personal ID card (eID)", "opensc-pkcs11.so"},
    {"71789068c5ff4891aeeaf7fb9608a22f", "Gemalto Classic", "opensc-pkcs11.so"},
    {"445912C0D3A36598078024B49C87336F45B16EA9", "eOP Czech", "opensc-pkcs11.so"},
    {"709F7FAFA0BF267C91C832E29AAED0D06AB22D92", "Bit4id", "opensc-pkcs11.so"},
    {"DBADF7126B4E3656FA5E8CF2AE8D712DE953BC98", "Bit4id Universal Middleware", "opensc-pkcs11.so"},
    {"FB52636E98F44EBE837DB93C46721463", "Gemalto ID Go", "opensc-pkcs11.so"},
    {"244EAB624FE437DFDD4E3A2C0E01B7AA21191D69", "Nexus Personal", "opensc-pkcs11.so"},
    {"B967CCBF2E20B2EF3EDF0275206E706D517657F5", "NeoWave", "opensc-pkcs11.so"},
    {"3594851713311D2E0CB6BDB8FABAAFA0EE05E9FB", "HyperSECU", "opensc-pkcs11.so"},
    {"F4460DEC1A2DB75426614475E0C814C3CA849857", "Bit4id Universal Middleware", "opensc-pkcs11.so"},
    {"F4460DEC1A2DB75426614475E0C814C3CA849845", "AKIS", "opensc-pkcs11.so"},
    {"744a896a6a41bf2cb8f9c761f536e0f89d448026", "PTeid (GemSafe) 4", "opensc-pkcs11.so"},
    {"4485A4DCDF92D361F7418D0C447FEC810C609F12", "aetpkss", "opensc-pkcs11.so"},
};

constexpr CardRecord kCards[] = {
    {"3B9F958131FE9F006646530501001171DF000046000055", "TunTrust TN Token ", "579C86AFA2BF268C91D832E29AAEA0D06AB24D9B",
     false},
    {"3B9F958131FE9F006646530540081871DF000046000015", "TunTrust TN Token ", "579C86AFA2BF268C91D832E29AAEA0D06AB24D9B",
     false},
    {"3BFF1300008131FE450031B9640444ECC17394018082900012", "Croation personal ID card (eID)",
     "779F76AFA2BF267C91D832E29AAEA0D06AB22D9A", false},
    {"3BFF1800FF8131FE55006B0209030301010144534410318090", "Bit4ID", "709F7FAFA0BF267C91C832E29AAED0D06AB22D92", false},
    {"3BFF1800FF8131FE55006B02090200011101434E531131808E", "Infocamere CNS", "709F7FAFA0BF267C91C832E29AAED0D06AB22D92",
     false},
    {"3b9813400aa503010101ad1311", "National Identity Document: Belgian eID", "89648ea52ed24a799aff9f9ff363eef4",
     false},
    {"3B7F960000006A444E4965200101550410039000", "National Identity Document: Spanish eID ",
     "993988460d8f49a2ac519a2935f11533", true},
    {"3B7D94000080318065B0831100C883009000", "National Identity Document: Republic of Lithuania eID",
     "71789068c5ff4891aeeaf7fb9608a22f", true},
    {"3b7d96000080318065b0830201f383009000", "Gemalto IDClassic 340", "71789068c5ff4891aeeaf7fb9608a22f", false},
    {"3BDF18008131FE580031B964050E010073B401D300000022", "National Identity Document: Slovak eID",
     "39798896FC5DD6E2A96989718F694334275E0EAC", true},
    {"3BF81300008131FE454A434F5076323431B7", "National Identity Document: Nigerian eID",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BF9180000C00A31FE4553462D3443432D303181", "National Identity Document: Estonian eID",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BF81300008131FE454A434F5076323431B7", "National Identity Document: Nigerian eID",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFE9400FF80B1FA451F0345737445494420", "National Identity Document: Broken Estonian eID 1.1 warm",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFE9400FF80B1FA451F034573744549442076657220312E3043", "National Identity Document: Estonian eID 1.0 cold",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3B6E00FF4573744549442076657220312E30", "National Identity Document: Estonian eID 1.0 cold",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BDE18FFC080B1FE451F034573744549442076657220312E302B", "National Identity Document: Estonian eID 1.0 cold 2006",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3B5E11FF4573744549442076657220312E30", "National Identity Document: Estonian eID 1.0 warm 2006",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3b6e00004573744549442076657220312e30", "National Identity Document: Estonian eID 1.1 cold",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFE1800008031FE454573744549442076657220312E30A8", "National Identity Document: Estonian eID 3.0 (dev1) cold",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFE1800008031FE45803180664090A4561B168301900086", "National Identity Document: Estonian eID 3.0 (dev1) warm",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFE1800008031FE45803180664090A4162A0083019000E1", "National Identity Document: Estonian eID 3.0 (dev2) warm",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFF9600008131FE4380318065B085040120120FFF829000D0", "PTeid (GemSafe) 4",
     "744a896a6a41bf2cb8f9c761f536e0f89d448026", true},
    {"3BFE1800008031FE45803180664090A4162A00830F9000EF",
     "National Identity Document: Estonian eID 3.0 (18.01.2011) warm", "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BFA1800008031FE45FE654944202F20504B4903", "National Identity Document: Estonian eID 3.5 cold",
     "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3BDF960081B1FE451F838073CC91CBF9A0000003080000100079", "USG:Executive Office of the President",
     "993988460d8f49a2ac519a2935f11533", true},
    {"3BDB9600801F030031C064B0F310000F900088", "USG:Department of Veterans Affairs", "993988460d8f49a2ac519a2935f11533",
     true},
    {"3BDF960081B1FE451F838073CC91CBF9A0000003080000100079", "USG:State Department", "993988460d8f49a2ac519a2935f11533",
     true},
    {"3BFE1800008131FE458031815448534D31738021408107FA", "Nitrokey Nitrokey HSM", "993988460d8f49a2ac519a2935f11533",
     false},
    {"3B7D18000000487970734944205333079000", "Safran Morpho YpsID S3", "fea007cafe404e4fb56a8be39f60dc8f", false},
    {"3B7A18000000487970734944205333", "Safran Morpho YpsID S3 - French Customs", "fea007cafe404e4fb56a8be39f60dc8f",
     false},
    {"3B941881B1807D1F0319C80050DC", "GoldKey Security PIV Token", "993988460d8f49a2ac519a2935f00533", false},
    {"3bff0000008131004380318065b000000000120ffe82900000", "Gemalto IDPrime v2+ .NET",
     "39b3d7a3662c4b48bb120d008dd18648", false},
    {"3B8980014A434F5032343252324A", "NXP JCOP J3D", "993988460d8f49a2ac519a2935f11533", false},
    {"3BD518008131FE7D8073C82110F4", "SafeNet eToken 5100", "39b3d7a3662c4b48bb120d008dd18648", false},
    {"3BD5180081313A7D8073C8211030", "SafeNet eToken 5110", "39b3d7a3662c4b48bb120d008dd18648", false},
    {"3bff1100008131fe4d8025a00000005657444b3333300600d0", "Datakey 32K PKI Smart Card Model 330",
     "39b3d7a3662c4b48bb120d008dd18648", false},
    {"3BFC1300008131FE15597562696B65794E454F7233E1", "Yubico Yubikey NEO OTP+U2F+CCID",
     "993988460d8f49a2ac519a2935f00533", true},
    {"3BFD1300008131FE158073C021C057597562694B657940", "Yubico Yubikey 4 OTP+U2F+CCID",
     "993988460d8f49a2ac519a2935f00533", true},
    {"3BF81300008131FE15597562696B657934D4", "Yubico Yubikey 4 OTP+U2F+CCID", "993988460d8f49a2ac519a2935f00533", true},
    {"3BF81800008031FE45FE415A452044495433", "AzeDIT 3.5 cold", "c4e60449442848c48af7b3fcf6a6f4a1", true},
    {"3b8b015275746f6b656e20445320c1", "Rutoken ECP (DS)", "7d3a38d2d8294234a53d5845d6d116c4", false},
    {"3b9f958131fe9f006646530501001171df000003900080", "FT ePass2003Auto", "993988460d8f49a2ac519a2935f11533", false},
    {"3BFC180000813180459067464A00642D70C172FEE0FE", "PivKey T800", "993988460d8f49a2ac519a2935f11533", true},
    {"3B9F958131FE9F006646530510001171DF000000000002", "PivKey T600", "993988460d8f49a2ac519a2935f11533", true},
    {"3bf99600008131fe45535049564b4559373028", "PIVKey SLE78 (28)", "993988460d8f49a2ac519a2935f11533", true},
    {"3BDA11FF81B1FE551F0300318473800180009000E4", "Gnuk OpenPGP Token (PKI)", "993988460d8f49a2ac519a2935f11533",
     false},
    {"3BF81800FF8131FE454A434F507632343143", "AET Smartcard", "3bcf3e1d4952cfa3e486934887f45a0f", false},
    {"3BD218008131FE58C90316", "CardOS V5.3", "a466b91ce41b5164241b1b5df4e3d5bfe8c0c5c2", false},
    {"3BFD1800008031FE45736674652D63643038302D6E66DC", "Nonus SmartNonus [BR]", "3bcf3e1d4952cfa3e486934887f45a0f",
     false},
    {"3B7F96000080318065B084413DF6120FFE829000", "Gemalto IDPrime MD", "0ca280b5af17d6aa91af084f2d39d2a3", false},
    {"3B7F96000080318065B0850300EF120FFE829000", "Gemalto IDPrime MD 840 (PKI) / IDGo 800 PKCS#11",
     "0da280b5ae17d6aa91af084f2e39d2a7", false},
    {"3BD21802C10A31FE58C80D51", "Siemens Card CardOS M4.4", "25fb0440047947539fd871831ac8477c", true},
    {"3BF21800FFC10A31FE55C8068A", "Aladdin Knowledge Systems eToken Pro 64k (4.2)",
     "11A4BEA85E4C5D7EC6CDE452A70448A73EBE191B", false},
    {"3BDC18FF8191FE1FC38073C8211366010B0352000538", "Athena IDProtect Smart Card Logon Card",
     "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3B9F958131FE9F006646530551003371DF000000000061", "HyperSECU", "3594851713311D2E0CB6BDB8FABAAFA0EE05E9FB", false},
    {"3BDC18FF8091FE1FC38073C8211366010B0352000539", "Digital Signature Costa Rica (eID)",
     "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3BD595FF8091FE1FC38073C8211385", "Athena IDProtect - Cryptographic Java Card", "29a2bd60c4b841c686be68d2874c0c02",
     false},
    {"3BDF18008131FE7D006B020C0182010101434E53103180EC", "Athena ASEPCOS-TS/CNS 1.82",
     "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3BDF18008131FE7D006B150C0181011101434E53103180E8", "Athena ASEPCOS-TS/CNS 1.81",
     "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3BDF18008131FE7D006B150C0181010101434E53103180F8", "Athena ASEPCOS-TS/CNS 1.81",
     "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3BDF18008131FE7D006B020C0182011101434E53103180FC",
     "Italian healtcare card (TS) National Service Card (CNS) (HealthCare)", "29a2bd60c4b841c686be68d2874c0c02", false},
    {"3B7D96000080318065B0A31101F383009000", "Telia EID IP5a (eID)", "993988460d8f49a2ac519a2935f11533", false},
    {"3b7e9400008025d20310010056000000020200", "National Identity Document: Czech eID (since 7/2018)",
     "445912C0D3A36598078024B49C87336F45B16EA9", false},
    {"3BFF9600FF8131FE55006B02090403010101434E5310318014", "Incard J-Sign 2048",
     "DBADF7126B4E3656FA5E8CF2AE8D712DE953BC98", false},
    {"3BFF1800008131FE55006B02090403010101434E5310318065", "Incard J-Sign 2048",
     "DBADF7126B4E3656FA5E8CF2AE8D712DE953BC98", false},
    {"3BDA13FF8131FB468012392F31C173C601C03B", "Individual Number Card ", "993988460d8f49a2ac519a2935f11533", false},
    {"3BF99600008131FE4553434537200E00202028", "StarSign Crypto USB Token", "3bcf3e1d4952cfa3e486934887f45a0f", false},
    {"3B1696417374726964", "Gemalto IDPrime .NET", "FB52636E98F44EBE837DB93C46721463", false},
    {"3B7F96000080318065B0855956FB120FFE829000", "MD840", "FB52636E98F44EBE837DB93C46721463", false},
    {"3b7f96000080318065b084565110120ffe829000", "Gemalto IDBridge CT30", "FB52636E98F44EBE837DB93C46721463", false},
    {"3B7D96000080318065B0830201F383009000", "Gemalto IDClassic 340", "244EAB624FE437DFDD4E3A2C0E01B7AA21191D69",
     false},
    {"3BF91800008031FE4580574E454F574156457D", "Charismathics", "B967CCBF2E20B2EF3EDF0275206E706D517657F5", false},
    {"3BFF1800008131FE45006B04050100012101434E5310318059", "National Service Card (CNS)",
     "F4460DEC1A2DB75426614475E0C814C3CA849857", false},
    {"3B9F968131FE45806755454B41451293318073B3A1806B", "AKIS", "F4460DEC1A2DB75426614475E0C814C3CA849845", false},
    {"3BFD1800008131FE4553434536302D43433038312D46C2", "Giesecke & Devrient StarSign USB Token",
     "4485A4DCDF92D361F7418D0C447FEC810C609F12", false},
    {"3BF71800008031FE45736674652D6E66C4", "Giesecke & Devrient Sm@rtCafe 3.2",
     "4785A4ECDF92D321F7419D0C447BEC810C609F19", false},
};

// Every card of this family answers with an ATR of its own; they all use the driver of this one.
constexpr std::string_view kFamilyPrefix = "3B9F958131FE9F0066465305";
constexpr std::string_view kFamilyMarker = "71DF0000460000";
constexpr std::string_view kFamilyAtr = "3B9F958131FE9F006646530540081871DF000046000015";

constexpr const CardDriver* driverOf(const CardRecord& card) {
    for (const CardDriver& driver : kDrivers) {
        if (driver.id.size() == card.driver.size() && driver.id == card.driver) return &driver;
    }
    return nullptr;
}

constexpr bool everyCardHasItsDriver() {
    for (const CardRecord& card : kCards) {
        if (!driverOf(card)) return false;
    }
    return true;
}

static_assert(everyCardHasItsDriver());

std::string normalisedAtr(std::string_view atrHex) {
    std::string atr = upperAscii(trimmed(atrHex));
    if (atr.starts_with(kFamilyPrefix) && containsSubstring(atr, kFamilyMarker)) atr = kFamilyAtr;
    return atr;
}

}  // namespace

std::optional<CardDriverInfo> cardDataLookupAtr(std::string_view atrHex, LogBase& log) {
    LogContextExitor context(log, "cardDataLookupAtr");
    const std::string atr = normalisedAtr(atrHex);
    for (const CardRecord& card : kCards) {
        if (!equalsIgnoreCase(card.atr, atr)) continue;
        const CardDriver* driver = driverOf(card);
        if (!driver) return log.fail("Did not find driver record.");
        std::string path = locatePkcs11Module(driver->module);
        log.LogData("path", path.empty() ? driver->module : path);
        return CardDriverInfo{
            std::string(card.name), card.readOnly, {path.empty() ? std::string(driver->module) : std::move(path)}};
    }
    return std::nullopt;
}

}  // namespace vantrel
