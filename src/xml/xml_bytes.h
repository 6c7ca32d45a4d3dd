// XML documents as bytes and files, in the encoding that they declare.
#pragma once

#include "core/data_buffer.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"

namespace vantrel {

class LogBase;

/// Whether a caller who may give either has given the name of a file, and not XML.
bool looksLikeFileName(std::string_view text);

// These detect the encoding. The handle stands nowhere when there are no bytes or the file cannot be read.
XmlHandle parseXmlDb(DataBuffer bytes, LogBase& log, XmlParseOptions options = {});
XmlHandle parseXmlFile(std::string_view path, LogBase& log, XmlParseOptions options = {});

/// Appends the text in the document's encoding, behind a byte-order mark if the document asks for one. A character
/// that the encoding lacks becomes a character reference; in a name, where XML has none, it makes the call fail.
[[nodiscard]] bool getXmlBytes(const TreeNode& top, DataBuffer& out, LogBase& log, XmlEmitOptions options = {});
[[nodiscard]] bool saveXml(const TreeNode& top, std::string_view path, LogBase& log, XmlEmitOptions options = {});

}  // namespace vantrel
