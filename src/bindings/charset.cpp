/*
 * Builds the Python type through which scripts convert text, bytes, files and HTML between
 * character sets. One call to type<> joins the Python name, a help text, the shared logging
 * members and a list that ties C++ members to Python names. The object carries its settings from
 * call to call: a script sets the source and target charsets and the treatment of unconvertible
 * input, and later conversions work by them. Some calls take a charset as an argument instead,
 * such as VerifyData and ReadFileToString. With SaveLast on, a conversion also leaves its input
 * and output behind for the four LastInput and LastOutput properties.
 */
#include "api/text/cls_charset.h"
#include "frame/binding.h"

namespace vantrel {

// Settings must be in place before the conversion they are meant for. Since an unknown charset
// name changes nothing, a misspelt one leaves the earlier charset in force; reading the property
// back shows this. ErrorAction 1 draws on SetErrorBytes or SetErrorString, and 6 on AltToCharset,
// so those belong with it. UrlDecodeStr ignores FromCharset: "%C3%A9", the UTF-8 form of é,
// becomes the two characters Ã and ©, because C3 and A9 are read as Windows-1252. EntityEncodeDec
// refers to é by the number 233, EntityEncodeHex by the same number as E9. An entry with a getter
// alone is read-only.
const PythonType charsetType = type<ClsCharset>("Charset", "Converts text, bytes, files and HTML between character sets.", {logMembers()}, {
    property<&ClsCharset::get_FromCharset, &ClsCharset::put_FromCharset>("FromCharset", "The charset of the input. An unknown name changes nothing."),
    property<&ClsCharset::get_ToCharset, &ClsCharset::put_ToCharset>("ToCharset", "The charset of the output. An unknown name changes nothing."),
    property<&ClsCharset::get_AltToCharset, &ClsCharset::put_AltToCharset>("AltToCharset", "The charset that ErrorAction 6 falls back to."),
    field<&ClsCharset::ErrorAction>("ErrorAction", "For what cannot be converted: 0 drop, 1 error bytes, 2 hex reference, 6 AltToCharset, 7 copy, 8 byte as character."),
    field<&ClsCharset::SaveLast>("SaveLast", "Whether the input and output of the last conversion are kept."),
    property<&ClsCharset::get_LastInputAsHex>("LastInputAsHex", "The last input in hex, with SaveLast."),
    property<&ClsCharset::get_LastOutputAsHex>("LastOutputAsHex", "The last output in hex, with SaveLast."),
    property<&ClsCharset::get_LastInputAsQP>("LastInputAsQP", "The last input in quoted-printable, with SaveLast."),
    property<&ClsCharset::get_LastOutputAsQP>("LastOutputAsQP", "The last output in quoted-printable, with SaveLast."),
    query<&ClsCharset::SetErrorBytes>("SetErrorBytes(data)", "Sets the bytes that ErrorAction 1 writes."),
    query<&ClsCharset::SetErrorString>("SetErrorString(text, charset)", "Sets the error bytes to a text in a charset."),
    action<&ClsCharset::ConvertData>("ConvertData(data)", "Converts bytes from FromCharset to ToCharset."),
    action<&ClsCharset::ConvertFromUnicode>("ConvertFromUnicode(text)", "Converts a text to bytes in ToCharset."),
    action<&ClsCharset::ConvertFromUtf16>("ConvertFromUtf16(data)", "Converts UTF-16LE bytes to ToCharset."),
    action<&ClsCharset::ConvertToUnicode>("ConvertToUnicode(data)", "Converts bytes in FromCharset to a text."),
    action<&ClsCharset::ConvertToUtf16>("ConvertToUtf16(data)", "Converts bytes in FromCharset to UTF-16LE."),
    action<&ClsCharset::ConvertFile>("ConvertFile(inPath, outPath)", "Converts a file, writing the byte-order mark of a Unicode ToCharset."),
    query<&ClsCharset::ConvertFileNoPreamble>("ConvertFileNoPreamble(inPath, outPath)", "Converts a file without adding a byte-order mark."),
    query<&ClsCharset::VerifyData>("VerifyData(charset, data)", "Tells whether the bytes are valid in the charset."),
    query<&ClsCharset::VerifyFile>("VerifyFile(charset, path)", "Tells whether the file is valid in the charset."),
    action<&ClsCharset::ReadFile>("ReadFile(path)", "Reads a whole file."),
    action<&ClsCharset::ReadFileToString>("ReadFileToString(path, charset)", "Reads a text file; a charset that ends in \"-verify\" is checked."),
    query<&ClsCharset::WriteFile>("WriteFile(path, data)", "Writes bytes as a file."),
    action<&ClsCharset::WriteStringToFile>("WriteStringToFile(text, path, charset)", "Writes a text file without a byte-order mark."),
    query<&ClsCharset::CharsetToCodePage>("CharsetToCodePage(charset)", "The Windows code page of a charset name; 0 when unknown."),
    action<&ClsCharset::CodePageToCharset>("CodePageToCharset(codePage)", "The charset name of a Windows code page."),
    action<&ClsCharset::LowerCase>("LowerCase(text)", "The text in lower case."),
    action<&ClsCharset::UpperCase>("UpperCase(text)", "The text in upper case."),
    action<&ClsCharset::UrlDecodeStr>("UrlDecodeStr(text)", "Undoes percent-encoding, reading the bytes as Windows-1252."),
    action<&ClsCharset::GetHtmlCharset>("GetHtmlCharset(html)", "The charset that an HTML document declares."),
    action<&ClsCharset::GetHtmlFileCharset>("GetHtmlFileCharset(path)", "The charset that an HTML file declares."),
    action<&ClsCharset::ConvertHtml>("ConvertHtml(html)", "Converts an HTML document to ToCharset and makes it declare that."),
    action<&ClsCharset::ConvertHtmlFile>("ConvertHtmlFile(inPath, outPath)", "Converts an HTML file to ToCharset and makes it declare that."),
    action<&ClsCharset::HtmlEntityDecode>("HtmlEntityDecode(html)", "Decodes the entities in Windows-1252 bytes and converts them to ToCharset."),
    action<&ClsCharset::HtmlEntityDecodeFile>("HtmlEntityDecodeFile(inPath, outPath)", "Decodes the entities of a file and converts it to ToCharset."),
    action<&ClsCharset::HtmlDecodeToStr>("HtmlDecodeToStr(html)", "Decodes the entities of a text."),
    action<&ClsCharset::EntityEncodeDec>("EntityEncodeDec(text)", "Writes what is not ASCII as decimal character references."),
    action<&ClsCharset::EntityEncodeHex>("EntityEncodeHex(text)", "Writes what is not ASCII as hexadecimal character references."),
});

}  // namespace vantrel
