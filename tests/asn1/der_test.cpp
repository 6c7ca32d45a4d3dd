/*
 * Checks the ASN.1 writer, reader and object identifier codec against literal byte strings. What
 * DerWriter writes is compared as bytes, and encodings given to DerReader are compared as values.
 * Both classes remember a failure, so a test may finish its calls and then ask ok or finished.
 */
#include <gtest/gtest.h>

#include <string>

#include "asn1/der_reader.h"
#include "asn1/der_writer.h"
#include "asn1/oid.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(DerWriter, WritesShortestIntegers) {
    // 128 takes two bytes because 0x80 alone would read as -128; -129 likewise needs 0xFF in front
    // of 0x7F.
    const std::pair<int64_t, std::string> cases[] = {
        {0, "\x02\x01\x00"s},    {127, "\x02\x01\x7F"s},      {128, "\x02\x02\x00\x80"s},
        {-128, "\x02\x01\x80"s}, {-129, "\x02\x02\xFF\x7F"s}, {INT64_MIN, "\x02\x08\x80\0\0\0\0\0\0\0"s},
    };
    for (const auto& [value, der] : cases) {
        DerWriter out;
        out.integer(value);
        EXPECT_EQ(asText(out.bytes()), der);
        EXPECT_EQ(DerReader(asBytes(der)).smallInteger(), value);
    }
    DerWriter out;
    // Leading zeros are dropped, then one is put back because 0x80 has its top bit set; empty
    // input becomes zero.
    out.unsignedInteger(asBytes("\0\0\x80"s));
    out.unsignedInteger({});
    EXPECT_EQ(asText(out.bytes()), "\x02\x02\x00\x80\x02\x01\x00"s);
}

TEST(DerWriter, FillsInNestedLengthsAndSortsSetOf) {
    const std::string filler(300, 'x');
    DerWriter out;
    // The set holds 3 + 3 + 304 = 310 bytes (0x136), and its header makes that 314 (0x13A).
    // Sorting compares encodings, so the length byte 01 goes before 82.
    out.context(128, [&] {
        out.setOf([&] {
            out.octetString(asBytes(filler));
            out.octetString(asBytes("B"));
            out.octetString(asBytes("A"));
        });
    });
    EXPECT_EQ(asText(out.take()),
              "\xBF\x81\x00\x82\x01\x3A\x31\x82\x01\x36\x04\x01\x41\x04\x01\x42\x04\x82\x01\x2C"s + filler);
}

TEST(DerWriter, GivesNothingAfterABadOid) {
    DerWriter out;
    out.sequence([&] { out.oid("1.2."); });
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.take().size(), 0U);
}

TEST(DerReader, ReadsOptionalAndNestedParts) {
    const std::string der =
        "\x30\x15\xA0\x03\x02\x01\x02\x30\x06\x06\x02\x2A\x03\x05\x00\x03\x06\x00\x30\x03\x01\x01\xFF"s;
    DerReader fields = DerReader(asBytes(der)).sequence();
    EXPECT_EQ(asText(fields.raw()), der);
    // A missing optional field must neither fail the reader nor move it, or the next read would
    // break.
    EXPECT_FALSE(fields.optional(asn::context(1)));
    EXPECT_EQ(fields.context(0).smallInteger(), 2);
    const AsnAlgorithm algorithm = fields.algorithm();
    EXPECT_EQ(algorithm.oid, "1.2.3");
    EXPECT_TRUE(algorithm.hasNoParameters());
    EXPECT_TRUE(fields.nested(fields.bitString()).sequence().boolean());
    EXPECT_TRUE(fields.finished());
}

TEST(DerReader, AFailureInsideReachesTheOuterReader) {
    const std::string der = "\x30\x03\x02\x01\x05\x05\x00"s;
    DerReader in(asBytes(der));
    EXPECT_EQ(in.sequence().oid(), "");
    EXPECT_FALSE(in.ok());
    EXPECT_FALSE(in.hasMore());
}

TEST(DerReader, JoinsIndefiniteStringsAndRefusesEveryCut) {
    const std::string ber = "\x30\x80\x24\x80\x04\x02\x41\x42\x24\x80\x04\x01\x43\0\0\0\0\x05\x00\0\0"s;
    for (size_t size = 0; size <= ber.size(); ++size) {
        // Even with just the last end marker cut, the text must be empty, so sequence has to find
        // its end before contents are handed out.
        DerReader fields = DerReader(asBytes(ber).first(size)).sequence();
        DataBuffer joined;
        const ByteView text = fields.berOctetString(joined);
        fields.null();
        EXPECT_EQ(fields.finished(), size == ber.size());
        EXPECT_EQ(asText(text), size == ber.size() ? "ABC" : "");
    }
}

TEST(DerReader, BoundsNesting) {
    DerWriter out;
    for (int i = 0; i <= kMaxAsnDepth; ++i) out.begin(asn::kConstructedOctetString);
    for (int i = 0; i <= kMaxAsnDepth; ++i) out.end();
    DerReader in(out.bytes());
    DataBuffer joined;
    in.berOctetString(joined);
    EXPECT_FALSE(in.ok());
}

TEST(Oid, KeepsWideArcsAndRefusesWiderOnes) {
    // The widest arc is 2^128 - 1. Under first arcs 0 and 1 the second stops at 39, as the two
    // share one number.
    for (const char* dotted : {"0.39", "1.0", "2.999.4294967296", "2.25.340282366920938463463374607431768211455"}) {
        EXPECT_EQ(oidToString(encodeOid(dotted).value()), dotted);
    }
    for (const char* bad :
         {"", "1", "1.2.x", "1..2", "0.40", "1.40.1", "3.1", "2.25.340282366920938463463374607431768211456"}) {
        EXPECT_FALSE(encodeOid(bad)) << bad;
    }
    // Nineteen continued digits of seven bits put a 1 at bit 133, beyond the 128 bits an arc may
    // have.
    EXPECT_EQ(oidToString(asBytes("\x55" + std::string(19, '\x81') + "\x03")), "");
}

TEST(DerReader, RefusesAnIdentifierCutShortOrPadded) {
    // 0x93 promises a further byte that never comes, and a leading 0x80 is a padding zero.
    for (const auto& [der, whole] : {std::pair{"\x06\x03\x55\x1d\x13"s, true},
                                     {"\x06\x03\x55\x1d\x93"s, false},
                                     {"\x06\x04\x55\x1d\x80\x13"s, false},
                                     {"\x06\x00"s, false}}) {
        DerReader in(asBytes(der));
        const std::string text = in.oid();
        EXPECT_EQ(in.ok(), whole) << text;
    }
}

}  // namespace
}  // namespace vantrel
