#include "api/rest/cls_auth_util.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authUtilType = type<ClsAuthUtil>("AuthUtil", "Request signatures of particular services.", {logMembers()}, {
    action<&ClsAuthUtil::WalmartSignature>("WalmartSignature(requestedUrl, consumerId, privateKey, requestMethod)", "The Walmart marketplace signature, timestamp and correlation id, as JSON."),
});

}  // namespace vantrel
