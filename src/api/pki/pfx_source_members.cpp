/*
 * Supplies the table rows through which an object takes in PKCS#12 data, from memory or from disk.
 * Each row's function opens a method frame, reaches the object's certificate finder by a cast and
 * hands the work to the pki layer, whose result the frame then finishes.
 */
#include "api/pki/pfx_source_members.h"

#include "frame/binding.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pfx_source.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {
namespace {

// The cast is to a reference, so an object that is not a SystemCertsHolder raises std::bad_cast
// instead of giving null. Only types that derive from it may take these rows.
SystemCerts& finderOf(ClsBase& object) {
    return dynamic_cast<SystemCertsHolder&>(object).systemCerts();
}

bool AddPfxSourceData(ClsBase& object, ByteView pfx, std::string_view password) {
    MethodFrame call(object, "AddPfxSourceData");
    return call.finish(addPfxSource(finderOf(object), pfx, password, call.log()));
}

bool AddPfxSourceFile(ClsBase& object, std::string_view path, std::string_view password) {
    MethodFrame call(object, "AddPfxSourceFile");
    call.log().LogData("path", path);
    return call.finish(addPfxSourceFile(finderOf(object), path, password, call.log()));
}

}  // namespace

Members pfxSourceMembers() {
    return {
        action<AddPfxSourceData>("AddPfxSourceData(pfxData, password)",
                                 "Makes the certificates and private keys of a PKCS#12 file available to this object."),
        action<AddPfxSourceFile>("AddPfxSourceFile(path, password)", "The same for a PKCS#12 file on disk."),
    };
}

}  // namespace vantrel
