// Lets a test state the result of an in-place operation in one line.
#pragma once

#include <string>

namespace vantrel {

template <class Result, class... Parameters>
std::string edited(std::string text, Result (*edit)(std::string&, Parameters...),
                   std::type_identity_t<Parameters>... arguments) {
    edit(text, arguments...);
    return text;
}

}  // namespace vantrel
