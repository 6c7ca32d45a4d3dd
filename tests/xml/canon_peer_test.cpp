// Random documents, free of the departures listed in xml_canon.h, against xmllint's canonical forms (which keep
// comments).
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

std::string peer(const std::string& xml, std::string_view option) {
    // Runs of other builds may share the folder.
    const std::string path = testing::TempDir() + "canon_peer_" + std::to_string(getpid()) + ".xml";
    std::ofstream(path, std::ios::binary) << xml;
    const std::string command = "xmllint " + std::string(option) + " '" + path + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
        pclose(pipe);
    }
    std::remove(path.c_str());
    return out;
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

}  // namespace
}  // namespace vantrel
