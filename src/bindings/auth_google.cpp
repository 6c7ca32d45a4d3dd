#include "api/net/cls_socket.h"
#include "api/pki/cls_pfx.h"
#include "api/rest/cls_auth_google.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authGoogleType = type<ClsAuthGoogle>("AuthGoogle", "An access token for a Google service account.", {
    logMembers(), taskCallerMembers<ClsAuthGoogle>(),
}, {
    action<&ClsAuthGoogle::ObtainAccessToken>("ObtainAccessToken(connection)", "Asks for a token over a Socket connected to the token endpoint."),
    query<&ClsAuthGoogle::SetP12>("SetP12(pfx)", "The key to sign with when JsonKey is empty."),
    query<&ClsAuthGoogle::GetP12>("GetP12()", "The Pfx given to SetP12."),
    field<&ClsAuthGoogle::AccessToken>("AccessToken", "The token, which a Rest object sends as a bearer token."),
    field<&ClsAuthGoogle::EmailAddress>("EmailAddress", "The account, when the JSON key names none."),
    field<&ClsAuthGoogle::SubEmailAddress>("SubEmailAddress", "The user to act for; empty for none."),
    field<&ClsAuthGoogle::Scope>("Scope", "The scopes, separated by spaces."),
    field<&ClsAuthGoogle::JsonKey>("JsonKey", "The JSON key of the service account."),
    property<&ClsAuthGoogle::get_ExpireNumSeconds, &ClsAuthGoogle::put_ExpireNumSeconds>("ExpireNumSeconds", "The lifetime asked for, 1 to 3600 seconds."),
    field<&ClsAuthGoogle::Iat>("Iat", "The issue time to sign, in Unix seconds; 0 for now."),
    property<&ClsAuthGoogle::get_NumSecondsRemaining>("NumSecondsRemaining", "The seconds for which the token stays good."),
    readOnlyField<&ClsAuthGoogle::Valid>("Valid", "Whether the last ObtainAccessToken succeeded."),
});

}  // namespace vantrel
