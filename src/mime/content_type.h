// The parsed values of Content-Type and Content-Disposition.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/param_set.h"

namespace vantrel {

class LogBase;
class _vnCharset;

/// While this is on, no part in the process is given "format=flowed".
inline constinit std::atomic<bool> noFormatFlowed = false;

struct CharsetRules {
    bool defaultUsAscii = false;  ///< a text type without a charset gets that one
    bool onlyForText = false;
};

/// All texts but the name, the boundary and the other parameters are in lower case. The charset is kept apart.
struct _vnContentType {
    std::string contentType;
    std::string name;
    std::string protocol;
    std::string micalg;
    std::string boundary;
    std::string smimeType;
    std::string typeAttr;
    std::string reportType;
    bool formatFlowed = !noFormatFlowed;
    _vnParamSet otherParams;

    /// Replaces everything. An unknown charset is no charset.
    void parseContentType(std::string_view value, _vnCharset& charset, LogBase& log);
    std::string emitContentType(const _vnCharset& charset, CharsetRules rules = {}) const;
};

struct ContentDisposition {
    std::string type;  ///< in lower case
    std::string filename;

    static ContentDisposition parse(std::string_view value, LogBase& log);
    std::string emit() const;
};

}  // namespace vantrel
