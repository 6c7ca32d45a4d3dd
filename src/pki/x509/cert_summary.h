// Descriptions of a certificate for reports and files.
#pragma once

#include "pki/x509/x509.h"

namespace vantrel {

class TreeNode;

/// Appends JSON members without the outer braces: serial, validity, names and key type.
void appendDescriptiveJson(const VantrelX509& certificate, std::string& out, LogBase& log);

/// Adds the children by which a vault file describes and holds a certificate.
[[nodiscard]] bool x509ToXmlInfo(const VantrelX509& certificate, TreeNode& parent, LogBase& log);

}  // namespace vantrel
