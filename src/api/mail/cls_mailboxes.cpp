#include "api/mail/cls_mailboxes.h"

#include "core/ascii.h"
#include "frame/method_frame.h"

namespace vantrel {

const ImapMailbox* ClsMailboxes::entry(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

bool ClsMailboxes::GetName(int index, std::string& out) {
    MethodFrame call(*this, "GetName");
    out.clear();
    const ImapMailbox* found = entry(index);
    if (!found) return false;
    out = found->name;
    return true;
}

bool ClsMailboxes::GetFlags(int index, std::string& out) {
    MethodFrame call(*this, "GetFlags");
    out.clear();
    const ImapMailbox* found = entry(index);
    if (!found) return false;
    found->getFlagsText(out);
    return true;
}

int ClsMailboxes::GetNumFlags(int index) {
    MethodFrame call(*this, "GetNumFlags");
    const ImapMailbox* found = entry(index);
    return found ? static_cast<int>(found->flags.size()) : 0;
}

bool ClsMailboxes::GetNthFlag(int index, int flagIndex, std::string& out) {
    MethodFrame call(*this, "GetNthFlag");
    out.clear();
    const ImapMailbox* found = entry(index);
    if (!found || flagIndex < 0 || static_cast<size_t>(flagIndex) >= found->flags.size()) return false;
    out = found->flags[static_cast<size_t>(flagIndex)];
    return true;
}

bool ClsMailboxes::HasFlag(int index, Text flagName) {
    MethodFrame call(*this, "HasFlag");
    const ImapMailbox* found = entry(index);
    return found && found->hasFlag(flagName);
}

bool ClsMailboxes::IsMarked(int index) {
    MethodFrame call(*this, "IsMarked");
    const ImapMailbox* found = entry(index);
    return found && found->hasFlag("\\Marked");
}

bool ClsMailboxes::HasInferiors(int index) {
    MethodFrame call(*this, "HasInferiors");
    const ImapMailbox* found = entry(index);
    return found && !found->hasFlag("\\Noinferiors");
}

bool ClsMailboxes::IsSelectable(int index) {
    MethodFrame call(*this, "IsSelectable");
    const ImapMailbox* found = entry(index);
    return found && !found->hasFlag("\\Noselect");
}

int ClsMailboxes::GetMailboxIndex(Text mailbox) {
    MethodFrame call(*this, "GetMailboxIndex");
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (equalsIgnoreCase(entries_[i].name, mailbox)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace vantrel
