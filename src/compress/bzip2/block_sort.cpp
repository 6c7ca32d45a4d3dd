#include "compress/bzip2/block_sort.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vantrel::bzip2 {
namespace {

// Suffix sorting by induction (Nong, Zhang and Chan, "SA-IS"). A suffix is "rising" if it is smaller than the next
// one and "falling" otherwise; a "valley" is a rising suffix after a falling one. Once the valleys are in order, one
// pass puts all falling suffixes in order and another all rising ones.
template <class Symbol>
class SuffixSorter {
public:
    SuffixSorter(std::span<const Symbol> text, size_t alphabetSize, int32_t* order)
        : text_(text.data()),
          size_(static_cast<int32_t>(text.size())),
          order_(order),
          bucketStarts_(alphabetSize + 1),
          cursors_(alphabetSize) {
        for (const Symbol symbol : text) ++bucketStarts_[symbol + 1];
        for (size_t i = 1; i <= alphabetSize; ++i) bucketStarts_[i] += bucketStarts_[i - 1];
    }

    void sort() {
        const auto storage = std::make_unique_for_overwrite<int32_t[]>(static_cast<size_t>(size_) + 4);
        const std::span<int32_t> valleys = findValleys(storage.get() + size_ / 2 + 1);
        const std::span<int32_t> sorted(valleys.data() + valleys.size() + 1, valleys.size());

        // Inducing from valleys in any order sorts them by their text up to the next valley.
        seed(valleys);
        induceFalling<true>();
        induceRising<true>(sorted.data() + sorted.size());
        resolveTies(valleys, sorted);

        seed(sorted);
        induceFalling<false>();
        induceRising<false>(nullptr);
    }

private:
    // Set on an entry whose predecessor in the text is not for the current pass to place.
    static constexpr int32_t kMark = INT32_MIN;

    static int32_t marked(int32_t position, bool mark) { return position | (mark ? kMark : 0); }

    // Stores the valleys in text order so that they end at `end`.
    std::span<int32_t> findValleys(int32_t* end) const {
        int32_t* first = end;
        int nextRises = 0;
        for (int32_t i = size_ - 2; i >= 0; --i) {
            const int rises = text_[i] < text_[i + 1] + nextRises;
            first[-1] = i + 1;
            first -= nextRises & ~rises;
            nextRises = rises;
        }
        return {first, end};
    }

    void seed(std::span<const int32_t> valleys) {
        std::fill_n(order_, size_, 0);
        std::copy(bucketStarts_.begin() + 1, bucketStarts_.end(), cursors_.begin());
        for (size_t i = valleys.size(); i-- > 0;) order_[--cursors_[text_[valleys[i]]]] = valleys[i];
    }

    template <bool ValleysOnly>
    void induceFalling() {
        std::copy(bucketStarts_.begin(), bucketStarts_.end() - 1, cursors_.begin());
        const Symbol* const text = text_;
        int32_t* const order = order_;
        int32_t* const cursors = cursors_.data();
        const auto place = [&](int32_t position) {
            const Symbol symbol = text[position];
            order[cursors[symbol]++] = marked(position, text[position - (position > 0)] < symbol);
        };
        place(size_ - 1);
        for (int32_t i = 0, size = size_; i < size; ++i) {
            const int32_t entry = order[i];
            order[i] = ValleysOnly && entry >= 0 ? 0 : entry ^ kMark;
            if (entry > 0) place(entry - 1);
        }
    }

    // With ValleysOnly, stores the valleys in their order so that they end at `sortedEnd`.
    template <bool ValleysOnly>
    void induceRising(int32_t* sortedEnd) {
        std::copy(bucketStarts_.begin() + 1, bucketStarts_.end(), cursors_.begin());
        const Symbol* const text = text_;
        int32_t* const order = order_;
        int32_t* const cursors = cursors_.data();
        for (int32_t i = size_ - 1; i >= 0; --i) {
            const int32_t entry = order[i];
            if constexpr (ValleysOnly) {
                sortedEnd[-1] = entry & ~kMark;
                sortedEnd -= entry < 0;
            } else {
                order[i] = entry & ~kMark;
            }
            if (entry > 0) {
                const int32_t position = entry - 1;
                const Symbol symbol = text[position];
                order[--cursors[symbol]] = marked(position, text[position - (position > 0)] > symbol);
            }
        }
    }

    // Ranks the stretches from valley to valley. If some are equal, the text of their ranks is sorted in turn.
    void resolveTies(std::span<const int32_t> valleys, std::span<int32_t> sorted) {
        // Valleys are never neighbours, so half a position is a slot of its own: first for a length, then a rank.
        for (size_t i = 0; i < valleys.size(); ++i) {
            order_[valleys[i] / 2] = i + 1 < valleys.size() ? valleys[i + 1] - valleys[i] + 1 : 0;
        }
        int32_t rankCount = 0;
        int32_t previous = 0;
        int32_t previousLength = -1;
        for (const int32_t valley : sorted) {
            const int32_t length = order_[valley / 2];
            rankCount += length != previousLength || !sameText(valley, previous, length);
            order_[valley / 2] = rankCount - 1;
            previous = valley;
            previousLength = length;
        }
        if (static_cast<size_t>(rankCount) == valleys.size()) return;

        for (size_t i = 0; i < valleys.size(); ++i) sorted[i] = order_[valleys[i] / 2];
        SuffixSorter<int32_t>(sorted, static_cast<size_t>(rankCount), order_).sort();
        for (size_t i = 0; i < valleys.size(); ++i) sorted[i] = valleys[static_cast<size_t>(order_[i])];
    }

    bool sameText(int32_t a, int32_t b, int32_t length) const {
        for (int32_t i = 0; i < length; ++i) {
            if (text_[a + i] != text_[b + i]) return false;
        }
        return true;
    }

    const Symbol* text_;
    int32_t size_;
    int32_t* order_;
    std::vector<int32_t> bucketStarts_;
    std::vector<int32_t> cursors_;
};

// Where the smallest rotation starts, given the block twice in a row.
size_t findSmallestRotation(ByteView doubled) {
    const size_t size = doubled.size() / 2;
    size_t best = 0;
    size_t rival = 1;
    size_t equal = 0;
    while (rival < size && equal < size) {
        if (doubled[best + equal] == doubled[rival + equal]) {
            ++equal;
            continue;
        }
        // The loser's next `equal` rotations lose in the same way.
        if (doubled[best + equal] < doubled[rival + equal]) {
            rival += equal + 1;
        } else {
            best = std::max(best + equal + 1, rival);
            rival = best + 1;
        }
        equal = 0;
    }
    return best;
}

}  // namespace

// The suffixes of a text's smallest rotation sort as its rotations do.
uint32_t sortBlockRotations(MutableByteView block) {
    const size_t size = block.size();
    std::vector<uint8_t> doubled(2 * size);
    std::copy(block.begin(), block.end(), std::copy(block.begin(), block.end(), doubled.begin()));
    const size_t start = findSmallestRotation(doubled);
    const ByteView text = ByteView(doubled).subspan(start, size);

    const auto order = std::make_unique_for_overwrite<int32_t[]>(size);
    SuffixSorter<uint8_t>(text, 256, order.get()).sort();

    const size_t unrotated = (size - start) % size;
    uint32_t origin = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const auto position = static_cast<size_t>(order[i]);
        block[i] = text[(position == 0 ? size : position) - 1];
        if (position == unrotated) origin = i;
    }
    return origin;
}

}  // namespace vantrel::bzip2
