#include "api/net/cls_socket.h"
#include "api/rest/cls_auth_azure_ad.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authAzureAdType = type<ClsAuthAzureAD>("AuthAzureAD", "An Azure AD access token by the client-credentials grant.", {
    logMembers(), taskCallerMembers<ClsAuthAzureAD>(),
}, {
    action<&ClsAuthAzureAD::ObtainAccessToken>("ObtainAccessToken(connection)", "Asks for a token over a Socket connected to the login endpoint."),
    field<&ClsAuthAzureAD::AccessToken>("AccessToken", "The token, which a Rest object sends as a bearer token."),
    field<&ClsAuthAzureAD::ClientId>("ClientId", "The application (client) id."),
    field<&ClsAuthAzureAD::ClientSecret>("ClientSecret", "The client secret."),
    field<&ClsAuthAzureAD::Resource>("Resource", "The resource the token is for."),
    field<&ClsAuthAzureAD::TenantId>("TenantId", "The directory (tenant) id."),
    property<&ClsAuthAzureAD::get_NumSecondsRemaining>("NumSecondsRemaining", "The seconds for which the token stays good."),
    readOnlyField<&ClsAuthAzureAD::Valid>("Valid", "Whether the last ObtainAccessToken succeeded."),
});

}  // namespace vantrel
