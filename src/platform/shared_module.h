// A library of the system or of a vendor, loaded by path when a feature first needs it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

/// Never unmapped: a vendor library may keep threads or per-thread state that outlive our use of it. Closing the
/// handle only drops our reference.
class SharedModule {
public:
    SharedModule() = default;
    SharedModule(SharedModule&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    SharedModule& operator=(SharedModule&& other) noexcept;
    SharedModule(const SharedModule&) = delete;
    ~SharedModule();

    /// A path with a '/' is loaded as it stands; a bare file name goes through the system's library search. On
    /// failure `error` says why.
    [[nodiscard]] bool open(const std::string& path, std::string& error);
    bool isOpen() const { return handle_ != nullptr; }
    void close();
    /// Null when the library does not export the name.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace vantrel
