#pragma once

#include "pki/x509/certificate.h"

namespace vantrel {

/// Tells the log and its JSON report what one SafeBag holds.
class SafeBagReport {
public:
    /// The path is that of the bag in the report.
    SafeBagReport(std::string path, LogBase& log) : path_(std::move(path)), log_(log) {}

    void type(std::string_view name);
    /// Reads the bag's attributes from the content of their SET, reporting each.
    SafeBagAttributes getSafeBagAttributes(ByteView set, bool forPrivateKey);
    void certificate(const Certificate& certificate);

private:
    void attribute(std::string_view oid, ByteView der, ByteView value, bool forPrivateKey);
    void enhancedKeyUsage(ByteView der);
    void keyIdentifiers(const Certificate& certificate);
    /// Logs a text that is not empty under `tag`, and enters it as `member`.
    void record(std::string_view tag, std::string_view member, std::string_view text);
    void enter(std::string_view member, std::string_view text);

    std::string path_;
    LogBase& log_;
    int numUnparsed_ = 0;
};

}  // namespace vantrel
