#include "api/jose/cls_jwt.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType jwtType = type<ClsJwt>("Jwt", "Creates, verifies and reads JSON Web Tokens.", {logMembers()}, {
    field<&ClsJwt::AutoCompact>("AutoCompact", "Whether header and claims are written without white space."),
    action<&ClsJwt::CreateJwt>("CreateJwt(header, claims, key)", "A token signed with HMAC. The header is JSON, or just a name such as HS256."),
    action<&ClsJwt::CreateJwtPk>("CreateJwtPk(header, claims, key)", "A token signed with an RSA or EC key."),
    action<&ClsJwt::VerifyJwt>("VerifyJwt(token, key)", "Whether the HMAC is right. Times are not checked: see IsTimeValid."),
    action<&ClsJwt::VerifyJwtPk>("VerifyJwtPk(token, key)", "Whether the RSA, EC or Ed25519 signature is right. Times are not checked."),
    action<&ClsJwt::GetHeader>("GetHeader(token)", "The header, unverified."),
    action<&ClsJwt::GetPayload>("GetPayload(token)", "The claims, unverified."),
    query<&ClsJwt::IsTimeValid>("IsTimeValid(token, leewaySeconds)", "Whether now lies between the nbf and exp claims."),
    query<&ClsJwt::GenNumericDate>("GenNumericDate(secondsFromNow)", "A time for the exp, nbf or iat claim."),
});

}  // namespace vantrel
