// What the library reads back from disk or from a caller's text: tables, the XML certificate vault, packed XML, and the
// cookie, cache and certificate store files that another program may have written.
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_store.h"
#include "api/text/cls_hashtable.h"
#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "api/xml/cls_xml.h"
#include "entry.h"
#include "fixtures.h"
#include "net/http/cache_files.h"
#include "net/http/cookie_store.h"
#include "pki/card/container_map.h"
#include "pki/store/cert_mgr.h"

namespace vantrel::fuzz {

namespace {

/// Read as a query string, or as the table's own XML when it starts with '<'.
void hashtable(ByteView input, LogBase&) {
    const auto table = makeRef<ClsHashtable>();
    const auto builder = makeRef<ClsStringBuilder>();
    if (asText(input).starts_with('<')) {
        ignore(builder->Append(asText(input)), table->AddFromXmlSb(*builder));
    } else {
        ignore(table->AddQueryParams(asText(input)));
    }
    std::string value;
    ignore(table->LookupStr("a", value), table->LookupInt("b"), table->GetKeys(*makeRef<ClsStringTable>()));
    ignore(table->ToXmlSb(*makeRef<ClsStringBuilder>()));
}

void certVault(ByteView input, LogBase& log) {
    CertMgr certs;
    if (!certs.loadXml(asText(input), log)) return;
    for (size_t i = 0; i < certs.getNumCerts() && i < 8; ++i) ignore(certs.getCert(i, log));
    ignore(certs.findBySubjectPart("CN", "localhost", log), certs.findCertByEmailAddress("a@example.com", log));
    ignore(certs.getXml());
}

/// A document whose content, or whose whole tree, was packed by ZipContent or ZipTree.
void packedXml(ByteView input, LogBase&) {
    const auto xml = makeRef<ClsXml>();
    if (!xml->LoadXml(asText(input))) return;
    ignore(xml->UnzipTree());
    for (int i = 0; i < xml->get_NumChildren() && i < 8; ++i) {
        if (const Ref<ClsXml> child = xml->GetChild(i)) ignore(child->UnzipContent());
    }
    ignore(xml->UnzipContent(), xml->GetXml());
}

/// The cookies of a domain, as a file of the cookie directory.
void cookieFile(ByteView input, LogBase& log) {
    CookieMgr cookies;
    cookies.cookieDir = ".";
    const std::optional<std::string> name = CookieMgr::cookieFileNameForDomain("example.com");
    asFile(input, *name);
    ignore(cookies.getCookieHeader("www.example.com", true, "/a/b", log));
    ignore(cookies.getCookieHeader("example.com", false, "/", log));
}

/// An entry of the HTTP cache.
void cacheFile(ByteView input, LogBase& log) {
    CacheFiles cache;
    cache.addRoot(".");
    const std::optional<std::string> path = cache.keyToFilePath("https://example.com/a", log);
    if (!path) return;
    asFile(input, *path);
    if (const auto header = cache.fetchHeader("https://example.com/a", "Not a cache file.", log)) {
        ignore(header->hasExpired());
    }
    ignore(cache.fetchEntry("https://example.com/a", log));
}

/// A file store of certificates.
void certStoreFile(ByteView input, LogBase&) {
    const auto store = makeRef<ClsCertStore>();
    if (!store->OpenFileStore(asFile(input, "certs.store"), true)) return;
    for (int i = 0; i < store->get_NumCertificates() && i < 8; ++i) ignore(store->GetCertificate(i));
    ignore(store->get_NumEmailCerts());
}

/// A card's container map, its records read and changed where they lie.
void containerMap(ByteView input, LogBase&) {
    DataBuffer bytes(input);
    ContainerMap map(bytes);
    for (size_t i = 0; i < map.size(); ++i) {
        ContainerRecord record = map.record(i);
        ignore(record.name(), record.isValid(), record.signatureKeyBits(), record.exchangeKeyBits());
        if (record.isDefault()) map.makeDefault(i);
    }
    map.growTo(map.size() + 1);
    map.record(map.size() - 1).setName(asText(input.subspan(0, std::min<size_t>(input.size(), 100))));
}

}  // namespace

Entries storeEntries() {
    return {{"hashtable", hashtable},       {"cert_vault", certVault}, {"packed_xml", packedXml},
            {"cookie_file", cookieFile},    {"cache_file", cacheFile}, {"cert_store_file", certStoreFile},
            {"container_map", containerMap}};
}

}  // namespace vantrel::fuzz
