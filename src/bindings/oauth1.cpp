#include "api/pubkey/cls_private_key.h"
#include "api/rest/cls_oauth1.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType oauth1Type = type<ClsOAuth1>("OAuth1", "Signs requests by OAuth 1.0a.", {logMembers(), optionMembers()}, {
    action<&ClsOAuth1::Generate>("Generate()", "Computes the base string, the signature, the header value and the URL."),
    query<&ClsOAuth1::GenNonce>("GenNonce(numBytes)", "A new nonce of that many random bytes, 1 to 2048, in hexadecimal."),
    query<&ClsOAuth1::GenTimestamp>("GenTimestamp()", "The current Unix time as the timestamp."),
    action<&ClsOAuth1::AddParam>("AddParam(name, value)", "A parameter of the request, replacing one of the same name."),
    action<&ClsOAuth1::RemoveParam>("RemoveParam(name)", "Removes a parameter; false when there was none."),
    action<&ClsOAuth1::SetRsaKey>("SetRsaKey(key)", "The key of the RSA-SHA1 and RSA-SHA256 methods."),
    field<&ClsOAuth1::oauth, &OAuth1Params::consumerKey>("ConsumerKey", "The consumer key."),
    property<&ClsOAuth1::get_ConsumerSecret, &ClsOAuth1::put_ConsumerSecret>("ConsumerSecret", "The consumer secret."),
    field<&ClsOAuth1::oauth, &OAuth1Params::token>("Token", "The token."),
    property<&ClsOAuth1::get_TokenSecret, &ClsOAuth1::put_TokenSecret>("TokenSecret", "The token secret."),
    field<&ClsOAuth1::oauth, &OAuth1Params::signatureMethod>("SignatureMethod", "HMAC-SHA1, HMAC-SHA256, RSA-SHA1 or RSA-SHA256."),
    field<&ClsOAuth1::method>("OauthMethod", "The HTTP verb of the base string."),
    field<&ClsOAuth1::url>("OauthUrl", "The URL of the base string."),
    field<&ClsOAuth1::version>("OauthVersion", "The oauth_version; empty for none."),
    field<&ClsOAuth1::oauth, &OAuth1Params::nonce>("Nonce", "The nonce."),
    field<&ClsOAuth1::oauth, &OAuth1Params::timestamp>("Timestamp", "The timestamp."),
    field<&ClsOAuth1::oauth, &OAuth1Params::realm>("Realm", "The realm."),
    readOnlyField<&ClsOAuth1::baseString>("BaseString", "The last signature base string."),
    readOnlyField<&ClsOAuth1::normalizedParams>("QueryString", "The last normalized parameters."),
    readOnlyField<&ClsOAuth1::hmacKey>("HmacKey", "The last HMAC key."),
    readOnlyField<&ClsOAuth1::oauth, &OAuth1Params::signature>("Signature", "The last signature, in base64."),
    readOnlyField<&ClsOAuth1::encodedSignature>("EncodedSignature", "The last signature, percent-encoded."),
    readOnlyField<&ClsOAuth1::authorizationHeader>("AuthorizationHeader", "The last Authorization value, without \"OAuth \"."),
    readOnlyField<&ClsOAuth1::generatedUrl>("GeneratedUrl", "The URL with the signed parameters, without the signature."),
});

}  // namespace vantrel
