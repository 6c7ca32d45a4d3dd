#include "core/iso2022_runs.h"

#include "core/ascii.h"
#include "core/string_replace.h"

namespace vantrel {
namespace {

std::string placeholder(size_t number) {
    return "VN_ISO2022_" + std::to_string(number);
}

}  // namespace

std::vector<std::string> cutOutIso2022Runs(std::string& text) {
    std::vector<std::string> runs;
    std::string result;
    std::string_view rest = text;
    for (size_t start; (start = rest.find(kIso2022RunStart)) != std::string_view::npos;) {
        const size_t closing = indexOfNoCase(rest, kIso2022RunEnd, start);
        if (closing == std::string_view::npos) break;
        const size_t end = closing + kIso2022RunEnd.size();
        runs.emplace_back(rest.substr(start, end - start));
        result.append(rest, 0, start).append(placeholder(runs.size()));
        rest.remove_prefix(end);
    }
    text = std::move(result.append(rest));
    return runs;
}

void restoreIso2022Runs(std::string& text, std::span<const std::string> runs) {
    for (size_t i = 0; i < runs.size(); ++i) replaceFirstOccurance(text, placeholder(i + 1), runs[i]);
}

}  // namespace vantrel
