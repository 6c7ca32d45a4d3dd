// The Python type JsonObject.
#pragma once

#include "frame/cls_base.h"
#include "json/json_object.h"

namespace vantrel {

class ClsBinData;
class ClsDateTime;
class ClsDtObj;
class ClsHashtable;
class ClsJsonArray;
class ClsStringBuilder;
class ClsStringTable;

/// It is a JsonObject, so engines can be handed it as it is.
class ClsJsonObject : public ClsBase, public JsonObject {
public:
    explicit ClsJsonObject(JsonObject json = {}) : JsonObject(std::move(json)) {}
    /// A public object on the same node; null for nothing.
    static Ref<ClsJsonObject> wrap(std::optional<JsonObject> json);

    std::shared_ptr<VantrelCritSec> documentLock() const override;
    bool toText(std::string& out) override;

    std::string get_DelimiterChar() const { return {delimiter}; }
    void put_DelimiterChar(std::string_view text);

    // Loading and emitting
    /// May open a file, so text from a peer goes to loadJson instead.
    bool Load(std::string_view json);
    bool LoadBd(ClsBinData& bd);
    bool LoadSb(ClsStringBuilder& sb);
    bool LoadFile(std::string_view path);
    bool LoadPredefined(std::string_view name);
    std::string Emit();
    bool EmitSb(ClsStringBuilder& sb);
    bool EmitBd(ClsBinData& bd);
    bool EmitWithSubs(ClsHashtable& subs, bool omitEmpty, std::string& out);
    bool WriteFile(std::string_view path);
    bool Predefine(std::string_view name);
    Ref<ClsJsonObject> Clone();
    Ref<ClsJsonObject> GetDocRoot();

    // Reading by position
    bool NameAt(int index, std::string& out);
    int IndexOf(std::string_view name);
    int TypeAt(int index);
    bool StringAt(int index, std::string& out);
    int IntAt(int index);
    bool BoolAt(int index);
    bool IsNullAt(int index);
    Ref<ClsJsonObject> ObjectAt(int index);
    Ref<ClsJsonArray> ArrayAt(int index);

    // Reading by path
    bool StringOf(std::string_view path, std::string& out);
    bool StringOfSb(std::string_view path, ClsStringBuilder& sb);
    int IntOf(std::string_view path);
    bool BoolOf(std::string_view path);
    bool IsNullOf(std::string_view path);
    int JsonTypeOf(std::string_view path);
    bool HasMember(std::string_view path);
    int SizeOfArray(std::string_view path);
    Ref<ClsJsonObject> ObjectOf(std::string_view path);
    Ref<ClsJsonArray> ArrayOf(std::string_view path);
    bool BytesOf(std::string_view path, std::string_view encoding, ClsBinData& bd);
    bool DtOf(std::string_view path, bool bLocal, ClsDtObj& dt);
    bool DateOf(std::string_view path, ClsDateTime& dateTime);

    // Searching
    Ref<ClsJsonObject> FindRecord(std::string_view arrayPath, std::string_view relPath, std::string_view value,
                                  bool caseSensitive);
    bool FindRecordString(std::string_view arrayPath, std::string_view relPath, std::string_view value,
                          bool caseSensitive, std::string_view retRelPath, std::string& out);
    int DeleteRecords(std::string_view arrayPath, std::string_view relPath, std::string_view value, bool caseSensitive);
    Ref<ClsJsonObject> FindObjectWithMember(std::string_view name);

    // Setting by path
    bool UpdateString(std::string_view path, std::string_view value);
    bool UpdateNumber(std::string_view path, std::string_view numericStr);
    bool UpdateInt(std::string_view path, int value);
    bool UpdateBool(std::string_view path, bool value);
    bool UpdateNull(std::string_view path);
    bool SetStringOf(std::string_view path, std::string_view value);
    bool SetNumberOf(std::string_view path, std::string_view numericStr);
    bool SetIntOf(std::string_view path, int value);
    bool SetBoolOf(std::string_view path, bool value);
    bool SetNullOf(std::string_view path);
    bool UpdateSb(std::string_view path, ClsStringBuilder& sb);
    bool UpdateBd(std::string_view path, std::string_view encoding, ClsBinData& bd);
    bool UpdateNewArray(std::string_view path);
    bool UpdateNewObject(std::string_view path);

    // Setting by position
    bool SetStringAt(int index, std::string_view value);
    bool SetNumberAt(int index, std::string_view numericStr);
    bool SetIntAt(int index, int value);
    bool SetBoolAt(int index, bool value);
    bool SetNullAt(int index);

    // Adding members
    bool AddStringAt(int index, std::string_view name, std::string_view value);
    bool AddNumberAt(int index, std::string_view name, std::string_view numericStr);
    bool AddIntAt(int index, std::string_view name, int value);
    bool AddBoolAt(int index, std::string_view name, bool value);
    bool AddNullAt(int index, std::string_view name);
    bool AddObjectAt(int index, std::string_view name);
    bool AddArrayAt(int index, std::string_view name);
    bool AddObjectCopyAt(int index, std::string_view name, ClsJsonObject& jsonObj);
    bool AddArrayCopyAt(int index, std::string_view name, ClsJsonArray& jarr);
    bool AppendString(std::string_view name, std::string_view value);
    bool AppendInt(std::string_view name, int value);
    bool AppendBool(std::string_view name, bool value);
    bool AppendObjectCopy(std::string_view name, ClsJsonObject& jsonObj);
    bool AppendArrayCopy(std::string_view name, ClsJsonArray& jarr);
    Ref<ClsJsonObject> AppendObject(std::string_view name);
    Ref<ClsJsonArray> AppendArray(std::string_view name);
    bool AppendStringArray(std::string_view name, ClsStringTable& strings);

    // Renaming, deleting and moving
    bool Rename(std::string_view oldName, std::string_view newName);
    bool RenameAt(int index, std::string_view name);
    bool Delete(std::string_view name);
    bool DeleteAt(int index);
    bool MoveMember(int fromIndex, int toIndex);
    bool Swap(int index1, int index2);
    void Clear();

    // Firebase
    bool FirebaseApplyEvent(std::string_view name, std::string_view data);
    bool FirebasePut(std::string_view path, std::string_view value);
    bool FirebasePatch(std::string_view path, std::string_view jsonData);

private:
    bool attachAndEmit(const _vnJsonEmitParams& params, std::string& out, LogBase& log);
    std::optional<std::string> textOf(std::string_view path) const { return stringOfPath(prefixed(path), log()); }
};

}  // namespace vantrel
