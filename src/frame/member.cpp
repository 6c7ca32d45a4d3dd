/*
 * Splits member signatures into parameter names and collects the types that the module offers.
 * Constructing a PythonType merges the shared groups with the type's own rows into one table and
 * enters that into a process-wide list, which all() hands out.
 */
#include "frame/member.h"

#include <algorithm>

#include "frame/common_members.h"

namespace vantrel {
namespace {

std::vector<const PythonType::Table*>& registry() {
    // Created on first use, so PythonType objects in different source files can register in
    // whatever order their static initialisation runs.
    static auto& tables = *std::make_unique<std::vector<const PythonType::Table*>>().release();
    return tables;
}

}  // namespace

std::vector<std::string_view> Member::parameterNames() const {
    std::vector<std::string_view> names;
    if (!isMethod()) return names;
    // For "SaveLastError(path)" the name has 13 characters, so substr(14) leaves "path)" and the
    // next line drops the parenthesis.
    std::string_view rest = signature.substr(name().size() + 1);
    rest.remove_suffix(1);
    while (!rest.empty()) {
        const size_t comma = std::min(rest.find(','), rest.size());
        std::string_view item = rest.substr(0, comma);
        while (item.starts_with(' ')) item.remove_prefix(1);
        while (item.ends_with(' ')) item.remove_suffix(1);
        if (!item.empty()) names.push_back(item);
        // After the last item comma equals rest.size(), and the minimum keeps the removal within
        // the text.
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return names;
}

PythonType::PythonType(std::string_view name, std::string_view summary, const std::type_info& nativeClass,
                       Factory create, std::initializer_list<Members> groups,
                       std::initializer_list<Member> ownMembers) {
    auto table = std::make_unique<Table>(Table{name, summary, nativeClass, create, ownMembers});
    const auto addUnlessOverridden = [&](const Member& shared) {
        const auto sameName = [&](const Member& own) { return own.name() == shared.name(); };
        if (std::none_of(ownMembers.begin(), ownMembers.end(), sameName)) table->members.push_back(shared);
    };
    for (const Members& group : groups) std::for_each(group.begin(), group.end(), addUnlessOverridden);
    addUnlessOverridden(lastMethodSuccessMember());

    const auto comesLater = [&](const Table* other) { return other->name > name; };
    // Inserting before the first greater name keeps the list sorted.
    registry().insert(std::find_if(registry().begin(), registry().end(), comesLater), table.release());
}

const std::vector<const PythonType::Table*>& PythonType::all() {
    return registry();
}

}  // namespace vantrel
