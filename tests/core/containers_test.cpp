/*
 * Checks the core containers and helpers, from the hash map, parameter set and string table to
 * byte edits, padding, locks and reference counts. Several tests chain edits and compare the
 * outcome at the end, so the order of their calls is part of the expected value. The last test
 * runs a producer thread against the test's own thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/byte_edit.h"
#include "core/crit_sec.h"
#include "core/data_buffer.h"
#include "core/data_buffer_view.h"
#include "core/hash_map.h"
#include "core/hex.h"
#include "core/locked_queue.h"
#include "core/locked_string.h"
#include "core/log_base.h"
#include "core/padding.h"
#include "core/param_set.h"
#include "core/ref_counted.h"
#include "core/string_table.h"
#include "core/text_edits.h"

namespace vantrel {
namespace {

TEST(HashMap, IteratesByBucketAndThenNewestFirst) {
    _vnHashMap map;
    // "abc" is in bucket 109, "ab" and "bA" share 395, and "é" is in 206 because its bytes count as negative.
    for (const auto key : {"é", "ab", "gone", "abc", "bA", "ab"}) map.hashInsertString(key, "");
    EXPECT_TRUE(map.hashDelete("gone"));
    std::string keys;
    for (const auto& item : map.items()) keys.append(item.key).append(" ");
    // Inserting ab a second time replaces it without moving it, so the newer bA still comes before
    // it.
    EXPECT_EQ(keys, "abc é bA ab ");
}

TEST(HashMap, WritesXmlThatKeepsUtf8) {
    _vnHashMap map;
    map.hashInsertString("é<", "'&\"");
    std::string xml;
    map.toXml(xml);
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<hashtable>\r\n"
              "<e><k>é&lt;</k><v>&apos;&amp;&quot;</v></e>\r\n</hashtable>\r\n");
}

TEST(HashMap, SubstitutesVariablesOnce) {
    _vnHashMap map;
    map.hashInsertString("a", "\"{$a}");
    // The value contains its own variable and is not expanded again. A prefix with a dot is
    // ignored, an unknown name gives nothing, and a doubled or unclosed brace leaves the text as
    // it is.
    EXPECT_EQ(edited("{$a}|{$x.a}|{$b}|{{$a}|{$a", substituteVars, map, ValueEscaping::None),
              "\"{$a}|\"{$a}||{{$a}|{$a");
    EXPECT_EQ(edited("{$a}{", substituteVars, map, ValueEscaping::Json), "\\\"{$a}{");
    EXPECT_EQ(edited("{$a}", substituteVars, map, ValueEscaping::Url), "%22%7B%24a%7D");
    map.hashInsertString("ids", "1,2 3");
    EXPECT_EQ(edited("{$ids}", substituteVars, map, ValueEscaping::Url), "1,2%203");
}

TEST(ParamSet, LoadsAQueryAndReplacesDuplicates) {
    _vnParamSet set;
    // The pair without a name is dropped and the cut-off %4 stays as text. X and x are one name,
    // so the value added last, 3, wins.
    set.loadUrlEncoded("X=1&b&&=x&%C3%89=%41+B%4&x=2", true);
    set.addParam("x", "3", false);
    set.sortByName(false);
    EXPECT_EQ(set.params(), (std::vector<StringPair>{{"é", "A B%4"}, {"x", "3"}, {"b", ""}}));
}

TEST(StringTable, SplitsSortsAndSearches) {
    _vnStringTable table;
    table.appendLinesFromText("b\r\n\r\nÉ\n");
    table.splitAndAppend("C,\"a,a\"", ',', {.quotes = true});
    EXPECT_EQ(table.findSubstring(0, "é", false), 2u);
    EXPECT_EQ(table.findSubstring(0, "", false), std::nullopt);
    std::string lines;
    table.sort(true, false);
    table.appendAllToSb(lines, false);
    table.sort(false, true);
    table.getStrings(lines, 1, 2, true);
    // The first sort ignores case and ascends; the second goes by bytes and descends, so rows 1
    // and 2 are b and C, between É and the quoted row.
    EXPECT_EQ(lines, "\n\"a,a\"\nb\nC\nÉ\nb\r\nC\r\n");
}

TEST(ByteEdit, RewritesInPlace) {
    DataBuffer data = fromHex("01020304050607");
    byteSwap32(data);
    // The swap also reverses the three bytes left over, giving 04030201070605. The inserted view,
    // 0605, lies in the very buffer being edited.
    data.insertAt(1, data.view().last(2));
    EXPECT_EQ(toHex(data), "040605030201070605");
    EXPECT_EQ(replaceAllOccurances(data, fromHex("0605"), fromHex("FF")), 2u);
    EXPECT_EQ(toHex(data), "04FF03020107FF");

    data.assign(asBytes("\033[1;31ma\0337\033[r\033[999;999H\033[6n\0338b\033[01234567890123m\033"));
    removeAnsiEscapes(data);
    // A sequence with fourteen digits and a lone escape at the end are not taken for codes and
    // stay.
    EXPECT_EQ(data.text(), "ab\033[01234567890123m\033");
}

TEST(DataBuffer, KeepsItsBytesAsItGrowsFromItself) {
    // Small blocks grow on the heap; past a few MiB a block has pages of its own, which move as it grows.
    for (const bool secure : {false, true}) {
        DataBuffer data;
        if (secure) data.setSecure();
        std::string expected = "0123456789";
        data.append(expected);
        while (data.size() < (24U << 20)) {
            // The source is the buffer's own tail, which must not be lost when the block moves; 10
            // bytes grow to 17, then 29.
            data.append(data.view().subspan(data.size() / 3));
            expected.append(expected.substr(expected.size() / 3));
        }
        EXPECT_EQ(data.text(), expected) << "secure " << secure;
    }
}

TEST(Padding, AddsBySchemeAndRemovesOnlyWhatIsValid) {
    const auto padded = [](std::string_view hex, PaddingScheme scheme) {
        DataBuffer data = fromHex(hex);
        padForEncryption(data, scheme, 8);
        return toHex(data);
    };
    EXPECT_EQ(padded("AABBCCDDEE", PaddingScheme::Pkcs7), "AABBCCDDEE030303");
    EXPECT_EQ(padded("", PaddingScheme::Pkcs7), "0808080808080808");
    EXPECT_EQ(padded("AABBCCDDEE", PaddingScheme::Iso10126).substr(14), "03");
    EXPECT_EQ(padded("AABBCCDDEE", PaddingScheme::Spaces), "AABBCCDDEE202020");
    EXPECT_EQ(padded("AABBCCDDEEFF0011", PaddingScheme::Zeros), "AABBCCDDEEFF0011");

    // Refused in turn are unequal filler, a count beyond the two bytes there, and a count of zero.
    // The data then stays as it was.
    for (const auto& [hex, left] :
         {std::pair("AA0202", "AA"), {"030302", "030302"}, {"0303", "0303"}, {"AA00", "AA00"}}) {
        DataBuffer data = fromHex(hex);
        unpadAfterDecryption(data, PaddingScheme::Pkcs7, 16);
        EXPECT_EQ(toHex(data), left);
    }
    LogNull log;
    // Here the count byte does not include itself: 02 needs two more bytes of 02 before it, so
    // 0202 is too short.
    EXPECT_TRUE(checkPadding(fromHex("020202"), log));
    EXPECT_FALSE(checkPadding(fromHex("0202"), log));
    EXPECT_FALSE(checkPadding(fromHex("010202"), log));
}

TEST(CritSec, IsRecursiveAndTheSwitchAffectsOnlyLocksMadeAfterIt) {
    const auto takenElsewhere = [](VantrelCritSec& section) {
        bool taken = false;
        // Another thread has to try, since the owner of a recursive lock would get it again.
        std::thread([&] {
            taken = section.try_lock();
            if (taken) section.unlock();
        }).join();
        return taken;
    };
    VantrelCritSec before;
    // A section takes the switch as it stands when the section is made. The setting is static, so
    // it is put back before after is made and for later tests.
    VantrelCritSec::setSingleThreaded(true);
    VantrelCritSec inert;
    VantrelCritSec::setSingleThreaded(false);
    VantrelCritSec after;
    for (VantrelCritSec* section : {&before, &inert, &after}) {
        const CritSecExitor outer(*section);
        const CritSecExitor inner(*section);
        EXPECT_EQ(takenElsewhere(*section), section == &inert);
    }
    EXPECT_TRUE(takenElsewhere(before));
}

TEST(RefCounted, DeletesOnTheLastReleaseAndIgnoresAnOverRelease) {
    struct Counted : RefCountedObject {
        explicit Counted(bool& deleted) : deleted_(deleted) {}
        ~Counted() override { deleted_ = true; }
        bool& deleted_;
    };
    bool deleted = false;
    auto* object = new Counted(deleted);
    object->decRefCount();  // no reference yet: ignored
    EXPECT_EQ(object->getRefCount(), 0);
    {
        const Ref<Counted> first(object);
        const Ref<Counted> second = first;
        EXPECT_EQ(object->getRefCount(), 2);
    }
    // object now points to freed memory and must not be used again.
    EXPECT_TRUE(deleted);
}

TEST(SharedBuffers, LoseNothingBetweenTwoThreads) {
    constexpr uint32_t kCount = 20'000;
    DataBufferView bytes;
    _vnQueue<uint32_t> queue;
    _tsStringBuffer text;
    std::jthread producer([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            uint8_t word[4];
            storeBe32(word, i);
            text.append("p");
            bytes.append(word);
            // Pushed last, so that once the other thread sees i, its word is already in bytes.
            queue.push(i);
        }
    });
    for (uint32_t i = 0; i < kCount; ++i) {
        while (!queue.hasObjects()) std::this_thread::yield();
        uint8_t word[4];
        ASSERT_TRUE(bytes.takeBytes(word));
        ASSERT_EQ(loadBe32(word), i);
        ASSERT_EQ(queue.pop(), i);
        text.append("c");
    }
    // The last p was appended before the last push, which has been popped by now, so the count is
    // final even before the thread is joined.
    EXPECT_EQ(text.getString().size(), 2 * kCount);
    EXPECT_EQ(bytes.getViewSize(), 0u);
}

}  // namespace
}  // namespace vantrel
