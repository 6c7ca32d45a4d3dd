// The names that SignPdf reads from its options (docs/pdf-signing.md says what each does), so that a name it does
// not know can be pointed out.
#pragma once

namespace vantrel {

class JsonObject;
class LogBase;

/// Logs each member of `options` that no signing step reads; they are ignored.
void logUnknownPdfSignOptions(const JsonObject& options, LogBase& log);

}  // namespace vantrel
