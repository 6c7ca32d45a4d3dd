/*
 * Puts one Pkcs11Module behind the API: a call opens a MethodFrame under its name, hands its
 * arguments to the module with this object's log, and returns what the module reports. FindCert
 * and GetCert go one step further and pass the certificate they get through handOut into the
 * caller's ClsCert. The constructor gives the module this object's systemCerts() as its
 * certificate sink, and handOut merges the same collection into the receiving object.
 */
#include "api/card/cls_pkcs11.h"

#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "frame/method_frame.h"
#include "pki/x509/certificate.h"

namespace vantrel {

ClsPkcs11::ClsPkcs11() {
    module_.setCertSink(Ref(&systemCerts()));
}

bool ClsPkcs11::Initialize() {
    MethodFrame call(*this, "Initialize");
    // A repeated call ends here with success, before verbose logging is switched on and without
    // asking the module to initialize again.
    if (module_.isInitialized()) {
        log().LogInfo("Already initialized.");
        return true;
    }
    put_VerboseLogging(true);
    return module_.initialize(log());
}

bool ClsPkcs11::Discover(int onlyTokensPresent, ClsJsonObject& json) {
    MethodFrame call(*this, "Discover");
    if (!get_SharedLibPath().empty()) put_VerboseLogging(true);
    return call.finish(module_.discover(onlyTokensPresent != 0, json, log()));
}

bool ClsPkcs11::OpenSession(int slotId, int readWrite) {
    MethodFrame call(*this, "OpenSession");
    return call.finish(module_.openSession(slotId, readWrite != 0, log()));
}

// Login, Logout and CloseSession end with their own lines.
bool ClsPkcs11::CloseSession() {
    MethodFrame call(*this, "CloseSession");
    return module_.closeSession(log());
}

bool ClsPkcs11::Login(int userType, Text pin) {
    MethodFrame call(*this, "Login");
    return module_.login(userType, pin, false, log());
}

bool ClsPkcs11::Logout() {
    MethodFrame call(*this, "Logout");
    return module_.logout(log());
}

bool ClsPkcs11::SetPin(Text oldPin, Text newPin) {
    MethodFrame call(*this, "SetPin");
    return call.finish(module_.setPin(oldPin, newPin, log()));
}

bool ClsPkcs11::InitPin(Text pin) {
    MethodFrame call(*this, "InitPin");
    return call.finish(module_.initPin(pin, log()));
}

bool ClsPkcs11::InitToken(int slotId, Text pin, Text tokenLabel) {
    MethodFrame call(*this, "InitToken");
    // The test has to come before the cast: -1 as uint64_t would be 18446744073709551615 and look
    // like a slot number.
    if (slotId < 0) return call.fail("The slot ID cannot be negative.");
    return call.finish(module_.initToken(static_cast<uint64_t>(slotId), pin, tokenLabel, log()));
}

bool ClsPkcs11::FindAllCerts() {
    MethodFrame call(*this, "FindAllCerts");
    put_VerboseLogging(true);
    return call.finish(module_.findAllCerts(log()));
}

// A null certificate means that the lookup gave nothing, and cert is then left alone. The merge
// runs last, so false can also mean that the certificate was injected but the merge failed.
bool ClsPkcs11::handOut(const Ref<Certificate>& certificate, ClsCert& cert, LogBase& log) {
    if (!certificate || !cert.injectCert(certificate, log)) return false;
    return cert.systemCerts().mergeSysCerts(systemCerts(), log);
}

bool ClsPkcs11::FindCert(Text certPart, Text partValue, ClsCert& cert) {
    MethodFrame call(*this, "FindCert_pkcs11");
    return call.finish(handOut(module_.findCert(certPart, partValue, log()), cert, log()));
}

bool ClsPkcs11::GetCert(int index, ClsCert& cert) {
    MethodFrame call(*this, "GetCert_pkcs11");
    // Only the lower bound is tested here, because a negative index would turn into a huge size_t;
    // the upper bound is left to certAt.
    if (index < 0) return call.fail("Error loading certificate object from DER.");
    return call.finish(handOut(module_.certAt(static_cast<size_t>(index), log()), cert, log()));
}

}  // namespace vantrel
