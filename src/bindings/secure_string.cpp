#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType secureStringType = type<ClsSecureString>("SecureString", "A secret text that is kept encrypted in memory.", {}, {
    property<&ClsSecureString::get_MaintainHash, &ClsSecureString::put_MaintainHash>("MaintainHash", "The name of a hash algorithm whose digest of the text is kept."),
    field<&ClsSecureString::ReadOnly>("ReadOnly", "Whether appending is refused."),
    action<&ClsSecureString::Access>("Access()", "The text."),
    action<&ClsSecureString::Append>("Append(text)", "Appends a text."),
    action<&ClsSecureString::AppendSb>("AppendSb(sb)", "Appends the text of a StringBuilder and wipes it there."),
    action<&ClsSecureString::AppendSecure>("AppendSecure(other)", "Appends the text of another SecureString."),
    action<&ClsSecureString::LoadFile>("LoadFile(path, charset)", "Replaces the text by that of a file."),
    action<&ClsSecureString::SecStrEquals>("SecStrEquals(other)", "Whether both hold the same text."),
    action<&ClsSecureString::HashVal>("HashVal(encoding)", "The kept digest, encoded."),
    action<&ClsSecureString::VerifyHash>("VerifyHash(hashVal, encoding)", "Whether an encoded digest equals the kept one."),
});

}  // namespace vantrel
