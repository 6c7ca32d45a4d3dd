// EmailBundle: an ordered collection of e-mails. Each is kept in the cheapest form it came in, MIME text or an Email,
// and parsed only as far as an operation needs: finding, sorting and listing read header blocks alone.
#pragma once

#include "frame/cls_base.h"
#include "pki/store/system_certs_holder.h"

namespace vantrel {

class ClsEmail;
class ClsStringArray;

class ClsEmailBundle final : public ClsBase, public SystemCertsHolder {
public:
    using Text = std::string_view;

    ClsEmailBundle();
    ~ClsEmailBundle() override;
    bool toText(std::string& out) override;

    // Internal operations of the mail protocols; they run under the caller's lock.
    /// Appends the e-mail itself, not a copy.
    bool injectEmail(Ref<ClsEmail> email, LogBase& log);
    bool appendMimeText(std::string mime);
    Ref<ClsEmail> getEmailReference(int index, LogBase& log);
    bool loadXmlFiltered(Text xml, Text filter, bool resetDate, LogBase& log);
    bool loadXmlFileFiltered(Text path, Text filter, bool resetDate, LogBase& log);
    void getXmlText(std::string& out, LogBase& log);

    int get_MessageCount() const { return static_cast<int>(emails_.size()); }
    bool AddEmail(ClsEmail& email);
    Ref<ClsEmail> GetEmail(int index);
    Ref<ClsEmail> FindByHeader(Text name, Text value);
    bool RemoveEmail(ClsEmail& email);
    bool RemoveEmailByIndex(int index);
    Ref<ClsStringArray> GetUidls();
    void SortBySubject(bool ascending) { sortBy(SortKey::subject, ascending); }
    void SortByDate(bool ascending) { sortBy(SortKey::date, ascending); }
    void SortBySender(bool ascending) { sortBy(SortKey::sender, ascending); }
    void SortByRecipient(bool ascending) { sortBy(SortKey::recipient, ascending); }
    bool GetXml(std::string& out);
    bool SaveXml(Text path);
    bool LoadXml(Text path);
    bool LoadXmlString(Text xml);

    class Container;

private:
    enum class SortKey { subject, date, sender, recipient };
    void sortBy(SortKey key, bool ascending);
    /// The index of the first e-mail whose header field has that value, or -1.
    int findByHeaderValue(Text name, Text value, LogBase& log);

    std::vector<std::unique_ptr<Container>> emails_;
};

}  // namespace vantrel
