#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_string_array.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType emailBundleType = type<ClsEmailBundle>("EmailBundle", "An ordered collection of e-mails, which parses each only as far as an operation needs.", {logMembers(), taskResultMembers<ClsEmailBundle>()}, {
    property<&ClsEmailBundle::get_MessageCount>("MessageCount", "The number of e-mails."),
    action<&ClsEmailBundle::AddEmail>("AddEmail(email)", "Appends a copy of an e-mail."),
    action<&ClsEmailBundle::GetEmail>("GetEmail(index)", "The bundle's own e-mail at an index; changes to it stay in the bundle."),
    action<&ClsEmailBundle::FindByHeader>("FindByHeader(headerFieldName, headerFieldValue)", "The first e-mail whose header field has exactly that value."),
    action<&ClsEmailBundle::RemoveEmail>("RemoveEmail(email)", "Removes the first e-mail with the same X-UIDL, or else the same Message-ID."),
    action<&ClsEmailBundle::RemoveEmailByIndex>("RemoveEmailByIndex(index)", "Removes the e-mail at an index."),
    action<&ClsEmailBundle::GetUidls>("GetUidls()", "The X-UIDL values of the e-mails that have one."),
    query<&ClsEmailBundle::SortBySubject>("SortBySubject(ascending)", "Sorts by subject, byte by byte."),
    query<&ClsEmailBundle::SortByDate>("SortByDate(ascending)", "Sorts by date."),
    query<&ClsEmailBundle::SortBySender>("SortBySender(ascending)", "Sorts by sender, byte by byte."),
    query<&ClsEmailBundle::SortByRecipient>("SortByRecipient(ascending)", "Sorts by the first To recipient, byte by byte."),
    action<&ClsEmailBundle::GetXml>("GetXml()", "The bundle as XML, the e-mails from last to first."),
    action<&ClsEmailBundle::SaveXml>("SaveXml(filename)", "Writes the XML form to a file."),
    action<&ClsEmailBundle::LoadXml>("LoadXml(filename)", "Adds the e-mails of a file of the XML form."),
    action<&ClsEmailBundle::LoadXmlString>("LoadXmlString(xmlStr)", "Adds the e-mails of an XML text."),
});

}  // namespace vantrel
