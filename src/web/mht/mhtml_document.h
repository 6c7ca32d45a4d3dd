// The text of one document while the archiver's passes run over it, with the blocks that are parked out of their way.
#pragma once

#include <string>
#include <vector>

#include "web/mht/mhtml.h"

namespace vantrel {

/// Scripts and style blocks wait behind markers that are made for this document and checked not to occur in it, so
/// that no text of the page is ever taken for one.
struct Mhtml::Document {
    explicit Document(std::string text);

    std::string html;
    std::vector<std::string> scripts;
    std::vector<std::string> styles;

    std::string scriptMarker(size_t index) const { return marker("script", index); }
    std::string styleMarker(size_t index) const { return marker("style", index); }

    /// Puts the parked blocks back in one pass, scripts and then styles (a script may hold a style's marker); with
    /// `dropStyles` the style markers go without their blocks. The lists are emptied.
    void restore(bool dropStyles = false);

private:
    std::string marker(std::string_view kind, size_t index) const;
    /// Each marker of the kind takes its block, once.
    void restoreKind(std::string_view kind, const std::vector<std::string>& blocks, bool drop);

    std::string nonce_;
};

}  // namespace vantrel
