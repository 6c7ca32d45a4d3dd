#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType stringBuilderType = type<ClsStringBuilder>("StringBuilder", "A text that is edited in place. Positions count UTF-16 units.", {}, {
    property<&ClsStringBuilder::get_IntValue, &ClsStringBuilder::put_IntValue>("IntValue", "The text as a decimal number."),
    property<&ClsStringBuilder::get_IsBase64>("IsBase64", "Whether the text holds only base64."),
    property<&ClsStringBuilder::get_Length>("Length", "The length in UTF-16 units."),
    action<&ClsStringBuilder::GetAsString>("GetAsString()", "The whole text.").brief(),
    action<&ClsStringBuilder::SetString>("SetString(value)", "Replaces the text.").brief(),
    query<&ClsStringBuilder::Clear>("Clear()", "Empties the text.").brief(),
    query<&ClsStringBuilder::SecureClear>("SecureClear()", "Overwrites the text's memory and empties it."),
    action<&ClsStringBuilder::LoadFile>("LoadFile(path, charset)", "Replaces the text by that of a file."),
    action<&ClsStringBuilder::WriteFile>("WriteFile(path, charset, emitBom)", "Creates or replaces a file with the text."),
    action<&ClsStringBuilder::WriteFileIfModified>("WriteFileIfModified(path, charset, emitBom)", "Like WriteFile, but leaves a file alone that already has this content."),

    action<&ClsStringBuilder::Append>("Append(value)", "Appends a text.").brief(),
    action<&ClsStringBuilder::AppendBd>("AppendBd(binData, charset, offset, numBytes)", "Appends bytes read as text; a count of 0 means all the rest."),
    action<&ClsStringBuilder::AppendEncoded>("AppendEncoded(data, encoding)", "Appends bytes as an encoded text."),
    action<&ClsStringBuilder::AppendInt>("AppendInt(value)", "Appends a 32-bit integer in decimal.").brief(),
    action<&ClsStringBuilder::AppendInt64>("AppendInt64(value)", "Appends a 64-bit integer in decimal.").brief(),
    action<&ClsStringBuilder::AppendLine>("AppendLine(value, crlf)", "Appends a text and a line end.").brief(),
    action<&ClsStringBuilder::AppendSb>("AppendSb(other)", "Appends the text of another StringBuilder.").brief(),
    action<&ClsStringBuilder::Prepend>("Prepend(value)", "Inserts a text at the front.").brief(),

    action<&ClsStringBuilder::Contains>("Contains(value, caseSensitive)", "Whether the value occurs."),
    action<&ClsStringBuilder::ContainsWord>("ContainsWord(word, caseSensitive)", "Whether the word occurs as a whole word."),
    action<&ClsStringBuilder::ContentsEqual>("ContentsEqual(value, caseSensitive)", "Whether the text equals the value."),
    action<&ClsStringBuilder::ContentsEqualSb>("ContentsEqualSb(other, caseSensitive)", "Whether the text equals that of another StringBuilder."),
    action<&ClsStringBuilder::StartsWith>("StartsWith(value, caseSensitive)", "Whether the text begins with the value."),
    action<&ClsStringBuilder::EndsWith>("EndsWith(value, caseSensitive)", "Whether the text ends with the value."),

    action<&ClsStringBuilder::GetAfterBetween>("GetAfterBetween(searchAfter, beginMark, endMark)", "The text between two marks that follow a third."),
    action<&ClsStringBuilder::GetBetween>("GetBetween(beginMark, endMark)", "The text between two marks."),
    action<&ClsStringBuilder::GetAfterFinal>("GetAfterFinal(marker, remove)", "The text after the last marker, or all of it."),
    action<&ClsStringBuilder::GetBefore>("GetBefore(marker, remove)", "The text before the first marker, or all of it."),
    action<&ClsStringBuilder::GetRange>("GetRange(startIndex, numChars, remove)", "A range of characters."),
    action<&ClsStringBuilder::LastNLines>("LastNLines(numLines, crlf)", "The last lines."),
    action<&ClsStringBuilder::GetNth>("GetNth(index, delimiter, exceptDoubleQuoted, exceptEscaped)", "A field of the delimited text."),
    action<&ClsStringBuilder::SetNth>("SetNth(index, value, delimiter, exceptDoubleQuoted, exceptEscaped)", "Replaces a field of the delimited text."),

    action<&ClsStringBuilder::RemoveAfterFinal>("RemoveAfterFinal(marker)", "Removes the last marker and all that follows it."),
    action<&ClsStringBuilder::RemoveBefore>("RemoveBefore(marker)", "Removes the first marker and all that precedes it."),
    action<&ClsStringBuilder::RemoveCharsAt>("RemoveCharsAt(startIndex, numChars)", "Removes a range of characters."),
    action<&ClsStringBuilder::Shorten>("Shorten(numChars)", "Removes characters from the end."),
    query<&ClsStringBuilder::Replace>("Replace(value, replacement)", "Replaces every occurrence and returns their number."),
    action<&ClsStringBuilder::ReplaceAfterFinal>("ReplaceAfterFinal(marker, replacement)", "Replaces what follows the last marker."),
    action<&ClsStringBuilder::ReplaceAllBetween>("ReplaceAllBetween(beginMark, endMark, replacement, replaceMarks)", "Replaces the whole of the first marked region."),
    query<&ClsStringBuilder::ReplaceBetween>("ReplaceBetween(beginMark, endMark, value, replacement)", "Replaces a value inside every marked region and returns the number of regions."),
    action<&ClsStringBuilder::ReplaceFirst>("ReplaceFirst(value, replacement)", "Replaces the first occurrence."),
    query<&ClsStringBuilder::ReplaceI>("ReplaceI(value, replacement)", "Like Replace, with an integer as the replacement."),
    query<&ClsStringBuilder::ReplaceNoCase>("ReplaceNoCase(value, replacement)", "Like Replace, ignoring case."),
    query<&ClsStringBuilder::ReplaceWord>("ReplaceWord(word, replacement)", "Like Replace, for whole words only."),

    action<&ClsStringBuilder::ToCRLF>("ToCRLF()", "Makes every line end CR LF."),
    action<&ClsStringBuilder::ToLF>("ToLF()", "Turns every CR LF into LF."),
    action<&ClsStringBuilder::ToLowercase>("ToLowercase()", "Converts to lower case."),
    action<&ClsStringBuilder::ToUppercase>("ToUppercase()", "Converts to upper case."),
    action<&ClsStringBuilder::Trim>("Trim()", "Removes white space from both ends."),
    action<&ClsStringBuilder::TrimInsideSpaces>("TrimInsideSpaces()", "Turns every run of white space into one space."),

    action<&ClsStringBuilder::Encode>("Encode(encoding, charset)", "Replaces the text by its bytes in a charset, encoded."),
    action<&ClsStringBuilder::Decode>("Decode(encoding, charset)", "Undoes Encode."),
    action<&ClsStringBuilder::DecodeAndAppend>("DecodeAndAppend(value, encoding, charset)", "Decodes a value and appends its text."),
    action<&ClsStringBuilder::GetEncoded>("GetEncoded(encoding, charset)", "The text's bytes in a charset, encoded."),
    action<&ClsStringBuilder::GetDecoded>("GetDecoded(encoding)", "The bytes that the encoded text stands for."),
    action<&ClsStringBuilder::EntityDecode>("EntityDecode()", "Decodes HTML character references."),
    action<&ClsStringBuilder::PunyEncode>("PunyEncode()", "Encodes the text as Punycode."),
    action<&ClsStringBuilder::PunyDecode>("PunyDecode()", "Decodes the text from Punycode."),
    query<&ClsStringBuilder::Obfuscate>("Obfuscate()", "Makes the text unreadable at a glance. This is not encryption."),
    query<&ClsStringBuilder::Unobfuscate>("Unobfuscate()", "Undoes Obfuscate."),
});

}  // namespace vantrel
