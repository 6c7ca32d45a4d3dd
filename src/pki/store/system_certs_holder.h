// The mixin of the classes that own a certificate finder.
#pragma once

#include "pki/store/system_stores.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

/// Each finder that it makes searches the system stores last.
class SystemCertsHolder {
public:
    SystemCerts& systemCerts() const { return *finder_; }
    /// Shares another object's finder from now on.
    void setSystemCerts(SystemCerts& finder) { finder_ = Ref(&finder); }
    void resetSystemCerts() { finder_ = makeRef<SystemCerts>(SystemStores::searches()); }
    bool mergeSysCerts(const SystemCertsHolder& other, LogBase& log) const {
        return finder_->mergeSysCerts(*other.finder_, log);
    }

private:
    Ref<SystemCerts> finder_ = makeRef<SystemCerts>(SystemStores::searches());
};

}  // namespace vantrel
