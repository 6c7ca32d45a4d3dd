/*
 * Builds and shares the two-way tables between legacy code pages and UTF-16 from packed static
 * data. A search by number returns the published table or builds one: the page's codes are
 * expanded into a flat array of units, that array is walked to fill the reverse index, and the
 * preferred codes and ASCII follow, each step overwriting the earlier ones where they overlap.
 * Threads may build the same table at the same time, but only one copy is published.
 */
#include "text/charset/code_page_table.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <span>

#include "text/charset/code_pages.h"

namespace vantrel {
namespace {

constexpr size_t kAsciiSize = 0x80;
constexpr int kCodePageMacJapanese = 10001;

struct SingleBytePage {
    int number;
    bool asciiCompatible;
    char16_t units[0x100];  // from byte 0x80 on when the page is ASCII-compatible
};

// Consecutive codes, whose characters follow one another in the page's string of units.
struct CodeRun {
    uint16_t firstCode;
    uint16_t length;
};

// What to write for a character where that is not its lowest code: a preferred duplicate, or a substitute.
struct WrittenCode {
    uint16_t page;
    char16_t unit;
    uint16_t code;
};

#include "text/charset/double_byte_pages.inc"
#include "text/charset/single_byte_pages.inc"
#include "text/charset/written_codes.inc"

struct DoubleBytePage {
    int number;
    std::span<const CodeRun> runs;
    const char16_t* units;
};

constexpr DoubleBytePage kDoubleBytePages[] = {
    {932, kRuns932, kUnits932},
    {936, kRuns936, kUnits936},
    {949, kRuns949, kUnits949},
    {950, kRuns950, kUnits950},
    {1361, kRuns1361, kUnits1361},
    {kCodePageMacJapanese, kRuns10001, kUnits10001},  // only where it differs from Shift_JIS
    {51932, kRuns51932, kUnits51932},
    {51949, kRuns51949, kUnits51949},
};

constexpr size_t kSingleByteCount = std::size(kSingleBytePages);
constexpr size_t kPageCount = kSingleByteCount + std::size(kDoubleBytePages);

// Kept apart from the pages so that a search touches only these few bytes.
constexpr auto kPageNumbers = [] {
    // A position here also serves as an index into kSingleBytePages or, less kSingleByteCount,
    // into kDoubleBytePages, so the two loops must keep this order.
    std::array<int, kPageCount> numbers{};
    size_t count = 0;
    for (const SingleBytePage& page : kSingleBytePages) numbers[count++] = page.number;
    for (const DoubleBytePage& page : kDoubleBytePages) numbers[count++] = page.number;
    return numbers;
}();

size_t indexOfPage(int codePage) {
    return static_cast<size_t>(std::find(kPageNumbers.begin(), kPageNumbers.end(), codePage) - kPageNumbers.begin());
}

}  // namespace

const CodePageTable* CodePageTable::find(int codePage) {
    constexpr int kGbk = 936, kEucCn = 51936, kHz = 52936;
    if (codePage == kEucCn || codePage == kHz) codePage = kGbk;
    const size_t index = indexOfPage(codePage);
    if (index == kPageCount) return nullptr;

    static std::atomic<const CodePageTable*> slots[kPageCount];
    const CodePageTable* published = slots[index].load();
    if (published) return published;

    // make_unique cannot call the private constructor itself, so it is given a temporary made
    // here.
    auto table = std::make_unique<CodePageTable>(CodePageTable());
    table->load(codePage);
    // If another thread was first, the exchange fails and loads that thread's table into
    // published; the one built here is then freed by its unique_ptr.
    return slots[index].compare_exchange_strong(published, table.get()) ? table.release() : published;
}

void CodePageTable::load(int codePage) {
    if (indexOfPage(codePage) < kSingleByteCount) {
        loadSingleByte(codePage);
    } else {
        units_.resize(0x10000);
        if (codePage == kCodePageMacJapanese) loadDoubleByte(kCodePageShiftJis);
        loadDoubleByte(codePage);
    }
    // Downwards, so that a character with several codes ends up with the lowest.
    for (size_t code = units_.size() - 1; code > 0; --code) {
        if (units_[code] != 0) setCode(units_[code], static_cast<uint16_t>(code));
    }
    for (const WrittenCode& written : kWrittenCodes) {
        if (written.page == codePage) setCode(written.unit, written.code);
    }
    if (!asciiCompatible_) return;
    std::iota(units_.begin(), units_.begin() + kAsciiSize, char16_t{0});
    // ASCII goes in last, so that these codes win over duplicates and written codes for the same
    // characters.
    for (char16_t unit = 0; unit < kAsciiSize; ++unit) setCode(unit, unit);
}

void CodePageTable::loadSingleByte(int codePage) {
    const SingleBytePage& page = kSingleBytePages[indexOfPage(codePage)];
    asciiCompatible_ = page.asciiCompatible;
    units_.resize(0x100);
    const size_t firstListed = asciiCompatible_ ? kAsciiSize : 0;
    std::copy_n(page.units, units_.size() - firstListed, &units_[firstListed]);
}

void CodePageTable::loadDoubleByte(int codePage) {
    const DoubleBytePage& page = kDoubleBytePages[indexOfPage(codePage) - kSingleByteCount];
    const char16_t* next = page.units;
    // The units of all runs lie end to end: a run of length 3 at 0x8140 fills 0x8140 to 0x8142 and
    // leaves next at the first unit of the following run. Codes in no run keep their value.
    for (const CodeRun& run : page.runs) {
        std::copy_n(next, run.length, &units_[run.firstCode]);
        next += run.length;
    }
}

void CodePageTable::setCode(char16_t unit, uint16_t code) {
    uint16_t& row = rowOfHighByte_[unit >> 8];
    // Row 0 is shared by all high bytes without a code and must stay zero, so the first write for
    // a high byte adds a row. Unit 0x3042 uses the row of 0x30, column 0x42.
    if (row == 0) {
        row = static_cast<uint16_t>(codeRows_.size());
        codeRows_.emplace_back();
    }
    codeRows_[row][unit & 0xFF] = code;
}

}  // namespace vantrel
