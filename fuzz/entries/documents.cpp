// JSON, XML, feeds, the links and robots.txt of crawled sites, and the images that carry XMP.
#include "api/json/cls_json_object.h"
#include "api/pdf/cls_pdf.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_string_array.h"
#include "api/web/cls_atom.h"
#include "api/web/cls_rss.h"
#include "api/xml/cls_xml.h"
#include "api/xml/cls_xmp.h"
#include "entry.h"
#include "fixtures.h"
#include "json/itida.h"
#include "json/json_array.h"
#include "json/json_object.h"
#include "net/url/url.h"
#include "web/spider/robots_rules.h"
#include "web/spider/spider_crawl.h"
#include "xml/xml_bytes.h"
#include "xml/xml_canon.h"
#include "xml/xmp/jpeg.h"
#include "xmldsig/dsig_verifier.h"

namespace vantrel::fuzz {

namespace {

/// The first line also serves as a path into the document.
void json(ByteView input, LogBase& log) {
    const std::string_view text = asText(input);
    JsonObject object;
    // The input is tried as an object, then as an array, then as ITIDA JSON. No attempt depends on
    // the success of another, so one input can reach all three.
    if (object.loadIntoDoc(DataBuffer(input), log)) {
        // The loop needs no member count: it ends at the first index for which nameAt gives no
        // name. Each name is also used as a path, so any path syntax inside it reaches the path
        // lookup.
        for (int i = 0; const auto name = object.nameAt(i); ++i) {
            ignore(object.stringOfPath(*name, log), object.intOfPath(*name, log), object.objectAt(i));
        }
        // Without a line break, find gives npos and substr takes the whole text as the path.
        ignore(object.stringOfPath(text.substr(0, text.find('\n')), log));
        ignore(object.findObjectWithMember("absent"), object.clone(), object.emit());
    }
    JsonArray array;
    std::string out;
    if (array.loadArrayText(text, log)) ignore(array.findString("a*", false), array.emitToSb(out));
    ignore(canonicalizeItidaJson(input, log));
}

void xml(ByteView input, LogBase& log) {
    const XmlHandle document = parseXmlDb(DataBuffer(input), log);
    // Both writers below dereference the handle, so a document that did not parse has to stop
    // here.
    if (!document) return;
    DataBuffer bytes;
    ignore(getXmlBytes(*document, bytes, log, {.compact = true}));
    ignore(getXmlUtf8(*document));
}

// Canonicalizes the text four times: each of the two algorithms with an empty fragment id and with
// the id "part". Comments are kept only with the empty id, so that flag needs no loop of its own.
// The prefix list matters to the exclusive algorithm, which treats the namespaces of those
// prefixes in the inclusive way.
void xmlCanon(ByteView input, LogBase& log) {
    for (const auto algorithm : {XmlCanonAlgorithm::kInclusive, XmlCanonAlgorithm::kExclusive}) {
        for (const std::string_view fragmentId : {"", "part"}) {
            XmlCanon canon{.algorithm = algorithm, .withComments = fragmentId.empty(), .inclusivePrefixes = {"p"}};
            std::string out;
            ignore(canon.xmlCanonicalize(asText(input), fragmentId, 0, out, log));
        }
    }
}

/// Every signature of the document, with an HMAC key for the HMAC ones; the time stamp and external files stay unread.
void xmlSignature(ByteView input, LogBase& log) {
    DSigVerifier verifier;
    if (!verifier.load(std::string(asText(input)), log)) return;
    verifier.setHmacKey(DataBuffer(asBytes("a shared secret")));
    // At most four signatures are checked, however many the document holds, which bounds the cost
    // of one input: with 50 of them, indexes 0 to 3 are used.
    for (int index = 0; index < std::min(verifier.numSignatures(), 4); ++index) {
        // The calls below take no index; they work on the signature selected here, so the selector
        // has to be set first in each round.
        verifier.setSelector(index);
        std::vector<std::string> certificates;
        ignore(verifier.verifySignature(true, log), verifier.verifyReferenceDigest(1, log),
               verifier.certificates(certificates, log), verifier.hasEncapsulatedTimeStamp(log));
    }
}

/// A short text could name a file, which the loader would read.
void rss(ByteView input, LogBase&) {
    const std::string_view text = asText(input);
    const auto feed = makeRef<ClsRss>();
    if (looksLikeFileName(text) || !feed->LoadRssString(text)) return;
    std::string out;
    ignore(feed->ToXmlString(out));
    const Ref<ClsRss> channel = feed->GetChannel(0);
    // A feed can load and still have no channel, and all that follows needs one.
    if (!channel) return;
    ignore(channel->GetImage(), channel->GetInt("ttl"));
    for (int index = 0; index < std::min(channel->get_NumItems(), 8); ++index) {
        const Ref<ClsRss> item = channel->GetItem(index);
        ignore(item->GetString("title", out), item->GetDateStr("pubDate", out),
               item->MGetAttr("enclosure", 0, "url", out));
        // Hands text that a getter left in out back as a date, so the setter meets input that need
        // not be a date at all.
        item->SetDateStr("pubDate", out);
    }
}

void atom(ByteView input, LogBase&) {
    const std::string_view text = asText(input);
    const auto feed = makeRef<ClsAtom>();
    if (!feed->LoadXml(text)) return;
    std::string out;
    ignore(feed->GetLinkHref("alternate", out), feed->GetElement("title", 0, out));
    for (int index = 0; index < std::min(feed->get_NumEntries(), 8); ++index) {
        const Ref<ClsAtom> entry = feed->GetEntry(index);
        ignore(entry->GetElement("content", 0, out), entry->GetElementDateStr("updated", 0, out),
               entry->GetPersonInfo("author", 0, "name", out), entry->GetElementDt("published", 0));
        // The whole feed text is put in as XHTML content, which gives the update something large
        // and nested to parse.
        entry->UpdateElementXHtml("summary", 0, text);
    }
    // The text has already loaded as a feed and now goes in again as an entry. This comes before
    // ToXmlString, so the writer also sees the changed feed.
    feed->AddEntry(text);
    ignore(feed->ToXmlString(out));
}

/// The page's links, each made absolute and tested as the crawl does.
void pageLinks(ByteView input, LogBase& log) {
    const UrlList avoid = {"*/skip/*"};
    // One value drives both flags of collectHyperlinks, so there are two passes, with both off and
    // with both on, and not four.
    for (const bool chop : {false, true}) {
        for (const std::string& link : collectHyperlinks(asText(input), avoid, chop, chop, log)) {
            // The base has a path of two levels, so a relative link such as ../d has a level to
            // climb.
            const std::string url = VantrelUrl::normalizeUrl(makeAbsoluteUrl("http://a.example/b/c", link));
            // The skip test gets the link as the page wrote it, while the other two get the
            // absolute, normalized form.
            ignore(isSkippedUrl(link), schemeTwin(url), VantrelUrl::getPathFromUrl(url));
        }
    }
}

void robotsTxt(ByteView input, LogBase&) {
    RobotsRules rules;
    rules.parse(asText(input));
    // Asks once for the wildcard agent and once for a named one, so that both general and specific
    // groups of rules are consulted.
    ignore(rules.excludes("/", "*"), rules.excludes("/private/x", "Bot"));
}

// Takes an image through load, read, edit, append and save, for both jpeg and tiff. The bytes come
// without a file name, so the extension tells the loader which format to expect. An image it
// refuses ends the function before anything is written.
void rewriteImage(ByteView image, std::string_view extension) {
    const auto xmp = makeRef<ClsXmp>();
    if (!xmp->LoadFromBuffer(image, extension)) return;
    // Without an embedded packet the reads and the edit are skipped, but the append and the save
    // still run, so the writer is also tried on images that had no metadata.
    if (const Ref<ClsXml> packet = xmp->GetEmbedded(0)) {
        std::string value;
        ignore(xmp->GetSimpleStr(*packet, "dc:format", value), xmp->GetArray(*packet, "dc:subject"));
        ignore(xmp->AddStructProp(*packet, "dc:creator", "dc:title", "value"));
    }
    ignore(xmp->Append(*xmp->NewXmp()));
    DataBuffer out;
    ignore(xmp->SaveToBuffer(out));
}

void jpeg(ByteView input, LogBase& log) {
    DataBuffer out;
    // Both helpers work on the raw input, and their results do not decide whether the XMP pass
    // below runs.
    ignore(Jpeg::getJpegInfo(input, log), Jpeg::writeJpegWithoutMetaData(input, out, log));
    rewriteImage(input, "jpg");
}

void tiff(ByteView input, LogBase&) {
    rewriteImage(input, "tif");
}

/// Its pages, its signatures and its security store.
void pdf(ByteView input, LogBase& log) {
    const auto document = makeRef<ClsPdf>();
    const auto bytes = makeRef<ClsBinData>();
    if (!bytes->AppendBinary(input) || !document->LoadBd(*bytes)) return;
    ignore(document->get_NumPages());
    // Capped at four like the XML signatures, since the count comes from the document and each
    // check is costly.
    for (int index = 0; index < std::min(document->get_NumSignatures(), 4); ++index) {
        ignore(document->VerifySignature(index, *makeRef<ClsJsonObject>()));
    }
    ignore(document->GetDss(*makeRef<ClsJsonObject>()), document->GetUnsignedSigFields(*makeRef<ClsJsonObject>()));
    // Signing reads much more of the document, and writes an update of it, but costs a signature.
    if (input.size() % 4 != 3) return;
    // Reached only when the size leaves a remainder of 3 after division by 4: 1003 bytes are
    // signed, 1004 are not. The choice rests on the size alone, so the same input takes the same
    // path on each run.
    const auto cert = ClsCert::createFromCert(rsaIdentity(), log);
    if (cert && document->SetSigningCert(*cert)) ignore(document->SignPdf(*makeRef<ClsJsonObject>(), "signed.pdf"));
}

}  // namespace

Entries documentEntries() {
    return {{"json", json},
            {"xml", xml},
            {"xml_canon", xmlCanon},
            {"xml_signature", xmlSignature},
            {"jpeg", jpeg},
            {"tiff", tiff},
            {"pdf", pdf},
            {"rss", rss},
            {"atom", atom},
            {"page_links", pageLinks},
            {"robots_txt", robotsTxt}};
}

}  // namespace vantrel::fuzz
