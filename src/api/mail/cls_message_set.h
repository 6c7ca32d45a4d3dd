// MessageSet: message numbers or UIDs, in the order given, with the compact IMAP form ("1:5,8") both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/cls_base.h"

namespace vantrel {

class ClsMessageSet final : public ClsBase {
public:
    using Text = std::string_view;

    bool toText(std::string& out) override;

    int get_Count() const;
    bool HasUids = true;
    int GetId(int index) const;
    bool ContainsId(int id) const;
    void InsertId(int id);
    void RemoveId(int id);
    bool ToCommaSeparatedStr(std::string& out) const;
    bool ToCompactString(std::string& out) const;
    bool FromCompactString(Text text);

    void replaceIds(const std::vector<uint32_t>& ids, bool hasUids);
    /// One compact text per piece of at most `maxIds` ids; no run spans two pieces.
    void toCompactStrings(size_t maxIds, std::vector<std::string>& out) const;
    const std::vector<int>& ids() const { return ids_; }

private:
    void append(int id);

    std::vector<int> ids_;
    /// How often each id occurs, so that the lookups need not walk the list.
    std::unordered_map<int, int> counts_;
};

}  // namespace vantrel
