// The row of the types whose certificate finder can be filled from a vault.
#pragma once

#include "api/pki/cls_xml_cert_vault.h"
#include "frame/binding.h"
#include "frame/method_frame.h"

namespace vantrel {

template <class Class>
bool useCertVault(Class& object, ClsXmlCertVault& vault) {
    MethodFrame call(object, "UseCertVault");
    return call.finish(vault.copyTo(object.systemCerts(), call.log()));
}

/// For a SystemCertsHolder.
template <class Class>
Members certVaultMembers() {
    return {action<useCertVault<Class>>(
        "UseCertVault(vault)", "Makes the certificates and keys that the vault has now known to this object.")};
}

}  // namespace vantrel
