// Atom: reads, builds and edits Atom feeds and entries. An object from GetEntry shares the feed's document.
#pragma once

#include "frame/method_frame.h"
#include "net/http/cls_http_base.h"
#include "xml/xml_handle.h"

namespace vantrel {

class ClsDateTime;

class ClsAtom final : public ClsBase, public _clsHttp {
public:
    using Text = std::string_view;

    ClsAtom();
    explicit ClsAtom(TreeNode& element);

    std::shared_ptr<VantrelCritSec> documentLock() const override { return handle_.documentLock(); }

    int get_NumEntries() const;

    void NewFeed();
    void NewEntry();
    bool LoadXml(Text xml);
    bool DownloadAtom(Text url);
    bool ToXmlString(std::string& xml);
    void AddEntry(Text xml);
    Ref<ClsAtom> GetEntry(int index);

    int AddElement(Text tag, Text value);
    int AddElementHtml(Text tag, Text html);
    int AddElementXHtml(Text tag, Text xhtml);
    int AddElementXml(Text tag, Text xml);
    int AddElementDateStr(Text tag, Text dateStr);
    int AddElementDt(Text tag, ClsDateTime& dt);
    void AddLink(Text rel, Text href, Text title, Text type);
    void AddPerson(Text tag, Text name, Text uri, Text email);
    void DeleteElement(Text tag, int index);
    void DeleteElementAttr(Text tag, int index, Text attrName);
    void DeletePerson(Text tag, int index);

    bool GetElement(Text tag, int index, std::string& text);
    bool GetElementAttr(Text tag, int index, Text attrName, std::string& value);
    int GetElementCount(Text tag);
    bool GetElementDateStr(Text tag, int index, std::string& date);
    Ref<ClsDateTime> GetElementDt(Text tag, int index);
    bool GetLinkHref(Text rel, std::string& href);
    bool GetPersonInfo(Text tag, int index, Text childTag, std::string& text);
    bool GetTopAttr(Text attrName, std::string& value);
    bool HasElement(Text tag);

    void SetElementAttr(Text tag, int index, Text attrName, Text value);
    void SetTopAttr(Text attrName, Text value);
    void UpdateElement(Text tag, int index, Text value);
    void UpdateElementHtml(Text tag, int index, Text html);
    void UpdateElementXHtml(Text tag, int index, Text xhtml);
    void UpdateElementXml(Text tag, int index, Text xml);
    void UpdateElementDateStr(Text tag, int index, Text dateStr);
    void UpdateElementDt(Text tag, int index, ClsDateTime& dt);
    void UpdatePerson(Text tag, int index, Text name, Text uri, Text email);

private:
    TreeNode& node() const { return *handle_; }
    void loadTemplate(Text xml);

    XmlHandle handle_;
};

}  // namespace vantrel
