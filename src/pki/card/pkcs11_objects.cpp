#include "pki/card/pkcs11_objects.h"

#include <algorithm>

#include "core/log_base.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_session.h"

namespace vantrel {
namespace {

constexpr ck::Ulong kMaxObjects = 512;

}  // namespace

std::optional<std::vector<ck::ObjectHandle>> findObjects(Pkcs11Session& session, SearchTemplate& wanted,
                                                         std::string_view finalFailure, LogBase& log) {
    const ck::FunctionList& calls = session.functions();
    if (!session.kept(calls.C_FindObjectsInit(session.handle(), wanted.data(), SearchTemplate::size()))) {
        logCallFailed("C_FindObjectsInit failed.", session.lastResult(), log);
        return std::nullopt;
    }
    std::vector<ck::ObjectHandle> handles(kMaxObjects);
    ck::Ulong count = 0;
    const ck::Rv found = calls.C_FindObjects(session.handle(), handles.data(), kMaxObjects, &count);
    const ck::Rv ended = calls.C_FindObjectsFinal(session.handle());
    if (!session.kept(found)) {
        logCallFailed("C_FindObjects failed.", found, log);
        return std::nullopt;
    }
    if (!session.kept(ended)) {
        logCallFailed(finalFailure, ended, log);
        return std::nullopt;
    }
    if (count > kMaxObjects) return log.fail("C_FindObjects gave more objects than it had room for.");
    handles.resize(count);
    return handles;
}

Read readAttribute(Pkcs11Session& session, ck::ObjectHandle object, ck::AttributeType type, ck::Ulong maxSize,
                   DataBuffer& value, std::string_view failure, LogBase& log) {
    const ck::FunctionList& calls = session.functions();
    ck::Attribute attribute{type, nullptr, 0};
    const ck::Rv sized = calls.C_GetAttributeValue(session.handle(), object, &attribute, 1);
    session.kept(sized);
    if (sized == ck::kAttributeTypeInvalid) return Read::Absent;
    if (sized != ck::kOk) {
        logCallFailed("C_GetAttributeValue failed.", sized, log);
        return Read::Unsized;
    }
    if (attribute.valueLen > maxSize) {
        log.LogDataLong("allocFail", attribute.valueLen);
        return Read::Failed;
    }
    value.resize(attribute.valueLen);
    if (value.empty()) return Read::Value;
    attribute.value = value.data();
    if (!session.kept(calls.C_GetAttributeValue(session.handle(), object, &attribute, 1)) ||
        attribute.valueLen > value.size()) {
        logCallFailed(failure, session.lastResult(), log);
        value.clear();
        return Read::Failed;
    }
    value.resize(attribute.valueLen);
    return Read::Value;
}

bool sameModulus(ByteView keyModulus, ByteView certModulus) {
    if (keyModulus.empty()) return false;
    while (keyModulus.size() > certModulus.size() && keyModulus[0] == 0) keyModulus = keyModulus.subspan(1);
    return equalBytes(keyModulus, certModulus);
}

ck::ObjectHandle findRsaKeyByModulus(Pkcs11Session& session, ByteView modulus, LogBase& log) {
    SearchTemplate wanted(ck::kPrivateKeyClass, ck::kKeyType, ck::kRsaKey);
    const auto handles = findObjects(session, wanted, "C_FindObjectsFinal failed.", log);
    if (!handles) return 0;
    for (const ck::ObjectHandle handle : *handles) {
        DataBuffer found;
        LogNull quiet(log);
        if (readAttribute(session, handle, ck::kModulus, kMaxModulusSize, found, "", quiet) == Read::Value &&
            sameModulus(found.view(), modulus)) {
            return handle;
        }
    }
    return 0;
}

}  // namespace vantrel
