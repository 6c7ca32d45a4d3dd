#include "api/web/cls_rss.h"

#include "text/time/date_text.h"
#include "web/feeds/feed_tree.h"
#include "web/feeds/rss_channel.h"
#include "xml/xml_bytes.h"
#include "xml/xml_emitter.h"
#include "xml/xml_path.h"

namespace vantrel {

ClsRss::ClsRss() : handle_("unnamed") {}

ClsRss::ClsRss(TreeNode& element) : handle_(element) {}

int ClsRss::countOf(Text tag) const {
    return static_cast<int>(feed::countChildren(node(), tag));
}

void ClsRss::replaceDocument(XmlHandle loaded) {
    handle_ = std::move(loaded);
}

void ClsRss::NewRss() {
    MethodFrame call(*this, "NewRss");
    replaceDocument(feed::parseDocument(rss::kNewDocument));
}

bool ClsRss::LoadRssString(Text xml) {
    MethodFrame call(*this, "LoadRssString");
    // The caller's own text may name a file, as the XML loader allows; a downloaded body never does.
    XmlHandle loaded = looksLikeFileName(xml) ? parseXmlFile(xml, call.log()) : feed::parseDocument(xml);
    if (!loaded) return call.fail("The text holds no XML element.");
    replaceDocument(std::move(loaded));
    return call.finish(true);
}

bool ClsRss::LoadRssFile(Text path) {
    MethodFrame call(*this, "LoadRssFile");
    call.log().LogData("path", path);
    XmlHandle loaded = parseXmlFile(path, call.log());
    if (!loaded) return call.finish(false);
    replaceDocument(std::move(loaded));
    return call.finish(true);
}

bool ClsRss::DownloadRss(Text url) {
    MethodFrame call(*this, "DownloadRss");
    XmlHandle feed = feed::downloadFeed(*this, url, call.progress(), call.log());
    if (!feed) return call.finish(false);
    replaceDocument(std::move(feed));
    return call.finish(true);
}

bool ClsRss::ToXmlString(std::string& xml) {
    MethodFrame call(*this, "ToXmlString");
    xml = getXmlUtf8(node());
    return true;
}

Ref<ClsRss> ClsRss::addChild(Text method, Text tag) {
    MethodFrame call(*this, method);
    return makeRef<ClsRss>(node().newChild(tag));
}

Ref<ClsRss> ClsRss::child(Text method, Text tag, int index) {
    MethodFrame call(*this, method);
    TreeNode* found = feed::nthChild(node(), tag, index);
    return found ? makeRef<ClsRss>(*found) : nullptr;
}

int ClsRss::GetCount(Text tag) {
    MethodFrame call(*this, "GetCount");
    return countOf(tag);
}

bool ClsRss::GetString(Text tag, std::string& text) {
    MethodFrame call(*this, "GetString");
    text = rss::nthText(node(), tag, 0).value_or("");
    return true;
}

bool ClsRss::MGetString(Text tag, int index, std::string& text) {
    MethodFrame call(*this, "MGetString");
    std::optional<std::string> found = rss::nthText(node(), tag, index);
    text = found.value_or("");
    return found.has_value();
}

int ClsRss::GetInt(Text tag) {
    MethodFrame call(*this, "GetInt");
    return rss::firstInt(node(), tag);
}

bool ClsRss::GetAttr(Text tag, Text attrName, std::string& value) {
    MethodFrame call(*this, "GetAttr");
    value = rss::nthAttribute(node(), tag, 0, attrName).value_or("");
    return true;
}

bool ClsRss::MGetAttr(Text tag, int index, Text attrName, std::string& value) {
    MethodFrame call(*this, "MGetAttr");
    value = rss::nthAttribute(node(), tag, index, attrName).value_or("");
    return feed::nthChild(node(), tag, index) != nullptr;
}

bool ClsRss::GetDateStr(Text tag, std::string& date) {
    date = formatRfc822Date(GetDate(tag));
    return true;
}

VantrelSysTime ClsRss::GetDate(Text tag) {
    MethodFrame call(*this, "GetDate");
    return rss::firstDate(node(), tag, call.log());
}

void ClsRss::SetString(Text tag, Text value) {
    MethodFrame call(*this, "SetString");
    rss::setText(node(), tag, value);
}

bool ClsRss::MSetString(Text tag, int index, Text value) {
    MethodFrame call(*this, "MSetString");
    return rss::setNthText(node(), tag, index, value);
}

void ClsRss::SetInt(Text tag, int value) {
    MethodFrame call(*this, "SetInt");
    rss::setText(node(), tag, std::to_string(value));
}

void ClsRss::SetAttr(Text tag, Text attrName, Text value) {
    MethodFrame call(*this, "SetAttr");
    (void)rss::setNthAttribute(node(), tag, 0, attrName, value);
}

bool ClsRss::MSetAttr(Text tag, int index, Text attrName, Text value) {
    MethodFrame call(*this, "MSetAttr");
    return rss::setNthAttribute(node(), tag, index, attrName, value);
}

void ClsRss::SetDateNow(Text tag) {
    MethodFrame call(*this, "SetDateNow");
    rss::setText(node(), tag, generateCurrentDateRFC822());
}

void ClsRss::SetDateStr(Text tag, Text dateStr) {
    MethodFrame call(*this, "SetDateStr");
    call.log().LogData("dateStr", dateStr);
    VantrelSysTime date;
    (void)parseRfc822Date(dateStr, date, call.log());
    SetDate(tag, date);
}

void ClsRss::SetDate(Text tag, const VantrelSysTime& time) {
    MethodFrame call(*this, "SetDate");
    rss::setText(node(), tag, rss::dateText(time));
}

void ClsRss::Remove(Text tag) {
    MethodFrame call(*this, "Remove");
    (void)removeAtPath(node(), tag);
}

}  // namespace vantrel
