/*
 * Gives Python the type Rss over ClsRss, which works on one element of an RSS document. A document
 * starts with NewRss, a load or a download; GetChannel, GetItem and their AddNew counterparts then
 * each give another Rss placed on the element found or added. Reads and edits apply to the
 * children of the element that the object stands on, so the caller descends from root to channel
 * to item before touching an item's title.
 */
#include "api/runtime/task_members.h"
#include "api/web/cls_rss.h"
#include "frame/binding.h"

namespace vantrel {

// Calls without an index work on the first child with the tag: SetString twice on "title" leaves
// one title with the second value. The M forms take an index from 0; with two "category" children,
// MSetString at 2 appends a third. Remove is wider and takes every match. GetInt gives 0 for a
// missing child as well as for a stored 0, so GetCount is what tells them apart. ToXmlString on a
// channel or item gives just that element.
const PythonType rssType = type<ClsRss>("Rss", "Reads, edits and writes RSS 2.0 feeds, an element at a time.", {
    logMembers(), taskCallerMembers<ClsRss>(),
}, {
    property<&ClsRss::get_NumChannels>("NumChannels", "The number of channel elements below this one."),
    property<&ClsRss::get_NumItems>("NumItems", "The number of item elements below this one."),

    query<&ClsRss::NewRss>("NewRss()", "Starts an empty RSS 2.0 document."),
    action<&ClsRss::LoadRssString>("LoadRssString(xml)", "Loads a feed from its XML text. A failure keeps the document."),
    action<&ClsRss::LoadRssFile>("LoadRssFile(path)", "Loads a feed from a file."),
    action<&ClsRss::DownloadRss>("DownloadRss(url)", "GETs a feed and loads it. A failure, or a page that is no XML, keeps the document."),
    query<&ClsRss::ToXmlString>("ToXmlString()", "The XML of this element; of the whole document on the root."),

    action<&ClsRss::AddNewChannel>("AddNewChannel()", "Appends a channel element, and gives an Rss on it."),
    action<&ClsRss::AddNewImage>("AddNewImage()", "Appends an image element, and gives an Rss on it."),
    action<&ClsRss::AddNewItem>("AddNewItem()", "Appends an item element, and gives an Rss on it."),
    action<&ClsRss::GetChannel>("GetChannel(index)", "An Rss on the channel element at the index, from 0."),
    action<&ClsRss::GetImage>("GetImage()", "An Rss on the first image element."),
    action<&ClsRss::GetItem>("GetItem(index)", "An Rss on the item element at the index, from 0."),

    query<&ClsRss::GetCount>("GetCount(tag)", "The number of child elements with the tag."),
    action<&ClsRss::GetString>("GetString(tag)", "The text of the first child with the tag, entities decoded; empty when there is none."),
    action<&ClsRss::MGetString>("MGetString(tag, index)", "The text of the child with the tag at the index."),
    query<&ClsRss::GetInt>("GetInt(tag)", "The text of the first child with the tag as a number; 0 when there is none."),
    action<&ClsRss::GetAttr>("GetAttr(tag, attrName)", "An attribute of the first child with the tag; empty when either is missing."),
    action<&ClsRss::MGetAttr>("MGetAttr(tag, index, attrName)", "An attribute of the child with the tag at the index."),
    action<&ClsRss::GetDateStr>("GetDateStr(tag)", "The date of the first child with the tag, in RFC 822 form."),
    query<&ClsRss::SetString>("SetString(tag, value)", "Sets the text of the first child with the tag, adding one if need be."),
    action<&ClsRss::MSetString>("MSetString(tag, index, value)", "Sets the text of the child at the index; an index equal to the count adds one."),
    query<&ClsRss::SetInt>("SetInt(tag, value)", "As SetString, with a number."),
    query<&ClsRss::SetAttr>("SetAttr(tag, attrName, value)", "Sets an attribute of the first child with the tag."),
    action<&ClsRss::MSetAttr>("MSetAttr(tag, index, attrName, value)", "Sets an attribute of the child with the tag at the index."),
    query<&ClsRss::SetDateNow>("SetDateNow(tag)", "Sets the text of the first child with the tag to the time now, in RFC 822 form."),
    query<&ClsRss::SetDateStr>("SetDateStr(tag, dateStr)", "Sets the text of the first child with the tag to an RFC 822 date, in this machine's zone."),
    query<&ClsRss::Remove>("Remove(tag)", "Removes every child with the tag."),
});

}  // namespace vantrel
