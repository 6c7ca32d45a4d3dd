// The settings of a self-extractor: an XML document that travels in the payload.
#pragma once

#include <optional>
#include <string>

#include "xml/xml_handle.h"

namespace vantrel {

/// A key is the tag of a child of the root, or a path of tags (xml/xml_path.h).
class SfxConfig {
public:
    SfxConfig();

    std::string getXml() const;
    /// Replaces the whole document; keys that the text lacks do not get their defaults back. False for an empty text.
    bool loadXml(std::string_view text);
    /// The same for a caller's text, which may be the name of an .xml file.
    bool loadTextOrFile(std::string_view text);

    std::optional<std::string> find(std::string_view key) const;
    /// A missing key reads as empty, 0 or false.
    std::string getText(std::string_view key) const { return find(key).value_or(""); }
    int getInt(std::string_view key) const;
    bool getBool(std::string_view key) const;

    void setText(std::string_view key, std::string_view value);
    void setInt(std::string_view key, int value) { setText(key, std::to_string(value)); }
    void setBool(std::string_view key, bool value) { setText(key, value ? "1" : "0"); }

private:
    bool takeTree(XmlHandle loaded);

    XmlHandle root_;
};

}  // namespace vantrel
