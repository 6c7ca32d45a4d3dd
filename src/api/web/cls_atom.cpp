#include "api/web/cls_atom.h"

#include "api/text/cls_date_time.h"
#include "core/log_base.h"
#include "text/time/date_text.h"
#include "web/feeds/atom_entry.h"
#include "web/feeds/feed_tree.h"
#include "xml/xml_emitter.h"

namespace vantrel {
namespace {

constexpr std::string_view kNewFeed = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<feed>\n</feed>";
constexpr std::string_view kNewEntry = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<entry></entry>";

void removeNode(TreeNode* element) {
    if (TreeNode* parent = element ? element->getParent() : nullptr) parent->removeChildAt(element->getIndexInParent());
}

VantrelSysTime parsedDate(std::string_view dateStr, LogBase& log) {
    VantrelSysTime date;
    (void)parseRfc822Date(dateStr, date, log);
    return date;
}

}  // namespace

ClsAtom::ClsAtom() : handle_("unnamed") {}

ClsAtom::ClsAtom(TreeNode& element) : handle_(element) {}

int ClsAtom::get_NumEntries() const {
    return static_cast<int>(feed::countChildren(node(), "entry"));
}

void ClsAtom::loadTemplate(Text xml) {
    if (XmlHandle loaded = feed::parseDocument(xml)) handle_ = std::move(loaded);
}

void ClsAtom::NewFeed() {
    MethodFrame call(*this, "NewFeed");
    loadTemplate(kNewFeed);
}

void ClsAtom::NewEntry() {
    MethodFrame call(*this, "NewEntry");
    loadTemplate(kNewEntry);
}

bool ClsAtom::LoadXml(Text xml) {
    MethodFrame call(*this, "LoadXml");
    XmlHandle loaded = feed::parseDocument(xml);
    if (!loaded) return call.fail("The text holds no XML element.");
    handle_ = std::move(loaded);
    return call.finish(true);
}

bool ClsAtom::DownloadAtom(Text url) {
    MethodFrame call(*this, "DownloadAtom");
    XmlHandle feed = feed::downloadFeed(*this, url, call.progress(), call.log());
    const bool downloaded = static_cast<bool>(feed);
    handle_ = downloaded ? std::move(feed) : XmlHandle("unnamed");
    return call.finish(downloaded);
}

bool ClsAtom::ToXmlString(std::string& xml) {
    MethodFrame call(*this, "ToXmlString");
    xml = getXmlUtf8(node());
    return true;
}

void ClsAtom::AddEntry(Text xml) {
    MethodFrame call(*this, "AddEntry");
    const XmlHandle entry = feed::parseDocument(xml);
    if (!entry) return call.log().LogError("The text holds no XML element, so no entry is added.");
    (void)feed::adoptRoot(node(), entry);
}

Ref<ClsAtom> ClsAtom::GetEntry(int index) {
    MethodFrame call(*this, "GetEntry");
    TreeNode* entry = feed::nthChild(node(), "entry", index);
    return entry ? makeRef<ClsAtom>(*entry) : nullptr;
}

int ClsAtom::AddElement(Text tag, Text value) {
    MethodFrame call(*this, "AddElement");
    return atom::appendText(node(), tag, value);
}

int ClsAtom::AddElementHtml(Text tag, Text html) {
    MethodFrame call(*this, "AddElementHtml");
    return atom::appendText(node(), tag, html, atom::kHtml);
}

int ClsAtom::AddElementXHtml(Text tag, Text xhtml) {
    MethodFrame call(*this, "AddElementXHtml");
    return atom::appendXml(node(), tag, xhtml, atom::kXhtml);
}

int ClsAtom::AddElementXml(Text tag, Text xml) {
    MethodFrame call(*this, "AddElementXml");
    return atom::appendXml(node(), tag, xml, {});
}

int ClsAtom::AddElementDateStr(Text tag, Text dateStr) {
    MethodFrame call(*this, "AddElementDateStr");
    LogContextExitor context(call.log(), "addElementDateStr");
    VantrelSysTime date = parsedDate(dateStr, call.log());
    return atom::appendText(node(), tag, atom::isoDate(date));
}

int ClsAtom::AddElementDt(Text tag, ClsDateTime& dt) {
    MethodFrame call(*this, "AddElementDt");
    return atom::appendText(node(), tag, atom::isoDate(dt.time));
}

void ClsAtom::AddLink(Text rel, Text href, Text title, Text type) {
    MethodFrame call(*this, "AddLink");
    atom::appendLink(node(), rel, href, title, type);
}

void ClsAtom::AddPerson(Text tag, Text name, Text uri, Text email) {
    MethodFrame call(*this, "AddPerson");
    atom::appendPerson(node(), tag, name, uri, email);
}

void ClsAtom::DeleteElement(Text tag, int index) {
    MethodFrame call(*this, "DeleteElement");
    removeNode(feed::nthChild(node(), tag, index));
}

void ClsAtom::DeleteElementAttr(Text tag, int index, Text attrName) {
    MethodFrame call(*this, "DeleteElementAttr");
    if (TreeNode* element = feed::nthChild(node(), tag, index)) element->attributes().removeAttribute(attrName);
}

void ClsAtom::DeletePerson(Text tag, int index) {
    MethodFrame call(*this, "DeletePerson");
    removeNode(feed::nthChild(node(), tag, index));
}

bool ClsAtom::GetElement(Text tag, int index, std::string& text) {
    MethodFrame call(*this, "GetElement");
    std::optional<std::string> found = atom::elementText(node(), tag, index);
    text = found.value_or("");
    return found.has_value();
}

bool ClsAtom::GetElementAttr(Text tag, int index, Text attrName, std::string& value) {
    MethodFrame call(*this, "GetElementAttr");
    const TreeNode* element = feed::nthChild(node(), tag, index);
    std::optional<std::string> found = element ? feed::decodedAttribute(*element, attrName) : std::nullopt;
    value = found.value_or("");
    return found.has_value();
}

int ClsAtom::GetElementCount(Text tag) {
    MethodFrame call(*this, "GetElementCount");
    return static_cast<int>(feed::countChildren(node(), tag));
}

bool ClsAtom::GetElementDateStr(Text tag, int index, std::string& date) {
    MethodFrame call(*this, "GetElementDateStr");
    LogContextExitor context(call.log(), "getElementDateStr");
    VantrelSysTime time;
    if (atom::readDate(node(), tag, index, time) != true) return false;
    date = formatRfc822Date(time);
    return true;
}

Ref<ClsDateTime> ClsAtom::GetElementDt(Text tag, int index) {
    MethodFrame call(*this, "GetElementDt");
    auto dt = makeRef<ClsDateTime>();
    (void)atom::readDate(node(), tag, index, dt->time);
    return dt;
}

bool ClsAtom::GetLinkHref(Text rel, std::string& href) {
    MethodFrame call(*this, "GetLinkHref");
    std::optional<std::string> found = atom::linkHref(node(), rel);
    href = found.value_or("");
    return found.has_value();
}

bool ClsAtom::GetPersonInfo(Text tag, int index, Text childTag, std::string& text) {
    MethodFrame call(*this, "GetPersonInfo");
    TreeNode* person = feed::nthChild(node(), tag, index);
    const TreeNode* part = person ? feed::nthChild(*person, childTag, 0) : nullptr;
    if (!part) return false;
    text = part->getContent();
    return true;
}

bool ClsAtom::GetTopAttr(Text attrName, std::string& value) {
    MethodFrame call(*this, "GetTopAttr");
    const std::string* found = node().getAttributeValueByName(attrName);
    if (!found) return call.finish(false);
    value = *found;
    call.log().LogData(attrName, value);
    return call.finish(true);
}

bool ClsAtom::HasElement(Text tag) {
    MethodFrame call(*this, "HasElement");
    return feed::nthChild(node(), tag, 0) != nullptr;
}

void ClsAtom::SetElementAttr(Text tag, int index, Text attrName, Text value) {
    MethodFrame call(*this, "SetElementAttr");
    if (TreeNode* element = feed::nthChild(node(), tag, index)) element->addAttribute(attrName, value);
}

void ClsAtom::SetTopAttr(Text attrName, Text value) {
    MethodFrame call(*this, "SetTopAttr");
    node().addAttribute(attrName, value);
}

void ClsAtom::UpdateElement(Text tag, int index, Text value) {
    MethodFrame call(*this, "UpdateElement");
    (void)atom::updateText(node(), tag, index, value, {});
}

void ClsAtom::UpdateElementHtml(Text tag, int index, Text html) {
    MethodFrame call(*this, "UpdateElementHtml");
    (void)atom::updateText(node(), tag, index, html, atom::kHtml);
}

void ClsAtom::UpdateElementXHtml(Text tag, int index, Text xhtml) {
    MethodFrame call(*this, "UpdateElementXHtml");
    (void)atom::updateXml(node(), tag, index, xhtml, atom::kXhtml);
}

void ClsAtom::UpdateElementXml(Text tag, int index, Text xml) {
    MethodFrame call(*this, "UpdateElementXml");
    (void)atom::updateXml(node(), tag, index, xml, atom::kXml);
}

void ClsAtom::UpdateElementDateStr(Text tag, int index, Text dateStr) {
    MethodFrame call(*this, "UpdateElementDateStr");
    LogContextExitor context(call.log(), "updateElementDateStr");
    VantrelSysTime date = parsedDate(dateStr, call.log());
    (void)atom::updateText(node(), tag, index, atom::isoDate(date), {});
}

void ClsAtom::UpdateElementDt(Text tag, int index, ClsDateTime& dt) {
    MethodFrame call(*this, "UpdateElementDt");
    (void)atom::updateText(node(), tag, index, atom::isoDate(dt.time), {});
}

void ClsAtom::UpdatePerson(Text tag, int index, Text name, Text uri, Text email) {
    MethodFrame call(*this, "UpdatePerson");
    (void)atom::updatePerson(node(), tag, index, name, uri, email);
}

}  // namespace vantrel
