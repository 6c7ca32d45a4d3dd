// A reversible shuffle of text. It uses no key and keeps nothing secret.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

void scramble(std::string& text);
void unscramble(std::string& text);

/// The scrambled base64 of the text, and the way back.
std::string encodeObfuscated(std::string_view text);
std::string decodeObfuscated(std::string_view obfuscated);

}  // namespace vantrel
