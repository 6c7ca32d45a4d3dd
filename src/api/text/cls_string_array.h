// StringArray: a list of strings, which many other types also return.
#pragma once

#include <deque>

#include "core/string_map.h"
#include "frame/cls_base.h"

namespace vantrel {

/// Every string that enters is trimmed and has its line ends converted as Trim and Crlf say.
class ClsStringArray final : public ClsBase {
public:
    using Text = std::string_view;

    bool Unique = false;

    const std::deque<std::string>& strings() const { return strings_; }
    void appendUtf8(Text text) { insert(strings_.size(), text); }
    /// From now on strings are stored exactly as they come, duplicates included.
    void appendRaw(Text text);
    void appendLines(Text text);

    bool toText(std::string& out) override;
    int get_Count() const { return static_cast<int>(strings_.size()); }
    bool get_Crlf() const { return crlf_; }
    void put_Crlf(bool on) { changeRule(crlf_, on); }
    bool get_Trim() const { return trim_; }
    void put_Trim(bool on) { changeRule(trim_, on); }

    bool Append(Text text);
    bool AppendSerialized(Text serialized);
    void InsertAt(int index, Text text);
    void Prepend(Text text);
    void ReplaceAt(int index, Text text);
    void SplitAndAppend(Text text, Text delimiter);
    void Union(ClsStringArray& other);

    void Clear();
    bool Pop(std::string& out);
    void Remove(Text text);
    bool RemoveAt(int index);
    void Subtract(ClsStringArray& other);
    void Sort(bool ascending);

    bool Contains(Text text);
    int Find(Text text, int startIndex);
    int FindFirstMatch(Text pattern, int startIndex);
    bool GetString(int index, std::string& out);
    int GetStringLen(int index) const;
    bool LastString(std::string& out);

    bool LoadFromFile(Text path);
    bool LoadFromFile2(Text path, Text charset);
    bool LoadFromText(Text text);
    bool SaveNthToFile(int index, Text path);
    bool SaveToFile(Text path);
    bool SaveToFile2(Text path, Text charset);
    std::string SaveToText();
    std::string Serialize();

private:
    bool holds(int index) const { return index >= 0 && index < get_Count(); }
    size_t insertionPoint(int index) const { return holds(index) ? static_cast<size_t>(index) : strings_.size(); }
    Text lineEnd() const { return crlf_ ? "\r\n" : "\n"; }
    template <class Predicate>
    int indexOf(int startIndex, Predicate matches) const;

    std::string prepareString(Text text) const;
    void changeRule(bool& rule, bool on);
    void insert(size_t index, Text text);
    std::string take(size_t index);
    bool contains(Text text);

    std::deque<std::string> strings_;
    /// How often each string occurs. Made by the first lookup, so that a list that is only filled and read never pays.
    std::optional<StringMap<size_t>> counts_;
    bool raw_ = false;
    bool trim_ = false;
    bool crlf_ = true;
};

}  // namespace vantrel
