// The steps that DKIM and DomainKeys verification share.
#pragma once

#include <string>
#include <string_view>

#include "mail/dkim/dkim_signatures.h"

namespace vantrel {

/// Adds a member to the JSON record of a verification, which starts as "{".
void addInfoMember(std::string& info, std::string_view name, std::string_view value);
/// A tag's value without the blanks and line breaks around it; empty when the tag is absent.
std::string tagOf(std::string_view fieldValue, std::string_view tag);
std::string withoutBlanks(std::string_view text);
/// The key that the d= and s= tags of a signature field's value name: the pre-loaded one, else the p= key of the DNS
/// record, which is loaded into `fetched`. Null on failure.
const _vnPublicKey* findVerificationKey(std::string_view value, std::string_view fieldName, const DkimKeySource& keys,
                                        std::string& info, _vnPublicKey& fetched, LogBase& log);
/// A tag's value, logged and added to the record under `name` ("default" where it is empty).
const std::string& recordTag(const std::string& value, std::string_view name, std::string& info, LogBase& log);
/// There are signature fields of that name, and the index is below their count.
bool checkSignatureIndex(std::string_view fieldName, int index, std::string_view message, LogBase& log);
/// Empties the b= value of a whole field, white space included, as the signer saw it.
void emptySignatureValue(std::string& field);

}  // namespace vantrel
