// Mht: archives web pages, given by URL, by file or as HTML text, as MHT web archives or as e-mails, and unpacks such
// archives into an HTML file and a folder of parts.
#pragma once

#include "frame/method_frame.h"
#include "net/http/cls_http_base.h"
#include "web/mht/mhtml.h"

namespace vantrel {

class ClsMht final : public ClsBase, public _clsHttp {
public:
    /// The connections it keeps open are closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    ClsMht();

    Mhtml engine{*this};
    std::vector<std::string> externalStyleSheets;
    std::vector<std::string> excludeImagePatterns;
    bool UnpackUseRelPaths = true;
    bool UnpackDirect = false;

    // Settings (cls_mht.cpp)
    const std::string& get_BaseUrl() const { return baseUrl_; }
    /// Trimmed, and cut at its first "#" and its first "?".
    void put_BaseUrl(Text url);
    const std::string& get_Proxy() const { return proxy_; }
    /// "host" or "host:port"; the port is 80 unless a positive number follows the colon.
    void put_Proxy(Text proxy);
    bool get_NtlmAuth() const { return control.authMethod == HttpAuthMethod::ntlm; }
    void put_NtlmAuth(bool on);

    void AddCustomHeader(Text name, Text value);
    void RemoveCustomHeader(Text name) { engine.removeCustomHeader(name); }
    void ClearCustomHeaders() { engine.clearCustomHeaders(); }
    void AddExternalStyleSheet(Text url) { externalStyleSheets.emplace_back(url); }
    void ExcludeImagesMatching(Text pattern) { excludeImagePatterns.emplace_back(pattern); }
    void RestoreDefaults();

    // Conversions (cls_mht_convert.cpp)
    bool GetMHT(Text url, std::string& mht);
    bool GetEML(Text url, std::string& eml);
    bool GetAndSaveMHT(Text url, Text filename);
    bool GetAndSaveEML(Text url, Text filename);
    bool GetAndZipMHT(Text url, Text zipEntryFilename, Text zipFilename);
    bool GetAndZipEML(Text url, Text zipEntryFilename, Text zipFilename);
    bool HtmlToMHT(Text html, std::string& mht);
    bool HtmlToMHTFile(Text html, Text filename);
    bool HtmlToEML(Text html, std::string& eml);
    bool HtmlToEMLFile(Text html, Text filename);

    // Unpacking (cls_mht_unpack.cpp)
    bool UnpackMHT(Text mhtPath, Text unpackDir, Text htmlFilename, Text partsDir);
    bool UnpackMHTString(Text mhtString, Text unpackDir, Text htmlFilename, Text partsDir);

private:
    enum class Form { mht, eml, emlUnsent };
    class FormScope;

    void propSettings(LogBase& log) const;
    void passListsToEngine();
    /// Runs the engine in the form, putting back what an e-mail changes.
    bool convertUrl(Text url, Form form, bool trim, std::string& out, ProgressMonitor& progress, LogBase& log);
    bool convertHtmlText(Text html, Form form, std::string& out, bool logCharset, ProgressMonitor& progress,
                         LogBase& log);
    bool getAndSave(std::string_view method, Text url, Text filename, Form form, bool trim);
    bool getAndZip(std::string_view method, Text url, Text entryName, Text zipFilename, Form form);
    bool htmlToFile(std::string_view method, Text html, Text filename, Form form);
    bool unpackText(std::string& mht, Text unpackDir, Text htmlFilename, Text partsDir, LogBase& log);

    std::string baseUrl_;
    std::string proxy_;
};

}  // namespace vantrel
