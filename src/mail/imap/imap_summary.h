// What a FETCH of UID, FLAGS, RFC822.SIZE, BODYSTRUCTURE and the header tells of a message before it is downloaded:
// its parts with their IMAP part numbers, and which of them are attachments.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/imap_result_set.h"

namespace vantrel {

class LogBase;

struct ImapMsgPart {
    bool isAttachment = false;
    std::string partNumber;  ///< empty for the top level, else "1", "2.1" ...
    std::string type;
    std::string subtype;
    std::string disposition;
    std::string filenameExact;  ///< from the disposition only
    std::string filename;       ///< from the disposition, else from the "name" parameter
    std::string encoding;
    std::string size;

    /// Decides, records and returns whether this child of a multipart is an attachment.
    bool checkSetAttachment(bool passedAlternative, bool passedRelated, int childIndex, std::string_view parentSubtype,
                            LogBase& log);
};

struct ImapAttachment {
    std::string encoding;
    std::string partNumber;
    std::string filename;
    int size = 0;
};

struct ImapMsgSummary {
    uint32_t uid = 0;
    bool uidValid = false;
    uint32_t seqNum = 0;
    std::string header;
    ImapFlags flags;
    std::vector<ImapAttachment> attachments;
    std::vector<ImapMsgPart> parts;
    uint32_t totalSize = 0;

    const ImapMsgPart* findPart(std::string_view partNumber) const;
    const ImapMsgPart* findBodyTextPart(std::string& partNumber) const;
    void logParts(LogBase& log) const;
};

/// Reads a BODYSTRUCTURE value into the summary's parts and attachments. Nesting, embedded messages included, is
/// bounded at 40 levels.
bool parseBodyStructure(std::string_view value, ImapMsgSummary& summary, LogBase& log);

/// Fills a summary from the items of one FETCH response; false when an item is malformed. `literals` are the
/// entry's, as the reader found them: a header sent as a literal is taken from where it stands.
bool summaryFromFetch(std::string_view entry, ImapMsgSummary& summary, LogBase& log,
                      std::span<const ImapLiteral> literals = {});

/// One summary per FETCH response of the result set; other lines are ignored.
void parseMultipleSummaries(const ImapResultSet& results, std::vector<ImapMsgSummary>& out, LogBase& log);

/// Decodes an RFC 2231 extended value ("charset'lang'percent-encoded") to UTF-8.
std::string decodeExtendedValue(std::string_view value, std::string& charset);

}  // namespace vantrel
