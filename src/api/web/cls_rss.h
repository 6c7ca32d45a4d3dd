// Rss: reads, edits and writes RSS 2.0 feeds. Objects on the channels and items of a feed share its document.
#pragma once

#include "frame/method_frame.h"
#include "net/http/cls_http_base.h"
#include "xml/xml_handle.h"

namespace vantrel {

class ClsRss final : public ClsBase, public _clsHttp {
public:
    using Text = std::string_view;

    ClsRss();
    /// Stands on an element of a document that another object shares.
    explicit ClsRss(TreeNode& element);

    std::shared_ptr<VantrelCritSec> documentLock() const override { return handle_.documentLock(); }

    int get_NumChannels() const { return countOf("channel"); }
    int get_NumItems() const { return countOf("item"); }

    void NewRss();
    bool LoadRssString(Text xml);
    bool LoadRssFile(Text path);
    bool DownloadRss(Text url);
    bool ToXmlString(std::string& xml);

    Ref<ClsRss> AddNewChannel() { return addChild("AddNewChannel", "channel"); }
    Ref<ClsRss> AddNewImage() { return addChild("AddNewImage", "image"); }
    Ref<ClsRss> AddNewItem() { return addChild("AddNewItem", "item"); }
    Ref<ClsRss> GetChannel(int index) { return child("GetChannel", "channel", index); }
    Ref<ClsRss> GetImage() { return child("GetImage", "image", 0); }
    Ref<ClsRss> GetItem(int index) { return child("GetItem", "item", index); }

    int GetCount(Text tag);
    bool GetString(Text tag, std::string& text);
    bool MGetString(Text tag, int index, std::string& text);
    int GetInt(Text tag);
    bool GetAttr(Text tag, Text attrName, std::string& value);
    bool MGetAttr(Text tag, int index, Text attrName, std::string& value);
    bool GetDateStr(Text tag, std::string& date);
    void SetString(Text tag, Text value);
    bool MSetString(Text tag, int index, Text value);
    void SetInt(Text tag, int value);
    void SetAttr(Text tag, Text attrName, Text value);
    bool MSetAttr(Text tag, int index, Text attrName, Text value);
    void SetDateNow(Text tag);
    void SetDateStr(Text tag, Text dateStr);
    void Remove(Text tag);

    // Not Python methods: the dates behind GetDateStr and SetDateStr.
    VantrelSysTime GetDate(Text tag);
    void SetDate(Text tag, const VantrelSysTime& time);

private:
    TreeNode& node() const { return *handle_; }
    int countOf(Text tag) const;
    Ref<ClsRss> addChild(Text method, Text tag);
    Ref<ClsRss> child(Text method, Text tag, int index);
    void replaceDocument(XmlHandle loaded);

    XmlHandle handle_;
};

}  // namespace vantrel
