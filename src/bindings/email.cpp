#include "api/mail/cls_email.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType emailType = type<ClsEmail>("Email", "An e-mail: its header, bodies, attachments and related items, read from and written as MIME.", {logMembers(), optionMembers()}, {
    // Loading and MIME output
    action<&ClsEmail::LoadEml>("LoadEml(mimeTextOrFilename)", "Loads a .eml file, or MIME text given in its place."),
    action<&ClsEmail::SaveEml>("SaveEml(emlFilePath)", "Writes the e-mail as a .eml file; an existing file is replaced only when the whole e-mail was written."),
    action<&ClsEmail::GetMime>("GetMime()", "Returns the e-mail as MIME text."),
    action<&ClsEmail::GetMimeBinary>("GetMimeBinary()", "Returns the MIME as bytes, with text in the e-mail's charset."),
    action<&ClsEmail::GetMimeBd>("GetMimeBd(bindat)", "Replaces the content of a BinData with the MIME bytes."),
    action<&ClsEmail::GetMimeSb>("GetMimeSb(sb)", "Appends the MIME text to a StringBuilder."),
    action<&ClsEmail::SetFromMimeText>("SetFromMimeText(mimeText)", "Loads the e-mail from MIME text."),
    action<&ClsEmail::SetFromMimeBytes>("SetFromMimeBytes(mimeBytes)", "Loads the e-mail from MIME bytes."),
    action<&ClsEmail::SetFromMimeBytes2>("SetFromMimeBytes2(mimeBytes, charset)", "Loads the e-mail from MIME bytes that are text in the named charset."),
    action<&ClsEmail::SetFromMimeBd>("SetFromMimeBd(bindat)", "Loads the e-mail from the bytes of a BinData."),
    action<&ClsEmail::SetFromMimeSb>("SetFromMimeSb(sb)", "Loads the e-mail from the text of a StringBuilder."),
    query<&ClsEmail::UidlEquals>("UidlEquals(e)", "Whether both e-mails carry the same X-UIDL, which is not empty."),
});

}  // namespace vantrel
