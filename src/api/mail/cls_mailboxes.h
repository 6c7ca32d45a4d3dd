// Mailboxes: the answer of a LIST or LSUB, each mailbox with its name and attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/cls_base.h"
#include "mail/imap/imap_result_set.h"

namespace vantrel {

class ClsMailboxes final : public ClsBase {
public:
    using Text = std::string_view;

    int get_Count() const { return static_cast<int>(entries_.size()); }
    bool GetName(int index, std::string& out);
    bool GetFlags(int index, std::string& out);
    int GetNumFlags(int index);
    bool GetNthFlag(int index, int flagIndex, std::string& out);
    bool HasFlag(int index, Text flagName);
    bool IsMarked(int index);
    bool HasInferiors(int index);
    bool IsSelectable(int index);
    int GetMailboxIndex(Text mailbox);

    void appendMailbox(ImapMailbox entry) { entries_.push_back(std::move(entry)); }

private:
    const ImapMailbox* entry(int index) const;

    std::vector<ImapMailbox> entries_;
};

}  // namespace vantrel
