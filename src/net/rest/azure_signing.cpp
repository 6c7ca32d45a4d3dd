#include "net/rest/azure_signing.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "mime/mime_header.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kOwnFormServices[] = {"Blob", "Queue", "File"};

bool hasOwnForms(std::string_view service) {
    return std::ranges::any_of(kOwnFormServices,
                               [&](std::string_view name) { return equalsIgnoreCase(name, service); });
}

std::string decoded(std::string_view text) {
    std::string out;
    appendPercentDecoded(out, text, false);
    return out;
}

std::vector<StringPair> queryParameters(std::string_view query) {
    std::vector<StringPair> params;
    for (const std::string_view piece : split(query, '&')) {
        if (piece.starts_with('=')) continue;
        const size_t equals = piece.find('=');
        params.push_back({lowerAscii(decoded(piece.substr(0, equals))),
                          equals == piece.npos ? std::string() : decoded(piece.substr(equals + 1))});
    }
    std::ranges::stable_sort(params, {}, &StringPair::key);
    return params;
}

std::string sharedKeyResource(std::string_view account, std::string_view target) {
    const size_t query = target.find('?');
    std::string out = "/" + std::string(account) + std::string(target.substr(0, query)) + "\n";
    if (query != target.npos) {
        for (const auto& [name, value] : queryParameters(target.substr(query + 1))) {
            if (!name.empty()) out += name + ":" + value + "\n";
        }
    }
    out.pop_back();
    return out;
}

std::string liteResource(std::string_view account, std::string_view target) {
    const size_t query = target.find('?');
    std::string out = "/" + std::string(account) + std::string(target.substr(0, query));
    if (query == target.npos) return out;
    for (const auto& [name, value] : queryParameters(target.substr(query + 1))) {
        if (name == "comp" && !value.empty()) return out + "?comp=" + value;
    }
    return out;
}

std::string_view field(const MimeHeader& header, std::string_view name) {
    return header.valueOf(name);
}

std::string tableDate(const MimeHeader& header) {
    const std::string_view date = trimmed(field(header, "Date"), kBlanks);
    return std::string(date.empty() ? field(header, "x-ms-date") : date);
}

}  // namespace

std::string azureCanonicalizedResource(const AzureStorageKey& key, std::string_view target) {
    if (equalsIgnoreCase(key.scheme, "SharedKeyLite")) return liteResource(key.account, target);
    return sharedKeyResource(key.account, target);
}

std::string azureCanonicalizedHeaders(const MimeHeader& header) {
    std::vector<std::string> names;
    for (const MimeField& f : header.fields()) {
        if (beginsWithIgnoreCase(f.name(), "x-ms-")) names.push_back(lowerAscii(f.name()));
    }
    std::ranges::sort(names);
    std::string out;
    for (const std::string& name : names) {
        out += std::string(trimmed(name, kBlanks)) + ":" + std::string(trimmed(field(header, name), kBlanks)) + "\n";
    }
    return out;
}

std::string azureStringToSign(const AzureStorageKey& key, std::string_view verbText, const MimeHeader& header,
                              uint64_t contentLength, std::string_view contentMd5, std::string_view target) {
    const std::string verb = upperAscii(trimmed(verbText, kBlanks));
    const std::string resource = azureCanonicalizedResource(key, target);
    const bool ownForms = hasOwnForms(key.service);
    const auto line = [&](std::string_view name) { return std::string(field(header, name)) + "\n"; };
    if (equalsIgnoreCase(key.scheme, "SharedKey")) {
        if (!ownForms) {
            return verb + "\n" + std::string(contentMd5) + "\n" + line("Content-Type") + tableDate(header) + "\n" +
                   resource;
        }
        std::string text = verb + "\n" + line("Content-Encoding") + line("Content-Language");
        text += (contentLength == 0 ? std::string() : std::to_string(contentLength)) + "\n";
        text += std::string(contentMd5) + "\n" + line("Content-Type") + line("Date") + line("If-Modified-Since");
        text += line("If-Match") + line("If-None-Match") + line("If-Unmodified-Since") + line("Range");
        return text + azureCanonicalizedHeaders(header) + resource;
    }
    if (!ownForms) return tableDate(header) + "\n" + resource;
    return verb + "\n" + std::string(contentMd5) + "\n" + line("Content-Type") + line("Date") +
           azureCanonicalizedHeaders(header) + resource;
}

SasParameters::Parameter& SasParameters::named(std::string_view name) {
    for (Parameter& item : items) {
        if (item.name == name) return item;
    }
    return items.emplace_back(Parameter{std::string(name), {}, {}});
}

SasText buildSasStringToSign(std::string_view templateText, const SasParameters& params) {
    std::string_view names = trimmed(templateText, kBlanks);
    size_t trailingCommas = 0;
    while (names.ends_with(',')) {
        ++trailingCommas;
        names = trimmed(names.substr(0, names.size() - 1), kBlanks);
    }
    std::string text = "{";
    for (const char c : names) {
        if (c == ',') {
            text += "}\n{";
        } else if (c != ' ') {
            text += c;
        }
    }
    text += "}";

    SasText result;
    for (const auto& [name, value, tokenName] : params.items) {
        if (!tokenName.empty()) {
            if (!result.token.empty()) result.token += '&';
            const bool encoded = containsSubstring(value, "%3A") || containsSubstring(value, "%2F");
            result.token += tokenName + "=" + (encoded ? value : urlEncodeRfc3986Sb(value));
        }
        const std::string placeholder = "{" + std::string(trimmed(name, kBlanks)) + "}";
        if (const size_t at = text.find(placeholder); at != text.npos) text.replace(at, placeholder.size(), value);
    }
    for (const std::string_view piece : split(templateText, ',')) {
        const std::string placeholder = "{" + std::string(trimmed(piece, kBlanks)) + "}";
        for (size_t at = text.find(placeholder); !placeholder.empty() && at != text.npos;
             at = text.find(placeholder, at)) {
            text.erase(at, placeholder.size());
        }
    }
    result.stringToSign = text + std::string(trailingCommas, '\n');
    return result;
}

}  // namespace vantrel
