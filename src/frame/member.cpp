#include "frame/member.h"

#include <algorithm>

#include "frame/common_members.h"

namespace vantrel {
namespace {

std::vector<const PythonType::Table*>& registry() {
    static auto& tables = *std::make_unique<std::vector<const PythonType::Table*>>().release();
    return tables;
}

}  // namespace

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
    registry().insert(std::find_if(registry().begin(), registry().end(), comesLater), table.release());
}

const std::vector<const PythonType::Table*>& PythonType::all() {
    return registry();
}

}  // namespace vantrel
