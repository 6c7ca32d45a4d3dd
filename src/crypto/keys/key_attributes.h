// The attributes of a PKCS#8 key as the "Key Attributes" section before a PEM block. Only the key usage has a text
// form.
#pragma once

#include <string>

#include "crypto/pubkey/key_base.h"

namespace vantrel {

class LogBase;

/// False when the text is no such section.
bool keyAttributesFromText(std::string_view text, _vnKeyBase& key, LogBase& log);
/// Appends nothing for a key without attributes.
void keyAttributesToText(const _vnKeyBase& key, std::string& out);

}  // namespace vantrel
