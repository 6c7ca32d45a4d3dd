#include "api/rest/cls_auth_azure_sas.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authAzureSasType = type<ClsAuthAzureSAS>("AuthAzureSAS", "Shared access signature tokens of Azure.", {logMembers()}, {
    query<&ClsAuthAzureSAS::SetTokenParam>("SetTokenParam(name, tokenName, value)", "A parameter that is signed and also sent in the token under tokenName."),
    query<&ClsAuthAzureSAS::SetNonTokenParam>("SetNonTokenParam(name, value)", "A parameter that is only signed."),
    query<&ClsAuthAzureSAS::Clear>("Clear()", "Forgets all parameters."),
    action<&ClsAuthAzureSAS::GenerateToken>("GenerateToken()", "The token, ending in its signature."),
    field<&ClsAuthAzureSAS::AccessKey>("AccessKey", "The signing key: base64, or the text itself for Service Bus."),
    field<&ClsAuthAzureSAS::StringToSign>("StringToSign", "The names of the signed parameters, separated by commas."),
});

}  // namespace vantrel
