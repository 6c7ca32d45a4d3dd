// The references of an unpacked page to its parts, found in one pass over the page and rewritten in another, so
// that a page with many parts costs no more than one with few.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel {

/// Parts claim what the page refers them by, in their order: the first claim of a reference wins, as if each part's
/// references had been replaced in the text before the next part was looked at.
class MhtmlReferences {
public:
    /// Indexes `src="..."`, `href="..."`, `background="..."`, bare `background=...` and whole-word "cid:" and "CID:"
    /// references.
    explicit MhtmlReferences(std::string_view html);

    /// The four attribute forms of a location (and of its spaces written "%20"); gives how many references that no
    /// earlier part had claimed name it.
    size_t claimLocation(std::string_view location, size_t part, const std::string& path);
    /// `src="name"` alone.
    size_t claimSrc(std::string_view name, size_t part, const std::string& path);
    size_t claimContentId(std::string_view id, size_t part, const std::string& path);

    /// The page with every claimed reference pointing at its part's path.
    std::string rewrite(std::string_view html) const;

private:
    struct Claim {
        size_t part;
        std::string path;
    };

    size_t claim(const std::string& key, size_t part, const std::string& path);
    void indexAttributes(std::string_view html);
    void indexContentIds(std::string_view html);
    bool rewriteAttribute(std::string_view html, size_t& at, std::string& out) const;
    bool rewriteContentId(std::string_view html, size_t& at, std::string& out) const;

    /// Keys are a kind letter and the value in lower case (attributes), or 'c' and the identifier as written.
    std::unordered_map<std::string, size_t> counts_;
    std::unordered_map<std::string, Claim> claims_;
};

}  // namespace vantrel
