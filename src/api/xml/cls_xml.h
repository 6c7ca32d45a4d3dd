// Xml: a position on one element of a document that any number of Xml objects may share.
#pragma once

#include "frame/method_frame.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"
#include "xml/xml_path.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;
struct XmlSortOrder;

/// A method whose name ends in 2 moves this object; its partner without the 2 returns a new one.
class ClsXml final : public ClsBase {
public:
    using Text = std::string_view;

    ClsXml() : handle_("unnamed") {}
    /// The handle must stand on a node.
    explicit ClsXml(XmlHandle handle) : handle_(std::move(handle)) {}

    TreeNode& node() const { return *handle_; }
    const XmlHandle& handle() const { return handle_; }
    /// A new object on the node, with this one's settings; null for null.
    Ref<ClsXml> wrapNode(TreeNode* found) const;
    /// Moves to a freshly loaded document, which inherits EmitBom and EmitCompact. False for a handle that stands
    /// nowhere.
    bool takeTree(XmlHandle loaded);
    /// Unlike LoadXml, never takes the text for a file name.
    bool loadXmlSb(Text text, bool autoTrim = true);

    std::shared_ptr<VantrelCritSec> documentLock() const override { return handle_.documentLock(); }
    bool toText(std::string& out) override;

    int I = 0;
    int J = 0;
    int K = 0;
    bool EmitXmlDecl = true;
    bool SortCaseInsensitive = false;

    // The position (cls_xml.cpp)
    int get_TreeId() const { return static_cast<int>(document().treeId()); }
    void Clear();
    Ref<ClsXml> GetSelf();
    void Copy(ClsXml& other);
    void CopyRef(ClsXml& other);
    Ref<ClsXml> GetChild(int index);
    bool GetChild2(int index);
    Ref<ClsXml> FirstChild();
    bool FirstChild2();
    Ref<ClsXml> LastChild();
    bool LastChild2();
    Ref<ClsXml> NextSibling();
    bool NextSibling2();
    Ref<ClsXml> PreviousSibling();
    bool PreviousSibling2();
    Ref<ClsXml> GetParent();
    bool GetParent2();
    Ref<ClsXml> GetRoot();
    void GetRoot2();
    Ref<ClsXml> GetNthChildWithTag(Text tagPath, int n);
    bool GetNthChildWithTag2(Text tag, int n);
    Ref<ClsXml> FindChild(Text tagPath);
    bool FindChild2(Text tagPath);
    int TagIndex(Text tagPath);
    int NumChildrenAt(Text tagPath);
    bool VantrelPath(Text path, std::string& out);
    bool UpdateAt(Text tagPath, bool autoCreate, Text value);
    bool UpdateAttrAt(Text tagPath, bool autoCreate, Text attrName, Text attrValue);
    bool NextInTraversal2(ClsStringBuilder& state);

    // Tag, content and attributes (cls_xml_content.cpp)
    Text get_Tag() const { return node().getTag(); }
    void put_Tag(Text tag) { node().setTag(tag); }
    Text get_TagNsPrefix() const;
    void put_TagNsPrefix(Text prefix);
    Text get_TagUnprefixed() const;
    void put_TagUnprefixed(Text name);
    std::string get_TagPath() const { return tagPathOf(node()); }
    std::string get_Content() const { return node().getContent(); }
    void put_Content(Text text) { node().setContent(text); }
    int get_ContentInt() const { return node().getContentInt(); }
    void put_ContentInt(int value) { node().setContent(std::to_string(value)); }
    bool get_Cdata() const { return node().getCdataFlag(); }
    void put_Cdata(bool on) { node().setCdata(on); }
    bool get_IsBase64() const { return node().contentIsBase64(); }
    int get_NumAttributes() const { return static_cast<int>(node().attributes().getNumAttributes()); }
    bool TagEquals(Text tag);
    bool TagNsEquals(Text prefix);
    bool TagUnpEquals(Text name);
    bool AppendToContent(Text text);
    void AddToContent(int amount);
    bool ContentMatches(Text pattern, bool caseSensitive);
    std::string DecodeEntities(Text text);
    bool QEncodeContent(Text charset, ByteView data);
    bool BEncodeContent(Text charset, ByteView data);
    DataBuffer DecodeContent();
    bool AddAttribute(Text name, Text value);
    bool AddAttributeInt(Text name, int value);
    void AddOrUpdateAttribute(Text name, Text value);
    void AddOrUpdateAttributeI(Text name, int value);
    bool UpdateAttribute(Text name, Text value);
    bool UpdateAttributeInt(Text name, int value);
    void AddToAttribute(Text name, int amount);
    bool RemoveAttribute(Text name);
    bool RemoveAllAttributes();
    bool HasAttribute(Text name);
    bool HasAttrWithValue(Text name, Text value);
    bool GetAttrValue(Text name, std::string& out);
    int GetAttrValueInt(Text name);
    Text GetAttributeName(int index);
    bool GetAttributeValue(int index, std::string& out);
    int GetAttributeValueInt(int index);
    void Scrub(Text directives);
    int PruneTag(Text tag);
    int PruneAttribute(Text name);

    // Children (cls_xml_children.cpp)
    int get_NumChildren() const { return static_cast<int>(node().getNumChildren()); }
    Text GetChildTag(int index);
    Text GetChildTagByIndex(int index);
    bool GetChildContentByIndex(int index, std::string& out);
    bool GetChildContent(Text tagPath, std::string& out);
    bool GetChildContentSb(Text tagPath, ClsStringBuilder& builder);
    int GetChildIntValue(Text tagPath);
    bool GetChildBoolValue(Text tagPath);
    bool GetChildAttrValue(Text tagPath, Text attrName, std::string& out);
    Ref<ClsXml> GetChildWithTag(Text tagPath);
    Ref<ClsXml> GetChildWithContent(Text content);
    Ref<ClsXml> GetChildWithAttr(Text tagPath, Text attrName, Text attrValue);
    Ref<ClsXml> GetChildExact(Text tag, Text content);
    bool HasChildWithTag(Text tagPath);
    bool HasChildWithContent(Text content);
    bool HasChildWithTagAndContent(Text tagPath, Text content);
    bool ChildContentMatches(Text tagPath, Text pattern, bool caseSensitive);
    int NumChildrenHavingTag(Text tagPath);
    Ref<ClsXml> NewChild(Text tagPath, Text content);
    void NewChild2(Text tagPath, Text content);
    void NewChildInt2(Text tagPath, int value);
    Ref<ClsXml> NewChildBefore(int index, Text tag, Text content);
    Ref<ClsXml> NewChildAfter(int index, Text tag, Text content);
    void UpdateChildContent(Text tagPath, Text value);
    void UpdateChildContentInt(Text tagPath, int value);
    void AddToChildContent(Text tag, int amount);
    Ref<ClsXml> FindOrAddNewChild(Text tagPath);
    void RemoveChild(Text tagPath);
    void RemoveChildByIndex(int index);
    void RemoveChildWithContent(Text content);
    void RemoveAllChildren();
    Ref<ClsXml> ExtractChildByIndex(int index);
    Ref<ClsXml> ExtractChildByName(Text tagPath, Text attrName, Text attrValue);
    void RemoveFromTree();
    bool SwapNode(ClsXml& other);
    bool SwapTree(ClsXml& other);
    bool AddChildTree(ClsXml& tree);
    void InsertChildTreeBefore(int index, ClsXml& tree);
    void InsertChildTreeAfter(int index, ClsXml& tree);
    void AddStyleSheet(Text instruction);
    int RemoveStyleSheet(Text attrName, Text attrValue);

    // Searching and sorting (cls_xml_search.cpp)
    Ref<ClsXml> SearchForTag(ClsXml* after, Text tag);
    bool SearchForTag2(ClsXml* after, Text tag);
    Ref<ClsXml> SearchForContent(ClsXml* after, Text tag, Text pattern);
    bool SearchForContent2(ClsXml* after, Text tag, Text pattern);
    Ref<ClsXml> SearchForAttribute(ClsXml* after, Text tag, Text attrName, Text valuePattern);
    bool SearchForAttribute2(ClsXml* after, Text tag, Text attrName, Text valuePattern);
    Ref<ClsXml> SearchAllForContent(ClsXml* after, Text pattern);
    bool SearchAllForContent2(ClsXml* after, Text pattern);
    bool TagContent(Text tag, std::string& out);
    std::string AccumulateTagContent(Text tag, Text skipTags);
    Ref<ClsXml> FindNextRecord(Text tagPath, Text pattern);
    void SortByTag(bool ascending);
    void SortByContent(bool ascending);
    void SortByAttribute(Text attrName, bool ascending);
    void SortByAttributeInt(Text attrName, bool ascending);
    void SortRecordsByContent(Text tag, bool ascending);
    void SortRecordsByContentInt(Text tag, bool ascending);
    void SortRecordsByAttribute(Text tag, Text attrName, bool ascending);

    // Loading and saving (cls_xml_io.cpp)
    bool get_EmitBom() const { return document().emitBom; }
    void put_EmitBom(bool on) { document().emitBom = on; }
    bool get_EmitCompact() const { return document().emitCompact; }
    void put_EmitCompact(bool on) { document().emitCompact = on; }
    Text get_DocType() const { return document().docType; }
    void put_DocType(Text text) { document().docType = text; }
    Text get_Encoding() const;
    void put_Encoding(Text encoding);
    bool get_Standalone() const;
    void put_Standalone(bool on) { document().setDocStandalone(on ? "yes" : "no"); }
    bool LoadXml(Text xmlText);
    bool LoadXml2(Text xmlText, bool autoTrim);
    bool LoadSb(ClsStringBuilder& builder, bool autoTrim);
    bool LoadBd(ClsBinData& bytes, bool autoTrim);
    bool LoadXmlFile(Text path);
    bool LoadXmlFile2(Text path, bool autoTrim);
    std::string GetXml();
    bool GetXmlSb(ClsStringBuilder& builder);
    bool GetXmlBd(ClsBinData& bytes);
    bool SaveXml(Text path);

    // Binary, encrypted and compressed content (cls_xml_packing.cpp)
    bool SetBinaryContent(ByteView data, bool zipFlag, bool encryptFlag, Text password);
    bool SetBinaryContentFromFile(Text path, bool zipFlag, bool encryptFlag, Text password);
    DataBuffer GetBinaryContent(bool unzipFlag, bool decryptFlag, Text password);
    bool SaveBinaryContent(Text path, bool unzipFlag, bool decryptFlag, Text password);
    bool EncryptContent(Text password);
    bool DecryptContent(Text password);
    bool ZipTree();
    bool UnzipTree();
    bool ZipContent();
    bool UnzipContent();

private:
    /// The frame of every method: they are called in loops, so the log gets the short header.
    struct Call : MethodFrame {
        Call(ClsXml& object, Text name) : MethodFrame(object, name, Header::VersionOnly) {}
    };

    TreeInfo& document() const { return handle_->document(); }
    XmlPathContext pathContext() const { return {I, J, K, &log()}; }
    XmlPathContext quietPathContext() const { return {I, J, K}; }
    XmlEmitOptions emitOptions() const { return {.compact = get_EmitCompact(), .omitDecl = !EmitXmlDecl}; }
    XmlSortOrder sortOrder(bool ascending) const;

    Ref<ClsXml> extract(TreeNode* found) const;
    bool insertChildTreeAt(int64_t index, ClsXml& tree);
    void addOrUpdateAttribute(Text name, Text value);
    bool loadTextOrFile(Text xmlText, bool autoTrim);
    bool loadXmlFile(Text path, bool autoTrim);
    /// The decimal text of a sum that wraps at 32 bits.
    static std::string sumText(int number, int amount);

    XmlHandle handle_;
};

}  // namespace vantrel
