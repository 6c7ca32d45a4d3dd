// The answers of a stand-in module, read from the file "card-answers" in the current folder, which an entry writes.
//
// The file is a list of answers: the function (a byte, taken modulo the number of functions), the result (a byte,
// taken modulo the number of results), the length of the data (two bytes, big-endian) and the data. A call takes the
// next answer for its function; without one, it succeeds and gives nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <span>
#include <vector>

namespace vantrel::fuzz {

template <class Result>
struct RecordedAnswer {
    Result result{};
    std::vector<uint8_t> data;
};

inline uint32_t loadBe32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

template <class Result, size_t kFunctions>
class RecordedAnswers {
public:
    using Answer = RecordedAnswer<Result>;

    explicit RecordedAnswers(std::span<const Result> results) : results_(results) {}

    void read() {
        for (auto& queue : queues_) queue.clear();
        std::vector<uint8_t> file;
        if (FILE* stream = std::fopen("card-answers", "rb")) {
            uint8_t block[4096];
            for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) != 0;) {
                file.insert(file.end(), block, block + got);
            }
            std::fclose(stream);
        }
        for (size_t at = 0; at + 4 <= file.size();) {
            const size_t length = std::min<size_t>(size_t{file[at + 2]} << 8 | file[at + 3], file.size() - at - 4);
            const uint8_t* data = file.data() + at + 4;
            queues_[file[at] % kFunctions].push_back({results_[file[at + 1] % results_.size()], {data, data + length}});
            at += 4 + length;
        }
    }

    Answer take(size_t function) {
        auto& queue = queues_[function];
        if (queue.empty()) return {};
        Answer answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }

    const Answer* peek(size_t function) const {
        const auto& queue = queues_[function];
        return queue.empty() ? nullptr : &queue.front();
    }

    /// All answers for the function, which are not taken.
    const std::deque<Answer>& all(size_t function) const { return queues_[function]; }

private:
    std::span<const Result> results_;
    std::deque<Answer> queues_[kFunctions];
};

}  // namespace vantrel::fuzz
