#include "api/mail/cls_mailboxes.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType mailboxesType = type<ClsMailboxes>("Mailboxes", "The mailboxes of an IMAP LIST or LSUB answer, each with its name and attributes.", {taskResultMembers<ClsMailboxes>()}, {
    property<&ClsMailboxes::get_Count>("Count", "The number of mailboxes.").withoutLock(),
    action<&ClsMailboxes::GetName>("GetName(index)", "The name of a mailbox, decoded to UTF-8."),
    action<&ClsMailboxes::GetFlags>("GetFlags(index)", "A mailbox's attributes, joined by commas."),
    query<&ClsMailboxes::GetNumFlags>("GetNumFlags(index)", "The number of a mailbox's attributes."),
    action<&ClsMailboxes::GetNthFlag>("GetNthFlag(index, flagIndex)", "One attribute of a mailbox."),
    query<&ClsMailboxes::HasFlag>("HasFlag(index, flagName)", "Whether a mailbox has an attribute, compared ignoring case."),
    query<&ClsMailboxes::IsMarked>("IsMarked(index)", "Whether a mailbox has \\Marked."),
    query<&ClsMailboxes::HasInferiors>("HasInferiors(index)", "Whether a mailbox lacks \\Noinferiors."),
    query<&ClsMailboxes::IsSelectable>("IsSelectable(index)", "Whether a mailbox lacks \\Noselect."),
    query<&ClsMailboxes::GetMailboxIndex>("GetMailboxIndex(mailbox)", "The index of the first mailbox of that name, ignoring case; -1 for none."),
});

}  // namespace vantrel
