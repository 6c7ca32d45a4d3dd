// The operations on trees and JPEG files that only other engines use.
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "xml/tree_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xml/xmp/jpeg.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(XmlTree, KeepsChildrenSortedAndAttributesUnique) {
    // Lowercasing makes A and a the same name, and the later value, 2, is the one kept.
    const XmlHandle root =
        parseXmlSb("<r A='1' a='2'/>", {.attributes = {.uniqueNames = true, .lowercaseNames = true}});
    const XmlAttribute key{"k", "v"};
    root->insertChildSorted("c", "2");
    root->insertChildSorted("c", "1");
    // The second call must return the very child the first one created, hence the comparison of
    // addresses. The expected text shows b ahead of both c elements, although it was added last.
    EXPECT_EQ(&root->getOrCreateChild("b", &key), &root->getOrCreateChild("b", &key));
    EXPECT_EQ(getXmlUtf8(*root, {.compact = true, .omitDecl = true}), R"(<r a="2"><b k="v"/><c>1</c><c>2</c></r>)");
}

TEST(XmlTree, CollectsBase64AndFindsSignatures) {
    const DataBuffer externals[] = {DataBuffer(), DataBuffer(asBytes("outside"))};
    DataBuffer collected;
    // The text of a is decoded, QUJD to ABC. The element with src supplies externals[1] as it
    // stands, and the results are joined in document order.
    EXPECT_TRUE(collectBase64Content(*parseXmlSb("<r><a>QUJD</a><b src='ext'>1</b></r>"), collected, externals));
    EXPECT_EQ(collected.text(), "ABCoutside");

    LogNull log;
    const XmlHandle root = parseXmlSb(
        "<r><d:Signature><d:SignedInfo/><SignatureValue/></d:Signature>"
        "<Signature><x:SignedInfo/><x:SignatureValue/></Signature>"
        "<AuthSignature><x:SignedInfo/><x:SignatureValue/></AuthSignature></r>");
    // The middle element is passed over: its children have the prefix x and it has none.
    // AuthSignature is found with the same children.
    EXPECT_EQ(findSignatures(*root, log), (std::vector{root->getChild(0), root->getChild(2)}));
}

TEST(JpegSegments, ReadsAProgressiveFrameAndDropsMetadata) {
    const std::string start = "\xFF\xD8"s;
    // The length 9 counts its own two bytes plus the seven of Exif, two zeros and M. The literal
    // is split because \x09 would otherwise take in the E as a hex digit, and the s suffix keeps
    // the bytes after a zero.
    const std::string exif =
        "\xFF\xE1\0\x09"
        "Exif\0\0M"s;
    // A fill byte FF precedes the marker C2. The frame has length 8, 8 bits, height 0002, width
    // 0100, which is 256, and 3 components.
    const std::string rest =
        "\xFF\xFF\xC2\0\x08\x08\0\x02\x01\0\x03\xFF\xDA"
        "scan"s;
    const std::string image = start + exif + "stray" + rest;

    LogNull log;
    const Jpeg::Info info = Jpeg::getJpegInfo(asBytes(image), log).value();
    EXPECT_EQ(std::tuple(info.width, info.height, info.bitsPerComponent, info.numComponents), std::tuple(256, 2, 8, 3));
    DataBuffer bare;
    EXPECT_TRUE(Jpeg::writeJpegWithoutMetaData(asBytes(image), bare, log));
    EXPECT_EQ(bare.text(), start + rest);
    // Eight bytes end inside the Exif segment, so its stated length runs past the data and the
    // copy fails.
    EXPECT_FALSE(Jpeg::writeJpegWithoutMetaData(asBytes(image).first(8), bare, log));
}

}  // namespace
}  // namespace vantrel
