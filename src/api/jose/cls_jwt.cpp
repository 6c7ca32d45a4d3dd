#include "api/jose/cls_jwt.h"

#include "api/jose/jose_arguments.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "jose/jwt.h"
#include "text/time/sys_time.h"

namespace vantrel {

bool ClsJwt::CreateJwt(Text header, Text claims, Text key, std::string& out) {
    MethodFrame call(*this, "CreateJwt");
    return finishWithText(call, createJwt({header, claims, AutoCompact}, asBytes(key), call.log()), out);
}

bool ClsJwt::CreateJwtPk(Text header, Text claims, ClsPrivateKey& key, std::string& out) {
    MethodFrame call(*this, "CreateJwtPk");
    call.log().LogData("joseHeader", header);
    call.log().LogData("claims", claims);
    return finishWithText(call, createJwt({header, claims, AutoCompact}, key.key, call.log()), out);
}

bool ClsJwt::VerifyJwt(Text token, Text key) {
    MethodFrame call(*this, "VerifyJwt");
    return call.finish(verifyJwt(token, key, call.log()));
}

bool ClsJwt::VerifyJwtPk(Text token, ClsPublicKey& key) {
    MethodFrame call(*this, "VerifyJwtPk");
    return call.finish(verifyJwt(token, key.key, call.log()));
}

bool ClsJwt::GetHeader(Text token, std::string& out) {
    MethodFrame call(*this, "GetHeader");
    return finishWithText(call, getJwtPart(token, JwtPart::Header, call.log()), out);
}

bool ClsJwt::GetPayload(Text token, std::string& out) {
    MethodFrame call(*this, "GetPayload");
    return finishWithText(call, getJwtPart(token, JwtPart::Claims, call.log()), out);
}

bool ClsJwt::IsTimeValid(Text token, int leewaySeconds) {
    MethodFrame call(*this, "IsTimeValid");
    return isJwtTimeValid(token, VantrelFileTime::now().seconds, leewaySeconds, call.log());
}

int64_t ClsJwt::GenNumericDate(int secondsFromNow) {
    const MethodFrame call(*this, "GenNumericDate");
    return VantrelFileTime::now().seconds + secondsFromNow;
}

}  // namespace vantrel
