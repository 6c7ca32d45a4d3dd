#include "pki/card/pkcs11_session.h"

#include "core/log_base.h"
#include "core/string_search.h"
#include "pki/card/pkcs11_names.h"

namespace vantrel {

Pkcs11Session::~Pkcs11Session() {
    if (!open_) return;
    LogNull log;
    if (userLoggedIn || securityOfficerLoggedIn) (void)logout(log);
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
    // The module did not check a PIN that came when the role was logged in already, so it is not kept for later.
    if (userType == ck::kUser) {
        userLoggedIn = true;
        if (!already) userPin = XBurnAfterUsing(pin);
    } else if (userType == ck::kSecurityOfficer) {
        securityOfficerLoggedIn = true;
        if (!already) securityOfficerPin = XBurnAfterUsing(pin);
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
