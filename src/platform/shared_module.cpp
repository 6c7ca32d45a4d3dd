#include "platform/shared_module.h"

#include <dlfcn.h>

#include <utility>

namespace vantrel {

SharedModule& SharedModule::operator=(SharedModule&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedModule::~SharedModule() {
    close();
}

bool SharedModule::open(const std::string& path, std::string& error) {
    close();
    // RTLD_NODELETE: the module may have started threads, or registered handlers, that would outlive its code.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_) return true;
    const char* reason = dlerror();
    error = reason ? reason : "unknown reason";
    return false;
}

void SharedModule::close() {
    if (handle_) dlclose(std::exchange(handle_, nullptr));
}

void* SharedModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace vantrel
