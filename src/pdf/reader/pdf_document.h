// A PDF file held whole in memory: its cross-reference index, trailers, security handler and objects on demand.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "pdf/objects/pdf_value.h"
#include "pdf/reader/pdf_security.h"

namespace vantrel {

class LogBase;

/// One cross-reference entry. Type 1: `field` is the offset of the object; type 2: `field` is the number of the
/// object stream and `index` the place in it; type 0: free.
struct PdfXrefEntry {
    uint8_t type = 0;
    uint64_t field = 0;
    uint32_t index = 0;  ///< the generation of types 0 and 1
};

/// An indirect object as read. A stream's data stays in the file bytes until it is decoded.
struct PdfObject {
    PdfObjectId id;
    PdfValue value;
    bool isStream = false;
    bool inObjectStream = false;
    uint64_t start = 0;  ///< where "N G obj" begins in the file
    uint64_t end = 0;    ///< just after "endobj"
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;
};

using PdfObjectPtr = std::shared_ptr<const PdfObject>;

class PdfDocument {
public:
    enum class XrefForm { Table = 1, Stream = 2 };

    /// The bytes are taken over; the caller's buffer is left empty.
    [[nodiscard]] bool load(DataBuffer&& bytes, LogBase& log);
    void reset();

    ByteView bytes() const { return bytes_.view(); }
    int majorVersion() const { return major_; }
    int minorVersion() const { return minor_; }
    /// The form of the newest cross-reference section, and where it starts.
    XrefForm xrefForm() const { return xrefForm_; }
    uint64_t newestXrefOffset() const { return newestXrefOffset_; }
    /// The highest object number that any section or new object has used.
    uint32_t highestObjectNumber() const { return highestNumber_; }
    uint32_t takeNewObjectNumber() { return ++highestNumber_; }
    /// Gives back the numbers that a save took and did not keep.
    void setHighestObjectNumber(uint32_t number) { highestNumber_ = number; }
    const PdfSecurity& security() const { return security_; }
    /// The trailer dictionaries, newest first; a cross-reference stream's dictionary serves as its trailer.
    const std::vector<PdfValue>& trailers() const { return trailers_; }
    /// The value of the key in the newest trailer that has it.
    const PdfValue* trailerValue(std::string_view key) const;

    /// The entries of each object number, newest first.
    const std::map<uint32_t, std::vector<PdfXrefEntry>>& xref() const { return xref_; }
    /// An update may give a cross-reference stream's number to an ordinary object, so the place decides.
    bool isXrefStream(const PdfObject& object) const { return isXrefStreamAt(object.start); }
    bool isXrefStreamAt(uint64_t offset) const { return xrefStreams_.contains(offset); }

    /// Null when there is no such object, or it cannot be read (the reason is logged).
    PdfObjectPtr fetch(PdfObjectId id, LogBase& log);
    /// The object of the newest entry of a number, whatever its generation.
    PdfObjectPtr fetchNumber(uint32_t num, LogBase& log);
    /// A reference is followed (also through references to references); any other value is itself.
    std::optional<PdfValue> resolve(const PdfValue& value, LogBase& log);
    /// The dictionary of a value that is a dictionary, a stream or a reference to one.
    std::optional<PdfValue> resolveDict(const PdfValue* value, LogBase& log);

    /// The data of a stream, decrypted and with its Flate filter undone. Other filters pass through.
    /// `failIfUnsupported` refuses a filter that would otherwise pass the data through as stored.
    [[nodiscard]] bool decodeStream(const PdfObject& object, DataBuffer& out, LogBase& log,
                                    bool failIfUnsupported = false);
    /// The data of a stream as stored.
    ByteView rawStreamData(const PdfObject& object) const;

    /// The pages, walked once as far as needed; each node is visited once.
    [[nodiscard]] bool walkPages(size_t wanted, LogBase& log);
    const std::vector<PdfObjectId>& pages() const { return pages_; }
    bool pagesComplete() const { return pagesComplete_; }

    /// The catalog as a dictionary.
    std::optional<PdfValue> catalog(LogBase& log);

private:
    struct ObjectStream {
        DataBuffer data;
        uint64_t first = 0;
        size_t count = 0;                                    ///< /N
        std::vector<std::pair<uint32_t, uint64_t>> members;  ///< number and offset after /First
    };

    bool parseHeader(LogBase& log);
    bool readXrefChain(uint64_t offset, LogBase& log);
    bool readXrefSection(uint64_t offset, std::optional<uint64_t>& prev, std::optional<uint64_t>& hidden, LogBase& log);
    bool readXrefTable(size_t position, LogBase& log);
    bool readXrefStream(size_t position, LogBase& log);
    void addEntry(uint32_t num, PdfXrefEntry entry);
    bool readFileIds(LogBase& log);
    bool initSecurity(LogBase& log);

    PdfObjectPtr readObjectAt(PdfObjectId id, uint64_t offset, LogBase& log);
    PdfObjectPtr readCompressedObject(PdfObjectId id, const PdfXrefEntry& entry, LogBase& log);
    const ObjectStream* objectStream(uint32_t num, LogBase& log);
    std::optional<uint64_t> streamLength(const PdfValue& dict, LogBase& log);
    void decryptStrings(PdfValue& value, PdfObjectId id, bool isSignature, LogBase& log) const;
    bool inflate(ByteView data, const PdfValue& dict, DataBuffer& out, LogBase& log) const;
    struct PageTreeWalk {
        size_t wanted = 0;
        size_t counted = 0;
        size_t nodesVisited = 0;
        /// The nodes between the root and the one being walked; a kid among them closes a cycle.
        std::set<uint32_t> open;
    };
    bool walkPageNode(PdfObjectId id, int depth, PageTreeWalk& walk, LogBase& log);

    DataBuffer bytes_;
    int major_ = 1;
    int minor_ = 7;
    XrefForm xrefForm_ = XrefForm::Table;
    uint64_t newestXrefOffset_ = 0;
    uint32_t highestNumber_ = 0;
    std::map<uint32_t, std::vector<PdfXrefEntry>> xref_;
    /// Where each cross-reference stream read begins.
    std::set<uint64_t> xrefStreams_;
    std::set<uint64_t> sectionsRead_;
    std::vector<PdfValue> trailers_;
    std::unordered_map<uint32_t, PdfObjectPtr> cache_;
    std::unordered_map<uint32_t, std::unique_ptr<ObjectStream>> objectStreams_;
    std::set<uint32_t> fetching_;
    PdfSecurity security_;
    uint32_t encryptNum_ = 0;
    std::string fileId1_;
    std::vector<PdfObjectId> pages_;
    bool pagesComplete_ = false;
};

}  // namespace vantrel
