#include "api/runtime/task_members.h"
#include "api/text/cls_date_time.h"
#include "api/web/cls_atom.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType atomType = type<ClsAtom>("Atom", "Reads, builds and edits Atom feeds and entries.", {
    logMembers(), abortMembers(), taskCallerMembers<ClsAtom>(),
}, {
    property<&ClsAtom::get_NumEntries>("NumEntries", "The number of entry elements below this one."),

    query<&ClsAtom::NewFeed>("NewFeed()", "Starts an empty feed."),
    query<&ClsAtom::NewEntry>("NewEntry()", "Starts an empty entry."),
    action<&ClsAtom::LoadXml>("LoadXml(xml)", "Loads a feed or an entry from its XML text. A failure keeps the document."),
    action<&ClsAtom::DownloadAtom>("DownloadAtom(url)", "GETs a feed and loads it. A failure, or a page that is no XML, leaves an empty document."),
    action<&ClsAtom::ToXmlString>("ToXmlString()", "The XML of this element and what lies below it."),
    query<&ClsAtom::AddEntry>("AddEntry(xml)", "Appends the element of an XML text, such as an entry."),
    action<&ClsAtom::GetEntry>("GetEntry(index)", "An Atom on the entry at the index, from 0, in the same document."),

    query<&ClsAtom::AddElement>("AddElement(tag, value)", "Appends a child with the text, and gives its index among those with the tag."),
    query<&ClsAtom::AddElementHtml>("AddElementHtml(tag, html)", "Appends a child with the text and the type html."),
    query<&ClsAtom::AddElementXHtml>("AddElementXHtml(tag, xhtml)", "Appends a child that holds the XHTML; -1 when it is no XML."),
    query<&ClsAtom::AddElementXml>("AddElementXml(tag, xml)", "Appends a child that holds the XML; -1 when it is no XML."),
    query<&ClsAtom::AddElementDateStr>("AddElementDateStr(tag, dateStr)", "Appends the RFC 822 date in ISO 8601 form, in UTC."),
    query<&ClsAtom::AddElementDt>("AddElementDt(tag, dt)", "Appends the date in ISO 8601 form, in UTC."),
    query<&ClsAtom::AddLink>("AddLink(rel, href, title, type)", "Appends a link element. An empty title or type is left out."),
    query<&ClsAtom::AddPerson>("AddPerson(tag, name, uri, email)", "Appends a person, such as an author. Empty values are left out."),
    query<&ClsAtom::DeleteElement>("DeleteElement(tag, index)", "Removes the child with the tag at the index."),
    query<&ClsAtom::DeleteElementAttr>("DeleteElementAttr(tag, index, attrName)", "Removes an attribute of the child with the tag at the index."),
    query<&ClsAtom::DeletePerson>("DeletePerson(tag, index)", "Removes the person with the tag at the index."),

    action<&ClsAtom::GetElement>("GetElement(tag, index)", "The text of the child at the index, entities decoded, or the XML it holds."),
    action<&ClsAtom::GetElementAttr>("GetElementAttr(tag, index, attrName)", "An attribute of the child with the tag at the index."),
    query<&ClsAtom::GetElementCount>("GetElementCount(tag)", "The number of children with the tag."),
    action<&ClsAtom::GetElementDateStr>("GetElementDateStr(tag, index)", "The ISO 8601 date of the child, in RFC 822 form."),
    action<&ClsAtom::GetElementDt>("GetElementDt(tag, index)", "The ISO 8601 date of the child; the time now when it is no date."),
    action<&ClsAtom::GetLinkHref>("GetLinkHref(rel)", "The href of the first link below this element with that rel."),
    action<&ClsAtom::GetPersonInfo>("GetPersonInfo(tag, index, childTag)", "A part, such as the name, of the person at the index."),
    action<&ClsAtom::GetTopAttr>("GetTopAttr(attrName)", "An attribute of this element."),
    query<&ClsAtom::HasElement>("HasElement(tag)", "Whether there is a child with the tag."),

    query<&ClsAtom::SetElementAttr>("SetElementAttr(tag, index, attrName, value)", "Sets an attribute of the child with the tag at the index."),
    query<&ClsAtom::SetTopAttr>("SetTopAttr(attrName, value)", "Sets an attribute of this element."),
    query<&ClsAtom::UpdateElement>("UpdateElement(tag, index, value)", "Replaces the child's text and drops its type; index 0 adds a missing child."),
    query<&ClsAtom::UpdateElementHtml>("UpdateElementHtml(tag, index, html)", "As UpdateElement, with the type html."),
    query<&ClsAtom::UpdateElementXHtml>("UpdateElementXHtml(tag, index, xhtml)", "Replaces the child's content with the XHTML. Text that is no XML changes nothing."),
    query<&ClsAtom::UpdateElementXml>("UpdateElementXml(tag, index, xml)", "Replaces the child's content with the XML, with the type text/xml."),
    query<&ClsAtom::UpdateElementDateStr>("UpdateElementDateStr(tag, index, dateStr)", "Writes the RFC 822 date in ISO 8601 form, in UTC."),
    query<&ClsAtom::UpdateElementDt>("UpdateElementDt(tag, index, dt)", "Writes the date in ISO 8601 form, in UTC."),
    query<&ClsAtom::UpdatePerson>("UpdatePerson(tag, index, name, uri, email)", "Sets the name, uri and email of the person at the index."),
});

}  // namespace vantrel
