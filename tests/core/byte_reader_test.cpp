/*
 * Checks that ByteReader reads back what DataBuffer appended and that a short read makes it fail
 * for good.
 */
#include "core/byte_reader.h"

#include <gtest/gtest.h>

#include "core/data_buffer.h"

namespace vantrel {
namespace {

TEST(ByteReader, ReadsBackWhatABufferWrote) {
    DataBuffer message;
    message.appendUint16_be(3);
    message.append("abc");
    message.appendUint32_le(0x01020304);

    ByteReader in(message);
    EXPECT_EQ(asText(in.prefixed16()), "abc");
    // Written lowest byte first and read highest first, so the bytes come out reversed.
    EXPECT_EQ(in.u32(), 0x04030201u);
    EXPECT_TRUE(in.finished());
}

TEST(ByteReader, StaysFailedAfterAShortRead) {
    ByteReader in(asBytes("\x09xyz"));
    // The prefix asks for nine bytes and three follow.
    EXPECT_TRUE(in.prefixed8().empty());
    EXPECT_EQ(in.u8(), 0);
    EXPECT_FALSE(in.ok());
    EXPECT_FALSE(in.finished());
}

}  // namespace
}  // namespace vantrel
