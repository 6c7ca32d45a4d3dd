// The Python type JsonArray.
#pragma once

#include "frame/cls_base.h"
#include "json/json_array.h"

namespace vantrel {

class ClsDateTime;
class ClsDtObj;
class ClsJsonObject;
class ClsStringBuilder;

/// It is a JsonArray, so engines can be handed it as it is.
class ClsJsonArray : public ClsBase, public JsonArray {
public:
    explicit ClsJsonArray(JsonArray json = {}) : JsonArray(std::move(json)) {}
    /// A public object on the same node; null for nothing.
    static Ref<ClsJsonArray> wrap(std::optional<JsonArray> json);

    std::shared_ptr<VantrelCritSec> documentLock() const override;
    bool toText(std::string& out) override;

    // Loading and emitting
    /// These two may open a file, so text from a peer goes to loadArrayText instead.
    bool Load(std::string_view jsonArray);
    bool LoadSb(ClsStringBuilder& sb);
    bool Emit(std::string& out);
    bool EmitSb(ClsStringBuilder& sb);

    // Reading
    int TypeAt(int index);
    bool StringAt(int index, std::string& out);
    int IntAt(int index);
    bool BoolAt(int index);
    bool IsNullAt(int index);
    bool DtAt(int index, bool bLocal, ClsDtObj& dt);
    bool DateAt(int index, ClsDateTime& dateTime);
    Ref<ClsJsonObject> ObjectAt(int index);
    Ref<ClsJsonArray> ArrayAt(int index);
    int FindString(std::string_view value, bool caseSensitive);
    int FindObject(std::string_view name, std::string_view value, bool caseSensitive);

    // Editing
    bool AddStringAt(int index, std::string_view value);
    bool AddNumberAt(int index, std::string_view numericStr);
    bool AddIntAt(int index, int value);
    bool AddBoolAt(int index, bool value);
    bool AddNullAt(int index);
    bool AddObjectAt(int index);
    bool AddArrayAt(int index);
    bool AddObjectCopyAt(int index, ClsJsonObject& jsonObj);
    bool AppendArrayItems(ClsJsonArray& jarr);
    bool SetStringAt(int index, std::string_view value);
    bool SetNumberAt(int index, std::string_view numericStr);
    bool SetIntAt(int index, int value);
    bool SetBoolAt(int index, bool value);
    bool SetNullAt(int index);
    bool DeleteAt(int index);
    bool Swap(int index1, int index2);
    void Clear();

private:
    bool loadTextOrFile(std::string_view text, LogBase& log);
};

}  // namespace vantrel
