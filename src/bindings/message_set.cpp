#include "api/mail/cls_message_set.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType messageSetType = type<ClsMessageSet>("MessageSet", "Message numbers or UIDs for the IMAP operations, in the order given.", {taskResultMembers<ClsMessageSet>()}, {
    property<&ClsMessageSet::get_Count>("Count", "The number of ids, duplicates included."),
    field<&ClsMessageSet::HasUids>("HasUids", "Whether the ids are UIDs rather than sequence numbers.").withoutLock(),
    query<&ClsMessageSet::GetId>("GetId(index)", "The id at an index; -1 for an index outside the set."),
    query<&ClsMessageSet::ContainsId>("ContainsId(id)", "Whether the id is in the set."),
    query<&ClsMessageSet::InsertId>("InsertId(id)", "Appends the id unless it is there already."),
    query<&ClsMessageSet::RemoveId>("RemoveId(id)", "Removes every occurrence of the id."),
    action<&ClsMessageSet::ToCommaSeparatedStr>("ToCommaSeparatedStr()", "The ids in stored order, separated by commas."),
    action<&ClsMessageSet::ToCompactString>("ToCompactString()", "The ids in the compact IMAP form, such as 1:5,8; runs of consecutive ids become ranges, nothing is sorted."),
    query<&ClsMessageSet::FromCompactString>("FromCompactString(str)", "Replaces the ids by those that a compact text names; ranges may span 500000 ids at most."),
});

}  // namespace vantrel
