#include "archive/sfx/sfx_config.h"

#include "core/log_base.h"
#include "xml/xml_bytes.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xml/xml_path.h"

namespace vantrel {
namespace {

constexpr std::pair<std::string_view, int> kInitialSettings[] = {
    {"AutoTemp", 0},     {"DeleteAfterSetup", 0}, {"ShowFin", 0},    {"ShowMain", 1},
    {"ShowProgress", 1}, {"WaitForSetup", 1},     {"Encryption", 0}, {"KeyLength", 128},
};

}  // namespace

SfxConfig::SfxConfig() : root_("SfxConfig") {
    root_->document().setDocEncoding("utf-8");
    for (const auto& [key, value] : kInitialSettings) setInt(key, value);
}

std::string SfxConfig::getXml() const {
    return getXmlUtf8(*root_);
}

bool SfxConfig::loadXml(std::string_view text) {
    return takeTree(parseXmlSb(text));
}

bool SfxConfig::loadTextOrFile(std::string_view text) {
    LogNull quiet;
    return looksLikeFileName(text) ? takeTree(parseXmlFile(text, quiet)) : loadXml(text);
}

bool SfxConfig::takeTree(XmlHandle loaded) {
    if (!loaded) return false;
    root_ = std::move(loaded);
    return true;
}

std::optional<std::string> SfxConfig::find(std::string_view key) const {
    return getChildContentUtf8(*root_, key);
}

int SfxConfig::getInt(std::string_view key) const {
    return getChildIntValueUtf8(*root_, key);
}

bool SfxConfig::getBool(std::string_view key) const {
    return getChildBoolValueUtf8(*root_, key);
}

void SfxConfig::setText(std::string_view key, std::string_view value) {
    updateChildContentUtf8(*root_, key, value);
}

}  // namespace vantrel
