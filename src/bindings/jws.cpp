#include "api/jose/cls_jws.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType jwsType = type<ClsJws>("Jws", "JSON Web Signature: a payload with one or more signatures.", {logMembers()}, {
    field<&ClsJws::jws, &Jws::preferCompact>("PreferCompact", "Whether one signature is written in the compact form."),
    field<&ClsJws::jws, &Jws::preferFlattened>("PreferFlattened", "Whether one signature is otherwise written as flattened JSON."),
    property<&ClsJws::get_NumSignatures>("NumSignatures", "The number of signatures that have a header."),
    action<&ClsJws::CreateJws>("CreateJws()", "Signs the payload and returns the JWS."),
    action<&ClsJws::CreateJwsSb>("CreateJwsSb(sb)", "Signs the payload and appends the JWS as general JSON."),
    action<&ClsJws::LoadJws>("LoadJws(text)", "Loads a JWS in any form. Keys are kept."),
    action<&ClsJws::LoadJwsSb>("LoadJwsSb(sb)", "Loads the JWS in a StringBuilder."),
    action<&ClsJws::Validate>("Validate(index)", "1 when a loaded signature is right, 0 when it is wrong, -1 when it cannot be checked."),

    action<&ClsJws::SetPayload>("SetPayload(text, charset, includeBom)", "Sets the payload from a text."),
    action<&ClsJws::SetPayloadSb>("SetPayloadSb(sb, charset, includeBom)", "Sets the payload from a StringBuilder."),
    action<&ClsJws::SetPayloadBd>("SetPayloadBd(binData)", "Sets the payload from bytes."),
    action<&ClsJws::GetPayload>("GetPayload(charset)", "The payload as text."),
    action<&ClsJws::GetPayloadSb>("GetPayloadSb(charset, sb)", "Appends the payload as text."),
    action<&ClsJws::GetPayloadBd>("GetPayloadBd(binData)", "Appends the payload's bytes."),

    action<&ClsJws::SetProtectedHeader>("SetProtectedHeader(index, header)", "Sets the protected header of a signature."),
    action<&ClsJws::SetUnprotectedHeader>("SetUnprotectedHeader(index, header)", "Sets the unprotected header of a signature."),
    action<&ClsJws::GetProtectedHeader>("GetProtectedHeader(index)", "A copy of the protected header of a signature."),
    action<&ClsJws::GetUnprotectedHeader>("GetUnprotectedHeader(index)", "A copy of the unprotected header of a signature."),
    action<&ClsJws::SetMacKey>("SetMacKey(index, key, encoding)", "Sets the HMAC key of a signature from an encoded text."),
    action<&ClsJws::SetMacKeyBd>("SetMacKeyBd(index, key)", "Sets the HMAC key of a signature from bytes."),
    action<&ClsJws::SetPrivateKey>("SetPrivateKey(index, key)", "Sets the key that makes a signature."),
    action<&ClsJws::SetPublicKey>("SetPublicKey(index, key)", "Sets the key that checks a signature."),
});

}  // namespace vantrel
