// Reading and editing one field of a delimited record, such as a line of a CSV file. Fields count from 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/string_split.h"

namespace vantrel {

/// 0 for an empty record.
size_t countFields(std::string_view record, char delimiter, Quoting quoting);

/// Appends the content of a raw field: its quotes and escapes resolved, a doubled quote inside quotes giving one.
void appendUnquotedField(std::string& out, std::string_view field, Quoting quoting);
/// Replaces `out` with the content of a field; false when the record has no such field.
bool getDelimitedField(std::string_view record, size_t index, char delimiter, Quoting quoting, std::string& out);

/// Writes `value` as it is, adding empty fields before it as needed; false for an index above 1,000,000.
bool setDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting, std::string_view value);
bool removeDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting);
/// Inserts an empty field, at the end when the record is shorter; false for an empty record.
bool insertDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting);
/// Fields that hold the new delimiter outside quotes are put in quotes; false for an empty record.
bool changeDelimiter(std::string& record, char from, char to, Quoting quoting);

}  // namespace vantrel
