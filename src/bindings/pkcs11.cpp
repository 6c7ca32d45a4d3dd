#include "api/card/cls_pkcs11.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType pkcs11Type = type<ClsPkcs11>("Pkcs11", "Opens a session on a smart card or token through its PKCS#11 module, and finds the certificates whose keys sign there.", {logMembers()}, {
    property<&ClsPkcs11::get_SharedLibPath, &ClsPkcs11::put_SharedLibPath>("SharedLibPath", "The module: a path, or a file name that is looked for where modules are installed."),
    property<&ClsPkcs11::get_NumCerts>("NumCerts", "The certificates read from the token by FindAllCerts or FindCert."),

    action<&ClsPkcs11::Initialize>("Initialize()", "Loads the module and initialises it."),
    action<&ClsPkcs11::Discover>("Discover(onlyTokensPresent, json)", "Describes the module's slots, tokens and mechanisms; without SharedLibPath, lists the modules installed that work."),
    action<&ClsPkcs11::OpenSession>("OpenSession(slotId, readWrite)", "Opens the one session of this object; slot -1 is the first slot with a token."),
    action<&ClsPkcs11::CloseSession>("CloseSession()", "Closes the session. Certificates found in it no longer sign."),
    action<&ClsPkcs11::Login>("Login(userType, pin)", "Logs in as the security officer (0), the user (1) or for the next signature (2). The PIN may be a JSON object of PINs by role."),
    action<&ClsPkcs11::Logout>("Logout()", "Logs out of the session."),
    action<&ClsPkcs11::SetPin>("SetPin(oldPin, newPin)", "Changes the PIN of the role that is logged in."),
    action<&ClsPkcs11::InitPin>("InitPin(pin)", "Sets the user's PIN, as the security officer."),
    action<&ClsPkcs11::InitToken>("InitToken(slotId, pin, tokenLabel)", "Initialises the token in the slot, with the security officer's PIN and a label of up to 32 bytes."),
    action<&ClsPkcs11::FindAllCerts>("FindAllCerts()", "Reads every certificate on the token, and pairs each with its private key after a user login."),
    action<&ClsPkcs11::FindCert>("FindCert(certPart, partValue, cert)", "Loads the first certificate that answers: certPart is privateKey, subjectDN, subjectDN_withTags, issuerCN, serial, policyOid or subjectCN."),
    action<&ClsPkcs11::GetCert>("GetCert(index, cert)", "Loads a certificate read by FindAllCerts."),
});

}  // namespace vantrel
