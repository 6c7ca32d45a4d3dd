// A number that tells an object from every other one the process has ever made.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

class VantrelObjectWithId {
public:
    VantrelObjectWithId() = default;
    VantrelObjectWithId(const VantrelObjectWithId&) = delete;

    uint64_t objectId() const { return id_; }

private:
    static inline std::atomic<uint64_t> nextId_ = 100;

    const uint64_t id_ = nextId_++;
};

}  // namespace vantrel
