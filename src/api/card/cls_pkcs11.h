// Pkcs11: one PKCS#11 module, its slots and tokens, a session with a login, and the certificates on the token.
#pragma once

#include "frame/cls_base.h"
#include "pki/card/pkcs11_module.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsCert;
class ClsJsonObject;

/// Certificates handed out sign on the token through this object's session, and keep it open after the object is
/// gone; it is closed once they are gone too.
class ClsPkcs11 final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    ClsPkcs11();

    const std::string& get_SharedLibPath() const { return module_.sharedLibPath(); }
    void put_SharedLibPath(Text path) { module_.setSharedLibPath(path); }
    int get_NumCerts() const { return static_cast<int>(module_.numCerts()); }

    bool Initialize();
    bool Discover(int onlyTokensPresent, ClsJsonObject& json);

    bool OpenSession(int slotId, int readWrite);
    bool CloseSession();
    bool Login(int userType, Text pin);
    bool Logout();
    bool SetPin(Text oldPin, Text newPin);
    bool InitPin(Text pin);
    bool InitToken(int slotId, Text pin, Text tokenLabel);

    bool FindAllCerts();
    bool FindCert(Text certPart, Text partValue, ClsCert& cert);
    bool GetCert(int index, ClsCert& cert);

private:
    bool handOut(const Ref<Certificate>& certificate, ClsCert& cert, LogBase& log);

    Pkcs11Module module_;
};

}  // namespace vantrel
