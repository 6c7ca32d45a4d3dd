// Holds a "busy" flag up until the end of the scope.
#pragma once

namespace vantrel {

/// `Flag` is bool or std::atomic<bool>.
template <class Flag>
class ResetToFalse {
public:
    explicit ResetToFalse(Flag& flag) : flag_(flag) { flag_ = true; }
    ResetToFalse(const ResetToFalse&) = delete;
    ~ResetToFalse() { flag_ = false; }

private:
    Flag& flag_;
};

}  // namespace vantrel
