#include "api/json/json_members.h"

#include "api/json/cls_json_object.h"
#include "frame/binding.h"
#include "json/last_json_data.h"

namespace vantrel {
namespace {

Ref<ClsJsonObject> cloneLastJsonData(ClsBase& object) {
    return ClsJsonObject::wrap(lastJsonData(object.log()).clone());
}

}  // namespace

Members lastJsonDataMembers() {
    return {action<cloneLastJsonData>("LastJsonData()", "What the last method call found out, as a new JsonObject.")};
}

}  // namespace vantrel
