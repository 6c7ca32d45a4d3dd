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

private:
    std::string marker(std::string_view kind, size_t index) const;

    std::string nonce_;
};

}  // namespace vantrel
