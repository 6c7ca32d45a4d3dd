#include "pki/card/pkcs11_session.h"

#include <utility>

#include "core/log_base.h"
#include "core/string_search.h"
#include "pki/card/pkcs11_names.h"

namespace vantrel {
namespace {

// A module must fill every entry of its table; those that we call are checked once, when it is loaded.
const char* missingFunction(const ck::FunctionList& list) {
    const std::pair<const void*, const char*> used[] = {
        {reinterpret_cast<const void*>(list.C_Initialize), "C_Initialize"},
        {reinterpret_cast<const void*>(list.C_GetInfo), "C_GetInfo"},
        {reinterpret_cast<const void*>(list.C_GetSlotList), "C_GetSlotList"},
        {reinterpret_cast<const void*>(list.C_GetSlotInfo), "C_GetSlotInfo"},
        {reinterpret_cast<const void*>(list.C_GetTokenInfo), "C_GetTokenInfo"},
        {reinterpret_cast<const void*>(list.C_GetMechanismList), "C_GetMechanismList"},
        {reinterpret_cast<const void*>(list.C_GetMechanismInfo), "C_GetMechanismInfo"},
        {reinterpret_cast<const void*>(list.C_InitToken), "C_InitToken"},
        {reinterpret_cast<const void*>(list.C_InitPIN), "C_InitPIN"},
        {reinterpret_cast<const void*>(list.C_SetPIN), "C_SetPIN"},
        {reinterpret_cast<const void*>(list.C_OpenSession), "C_OpenSession"},
        {reinterpret_cast<const void*>(list.C_CloseSession), "C_CloseSession"},
        {reinterpret_cast<const void*>(list.C_Login), "C_Login"},
        {reinterpret_cast<const void*>(list.C_Logout), "C_Logout"},
        {reinterpret_cast<const void*>(list.C_GetAttributeValue), "C_GetAttributeValue"},
        {reinterpret_cast<const void*>(list.C_FindObjectsInit), "C_FindObjectsInit"},
        {reinterpret_cast<const void*>(list.C_FindObjects), "C_FindObjects"},
        {reinterpret_cast<const void*>(list.C_FindObjectsFinal), "C_FindObjectsFinal"},
        {reinterpret_cast<const void*>(list.C_SignInit), "C_SignInit"},
        {reinterpret_cast<const void*>(list.C_Sign), "C_Sign"},
    };
    for (const auto& [function, name] : used) {
        if (!function) return name;
    }
    return nullptr;
}

}  // namespace

// Closing the last session of the process on the token ends its login; other sessions keep theirs.
Pkcs11Session::~Pkcs11Session() {
    if (!open_) return;
    LogNull log;
    (void)close(log);
}

bool Pkcs11Session::load(const std::string& path, LogBase& log) {
    std::string error;
    if (!module_.open(path, error)) {
        log.LogError("dlopen failed.");
        log.LogData("dlError", error);
        log.LogData("dllFilename", path);
        if (containsSubstring(error, "wrong ELF class")) {
            log.LogError("The above error happens if you try to load a 32-bit module in a 64-bit app, or the reverse.");
        }
        return false;
    }
    const auto getList = reinterpret_cast<ck::GetFunctionList>(module_.symbol("C_GetFunctionList"));
    ck::FunctionList* list = nullptr;
    if (!getList) {
        log.LogError("Function not found");
        log.LogData("functionName", "C_GetFunctionList");
        log.LogData("sharedLibPath", path);
        return false;
    }
    if (!kept(getList(&list)) || !list) {
        logCallFailed("C_GetFunctionList failed.", lastResult(), log);
        return false;
    }
    if (const char* missing = missingFunction(*list)) {
        log.LogError("Function not found");
        log.LogData("functionName", missing);
        log.LogData("sharedLibPath", path);
        return false;
    }
    functions_ = list;
    path_ = path;
    return true;
}

bool Pkcs11Session::openOn(ck::SlotId slot, bool readWrite, LogBase& log) {
    const ck::Ulong flags = ck::kSerialSession | (readWrite ? ck::kRwSession : 0);
    ck::SessionHandle session = 0;
    if (!kept(functions_->C_OpenSession(slot, flags, nullptr, nullptr, &session))) {
        logCallFailed("C_OpenSession failed.", lastResult(), log);
        return false;
    }
    handle_ = session;
    open_ = true;
    ++openings_;
    return true;
}

bool Pkcs11Session::close(LogBase& log) {
    if (!kept(functions_->C_CloseSession(handle_))) {
        logCallFailed("C_CloseSession failed.", lastResult(), log);
        return false;
    }
    open_ = false;
    handle_ = 0;
    userLoggedIn = securityOfficerLoggedIn = false;
    return true;
}

bool Pkcs11Session::loginAs(ck::Ulong userType, std::string_view pin, LogBase& log) {
    const auto* bytes = reinterpret_cast<const ck::Byte*>(pin.data());
    const ck::Rv result = functions_->C_Login(handle_, userType, bytes, pin.size());
    kept(result);
    const bool already = result == ck::kUserAlreadyLoggedIn;
    if (already) {
        log.LogError("C_Login -- already logged in.");
    } else if (result != ck::kOk) {
        logCallFailed("C_Login failed.", result, log);
        return false;
    }
    // The module did not check a PIN that came when the role was logged in already: it replaces no checked one.
    if (userType == ck::kUser) {
        userLoggedIn = true;
        if (!already || userPin.isEmpty()) userPin = XBurnAfterUsing(pin);
    } else if (userType == ck::kSecurityOfficer) {
        securityOfficerLoggedIn = true;
        if (!already || securityOfficerPin.isEmpty()) securityOfficerPin = XBurnAfterUsing(pin);
    }
    return true;
}

bool Pkcs11Session::logout(LogBase& log) {
    if (!kept(functions_->C_Logout(handle_))) {
        logCallFailed("C_Logout failed.", lastResult(), log);
        return false;
    }
    userLoggedIn = securityOfficerLoggedIn = false;
    return true;
}

}  // namespace vantrel
