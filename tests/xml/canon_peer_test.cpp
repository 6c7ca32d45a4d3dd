// Random documents, free of the departures listed in xml_canon.h, against xmllint's canonical forms (which keep
// comments), and selected elements against the forms that xmlsec1 digests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "core/log_base.h"
#include "xml/xml_canon.h"

namespace vantrel {
namespace {

/// Each prefix keeps one URI throughout, so that no prefix is ever rebound.
constexpr std::string_view kPrefixes[] = {"a", "b", "c"};
constexpr std::string_view kTexts[] = {"x", " y z ", "&amp;", "&lt;&gt;", "\"'", "&#233;", "&#x1F600;", "\n", "é€"};
constexpr std::string_view kValues[] = {"x", " y  z ", "&amp;&quot;", "&lt;>'", "&#233;", "&#x1F600;", "é€", ""};

struct Writer {
    std::mt19937 rng;
    std::string xml;
    /// xmlns='' rebinds the default namespace, which the exclusive rules may then leave out.
    bool undeclare = false;

    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(rng); }
    std::string_view text() { return kTexts[pick(std::size(kTexts))]; }
    std::string_view value() { return kValues[pick(std::size(kValues))]; }

    std::string name(std::string_view base, const std::vector<std::string_view>& bound) {
        if (bound.empty() || pick(2) == 0) return std::string(base);
        return std::string(bound[pick(bound.size())]) + ":" + std::string(base);
    }

    void element(int depth, std::vector<std::string_view> bound, bool defaulted = false) {
        const std::string tag = name("e" + std::to_string(pick(3)), bound);
        std::string attributes;
        if (pick(5) == 0) {
            defaulted = depth == 0 || !undeclare || pick(2) == 0;
            attributes += defaulted ? " xmlns='urn:d'" : " xmlns=''";
        }
        for (auto prefix : kPrefixes) {
            if (pick(4) != 0) continue;
            attributes += " xmlns:" + std::string(prefix) + "='urn:" + std::string(prefix) + "'";
            bound.push_back(prefix);
        }
        // Each attribute name at most once, with or without a prefix.
        for (std::string_view base : {"k", "m"}) {
            if (pick(2) == 0) continue;
            attributes += " " + name(base, bound) + "=\"" + std::string(value()) + "\"";
        }
        // The prefix "xml" needs no declaration; "lang" sorts between the local names above.
        if (depth % 2 == 1) attributes += " xml:lang='en'";
        xml += "<" + tag + attributes;
        if (depth > 3 || pick(4) == 0) {
            xml += "/>";
            return;
        }
        xml += ">";
        for (size_t i = pick(4); i > 0; --i) {
            switch (pick(5)) {
                case 0: xml += "<![CDATA[<&]]>" + std::string(text()); break;
                case 1: xml += "<?p  d ?>"; break;
                case 2: xml += "<!--c-->"; break;
                case 3: xml += "&ent;"; break;
                default: element(depth + 1, bound, defaulted);
            }
            xml += text();
        }
        xml += "</" + tag + ">";
    }
};

std::string output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
        pclose(pipe);
    }
    return out;
}

/// Runs of other builds may share the folder.
std::string scratchPath(std::string_view name) {
    return testing::TempDir() + "canon_peer_" + std::to_string(getpid()) + "_" + std::string(name);
}

std::string peer(const std::string& xml, std::string_view option) {
    const std::string path = scratchPath("doc.xml");
    std::ofstream(path, std::ios::binary) << xml;
    std::string out = output("xmllint " + std::string(option) + " '" + path + "' 2>&1");
    std::remove(path.c_str());
    return out;
}

/// The bytes that xmlsec1 digests for a reference to the element "e" with Id "s" through the given
/// canonicalisation, read from its debug output while it signs a template appended to the document element.
std::string xmlsecSubset(std::string_view document, std::string_view algorithm) {
    const size_t end = document.rfind("</");
    const std::string xml = std::string(document.substr(0, end)) +
                            "<Signature xmlns='http://www.w3.org/2000/09/xmldsig#'><SignedInfo>"
                            "<CanonicalizationMethod Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/>"
                            "<SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#hmac-sha1'/>"
                            "<Reference URI='#s'><Transforms><Transform Algorithm='" +
                            std::string(algorithm) +
                            "'/></Transforms><DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
                            "<DigestValue/></Reference></SignedInfo><SignatureValue/></Signature>" +
                            std::string(document.substr(end));
    const std::string path = scratchPath("template.xml");
    const std::string key = scratchPath("key.bin");
    std::ofstream(path, std::ios::binary) << xml;
    std::ofstream(key, std::ios::binary) << "secret";
    const std::string out = output("xmlsec1 sign --hmackey '" + key +
                                   "' --id-attr:Id e --store-references --print-debug '" + path + "' 2>&1");
    std::remove(path.c_str());
    std::remove(key.c_str());
    constexpr std::string_view kStart = "== PreDigest data - start buffer:\n";
    constexpr std::string_view kEnd = "\n== PreDigest data - end buffer";
    const size_t start = out.find(kStart);
    const size_t stop = out.find(kEnd, start);
    if (start == out.npos || stop == out.npos) return out;
    return out.substr(start + kStart.size(), stop - start - kStart.size());
}

TEST(XmlCanonPeer, AgreesWithXmllint) {
    Writer writer{std::mt19937(7), {}};
    for (int round = 0; round < 150; ++round) {
        writer.undeclare = round % 3 == 0;
        writer.xml = round % 2 ? "<?xml version='1.0'?>\n<?top  x?>" : "";
        writer.xml += "<!DOCTYPE e0 [<!ENTITY ent \"t&amp;u&#233;\">]>";
        writer.element(0, {});
        const std::string& xml = writer.xml;
        for (auto [algorithm, option] : {std::pair{XmlCanonAlgorithm::kInclusive, "--c14n"},
                                         std::pair{XmlCanonAlgorithm::kExclusive, "--exc-c14n"}}) {
            if (writer.undeclare && algorithm == XmlCanonAlgorithm::kExclusive) continue;
            LogNull log;
            std::string ours;
            const XmlCanon canon{.algorithm = algorithm, .withComments = true};
            ASSERT_TRUE(XmlCanon(canon).xmlCanonicalize(xml, "", 0, ours, log)) << xml;
            EXPECT_EQ(ours, peer(xml, option)) << option << " of " << xml;
        }
    }
}

TEST(XmlCanonPeer, SelectedElementsAgreeWithXmlsec1) {
    // xml: attributes above the selected element, nearest first, some of them its own, some on closed siblings.
    const std::string_view documents[] = {
        "<doc xml:lang='en'><e Id='s'>x</e></doc>",
        "<d xml:lang='en' xml:space='preserve' xml:id='i'><m xml:lang='fr' a='1'><o xml:lang='de'/>"
        "<e Id='s' xml:space='default' b='2'><c xml:lang='it'/></e></m></d>",
        "<d xmlns='urn:d' xmlns:p='urn:p'><m xml:lang='fr' p:a='1'><e Id='s' p:b='2'>t</e></m></d>",
        "<d xml:base='http://h/' xml:lang='en'><e Id='s'/></d>",
        // Empty and default values are inherited like any other.
        "<d xml:lang='en' xml:space='preserve'><m xml:lang='' xml:space='default'><e Id='s'>t</e></m></d>",
    };
    const std::pair<XmlCanonAlgorithm, std::string_view> algorithms[] = {
        {XmlCanonAlgorithm::kInclusive, "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"},
        {XmlCanonAlgorithm::kInclusive11, "http://www.w3.org/2006/12/xml-c14n11"},
        {XmlCanonAlgorithm::kExclusive, "http://www.w3.org/2001/10/xml-exc-c14n#"},
    };
    for (const std::string_view document : documents) {
        for (const auto& [algorithm, uri] : algorithms) {
            // Canonical XML 1.1 joins the xml:base values above, which is not done here.
            if (algorithm == XmlCanonAlgorithm::kInclusive11 && document.find("xml:base") != document.npos) continue;
            LogNull log;
            std::string ours;
            ASSERT_TRUE(XmlCanon{.algorithm = algorithm}.xmlCanonicalize(document, "s", 0, ours, log)) << document;
            EXPECT_EQ(ours, xmlsecSubset(document, uri)) << uri << " of " << document;
        }
    }
}

}  // namespace
}  // namespace vantrel
