#include "api/jose/cls_jwe.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType jweType = type<ClsJwe>("Jwe", "JSON Web Encryption: content encrypted for one or more recipients.", {logMembers()}, {
    field<&ClsJwe::jwe, &Jwe::preferCompact>("PreferCompact", "Whether the compact form is written where it can be."),
    field<&ClsJwe::jwe, &Jwe::preferFlattened>("PreferFlattened", "Whether one recipient is otherwise written as flattened JSON."),
    property<&ClsJwe::get_NumRecipients>("NumRecipients", "The number of recipients of the loaded JWE, or else of those given a key."),
    action<&ClsJwe::Encrypt>("Encrypt(content, charset)", "Encrypts a text and returns the JWE."),
    action<&ClsJwe::EncryptBd>("EncryptBd(content, sb)", "Encrypts bytes and appends the JWE."),
    action<&ClsJwe::EncryptSb>("EncryptSb(content, charset, sb)", "Encrypts the text of a StringBuilder and appends the JWE."),
    action<&ClsJwe::LoadJwe>("LoadJwe(text)", "Loads a JWE in any form. Keys are kept."),
    action<&ClsJwe::LoadJweSb>("LoadJweSb(sb)", "Loads the JWE in a StringBuilder."),
    action<&ClsJwe::Decrypt>("Decrypt(index, charset)", "The content as text, decrypted with the key of one recipient."),
    action<&ClsJwe::DecryptBd>("DecryptBd(index, binData)", "Appends the decrypted bytes."),
    action<&ClsJwe::DecryptSb>("DecryptSb(index, charset, sb)", "Appends the decrypted text."),

    action<&ClsJwe::SetProtectedHeader>("SetProtectedHeader(header)", "Sets the protected header."),
    action<&ClsJwe::SetUnprotectedHeader>("SetUnprotectedHeader(header)", "Sets the unprotected header that all recipients share."),
    action<&ClsJwe::SetRecipientHeader>("SetRecipientHeader(index, header)", "Sets the header of one recipient."),
    action<&ClsJwe::GetProtectedHeader>("GetProtectedHeader(json)", "Loads the protected header into a JsonObject."),
    action<&ClsJwe::GetHeader>("GetHeader(json)", "Loads the whole JWE, in its JSON form, into a JsonObject."),
    query<&ClsJwe::FindRecipient>("FindRecipient(name, value, caseSensitive)", "The first recipient whose header has this member, or -1."),
    action<&ClsJwe::SetAad>("SetAad(aad, charset)", "Sets the additional authenticated data, which the compact form cannot carry."),
    action<&ClsJwe::SetAadBd>("SetAadBd(aad)", "Sets the additional authenticated data from bytes."),

    action<&ClsJwe::SetWrappingKey>("SetWrappingKey(index, key, encoding)", "Sets the AES key of a recipient; that of recipient 0 also serves \"dir\"."),
    action<&ClsJwe::SetPassword>("SetPassword(index, password)", "Sets the PBES2 password of a recipient."),
    action<&ClsJwe::SetPublicKey>("SetPublicKey(index, key)", "Sets the RSA or EC key to encrypt for."),
    action<&ClsJwe::SetPrivateKey>("SetPrivateKey(index, key)", "Sets the RSA or EC key to decrypt with."),
});

}  // namespace vantrel
