// The 7-bit mail forms of Japanese (RFC 1468) and Korean (RFC 1557), to and from their double-byte code pages.
// Unknown escape sequences are ignored and a character cut off by the end is dropped.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

void iso2022jpToSjis(ByteView in, DataBuffer& out);
/// Half-width katakana are written as full-width letters.
void sjisToIso2022jp(ByteView in, DataBuffer& out);

void iso2022krToEucKr(ByteView in, DataBuffer& out);
/// False when it left out a syllable that code page 949 has but EUC-KR lacks.
bool eucKrToIso2022kr(ByteView in, DataBuffer& out);

/// Where the first of either delimiter stands outside double quotes and Japanese characters, or npos.
size_t findDelimiterIso2022jp(std::string_view text, char first, char second);

}  // namespace vantrel
