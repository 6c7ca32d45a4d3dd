// The signature of Amazon Marketplace Web Service, which travels as a parameter of the request.
#pragma once

#include "core/param_set.h"

namespace vantrel {

class LogBase;

struct MwsRequest {
    std::string_view verb;
    std::string_view domain;
    std::string_view path;
    /// In any order, with "Timestamp" and without "Signature".
    _vnParamSet params = {};
};

/// The value of the "Signature" parameter.
std::string mwsSignature(MwsRequest request, std::string_view secretKey, LogBase& log);

}  // namespace vantrel
