/*
 * Collects new and replaced objects in memory and then writes a PDF from them in one of two ways.
 * An incremental update keeps the loaded bytes and appends the changed objects and a
 * cross-reference section that links back to the older ones; a consolidated write puts out the
 * objects in use afresh under a single cross-reference stream. Both note the output size just
 * before each object as its offset, so the output must start with the file's first byte and
 * nothing may be inserted later. Object numbers come from the document, also for the
 * cross-reference stream itself.
 */
#include "pdf/writer/pdf_update.h"

#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/vantrel_rand.h"
#include "pdf/objects/pdf_filters.h"
#include "pdf/reader/pdf_document.h"

namespace vantrel {
namespace {

// The values are the type numbers that a cross-reference stream stores, so they must not be
// renumbered.
enum class EntryType : uint8_t { Free = 0, InUse = 1, Compressed = 2 };

// The number is not part of the written row; it shows only through the runs of consecutive
// numbers.
struct XrefEntry {
    uint32_t num = 0;
    EntryType type = EntryType::Free;
    uint64_t field = 0;  ///< the offset, the object stream's number, or the next free number
    uint32_t third = 0;  ///< the generation, or the index in the object stream
};

// The strings of one written object, sealed with that object's key.
class ObjectCipher final : public PdfStringEncryptor {
public:
    // Keeps a reference to the security settings, so it must not outlive the document.
    ObjectCipher(const PdfSecurity& security, PdfObjectId id) : security_(security), id_(id) {}
    std::string encryptString(std::string_view plain) const override { return security_.encrypt(id_, plain); }

private:
    const PdfSecurity& security_;
    PdfObjectId id_;
};

// A stream's data as stored: compressed when its dictionary asks for Flate, through the PNG predictor it names,
// then encrypted as the document is.
bool encodeStreamData(const PdfDocument& doc, const PdfWrittenObject& object, PdfValue& dict, DataBuffer& stored,
                      LogBase& log) {
    const PdfStreamFilter filter = pdfStreamFilter(dict);
    if (filter.namesFlate) {
        ByteView rows = object.data.view();
        // Declared outside the branch because rows may become a view of it and is still read by
        // the compression.
        DataBuffer predicted;
        // Rows that do not fill the data would lose its tail, so such data is written without the predictor.
        const bool predict = filter.kind == PdfStreamFilter::Kind::Flate && filter.predictor == 12 &&
                             filter.columns > 0 && object.data.size() % static_cast<size_t>(filter.columns) == 0;
        if (predict) {
            // Predictor 12 is PNG "Up", which works on whole rows: 20 bytes in 5 columns are 4
            // rows, while 21 bytes would not qualify.
            if (!pngUpPredictorEncode(rows, static_cast<size_t>(filter.columns), predicted, log)) return false;
            rows = predicted.view();
        } else {
            // The parameters must go when no predictor was applied, or a reader would undo one
            // that is not there.
            dict.remove("/DecodeParms");
        }
        if (!VantrelDeflate::deflateDb(DeflateFormat::Zlib, rows, stored, 6, log)) {
            return log.fail("Failed to compress a stream that is written.");
        }
    } else {
        // Data without Flate is stored as given, so it must already be in the form its dictionary
        // names, as a JPEG is.
        stored.append(object.data.view());
    }
    const PdfValue* type = dict.find("/Type");
    const bool clearMetadata = type && type->isName("/Metadata") && !doc.security().encryptMetadata();
    // Encryption comes last, over the compressed bytes, since a reader decrypts before it applies
    // the filters. Metadata stays readable where the document says so.
    if (doc.security().keyValid() && !clearMetadata) {
        const std::string sealed = doc.security().encrypt(object.id, stored.text());
        stored.assign(asBytes(sealed));
    }
    // Set only now, because compression and encryption both change the size.
    dict.set("/Length", PdfValue::number(static_cast<int64_t>(stored.size())));
    return true;
}

bool writeObject(const PdfDocument& doc, const PdfWrittenObject& object, DataBuffer& out, PdfMarks& marks,
                 LogBase& log) {
    out.append(std::to_string(object.id.num) + " " + std::to_string(object.id.gen) + " obj\n");
    const ObjectCipher cipher(doc.security(), object.id);
    // Without a valid key the null pointer makes the strings go out unencrypted.
    const PdfStringEncryptor* sealing = doc.security().keyValid() ? &cipher : nullptr;
    if (!object.isStream) {
        writePdfValue(object.value, out, &marks, sealing);
        out.append("\nendobj\n");
        return true;
    }
    // A copy, since the filter parameters and the length are changed for writing while the update
    // stays as it is. The data is encoded before the dictionary is written because /Length stands
    // ahead of it.
    PdfValue dict = object.value;
    DataBuffer stored;
    if (!encodeStreamData(doc, object, dict, stored, log)) return false;
    writePdfValue(dict, out, &marks, sealing);
    out.append("\nstream\n");
    out.append(stored.view());
    out.append("\nendstream\nendobj\n");
    return true;
}

void sortEntries(std::vector<XrefEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const XrefEntry& a, const XrefEntry& b) { return a.num < b.num; });
}

// Runs of consecutive numbers: (first, count) pairs.
std::vector<std::pair<uint32_t, uint32_t>> runsOf(const std::vector<XrefEntry>& sorted) {
    // Needs sorted entries: the numbers 3, 4, 5 and 9 give (3, 3) and (9, 1). A number continues
    // the last run only if it equals the run's first number plus its count.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const XrefEntry& entry : sorted) {
        if (!runs.empty() && runs.back().first + runs.back().second == entry.num) {
            ++runs.back().second;
        } else {
            runs.emplace_back(entry.num, 1);
        }
    }
    return runs;
}

// The least number of bytes that holds the value, and 1 for zero: 255 takes 1, 256 takes 2 and
// 70000 takes 3. The limit of 8 also stops the shift before it reaches 64 bits, which C++ leaves
// undefined.
size_t bytesFor(uint64_t value) {
    size_t width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    return width;
}

// Writes the highest byte first: 0x1234 in three bytes is 00 12 34. A width that is too small
// would drop the upper bytes, so callers measure the largest value first.
void appendBigEndian(DataBuffer& out, uint64_t value, size_t width) {
    for (size_t i = width; i > 0; --i) out.appendChar(static_cast<uint8_t>(value >> (8 * (i - 1))));
}

// The newest trailer without the keys that only described the sections read.
PdfValue trailerBase(const PdfDocument& doc) {
    // Keys such as /Root and /Encrypt carry over, so the new section still leads to the catalog
    // and the decryption settings.
    PdfValue trailer = doc.trailers().empty() ? PdfValue::dict() : doc.trailers().front();
    for (const std::string_view key :
         {"/Prev", "/XRefStm", "/Type", "/W", "/Index", "/Filter", "/DecodeParms", "/Length", "/Size"}) {
        trailer.remove(key);
    }
    return trailer;
}

// The second file identifier changes with each version of the document; the first stays.
void renewSecondId(PdfValue& trailer) {
    PdfValue* ids = trailer.find("/ID");
    if (!ids || !ids->isArray() || ids->items.size() != 2 || ids->items[1].kind != PdfKind::String) return;
    // The length is kept, or 16 bytes are used if the old identifier is empty. The first
    // identifier can enter into the key of an encrypted document, one more reason to leave it.
    const size_t size = ids->items[1].text.empty() ? 16 : ids->items[1].text.size();
    ids->items[1] = PdfValue::string(VantrelRand::randomBytes(size).text(), true);
}

bool writeXrefTable(const PdfDocument& doc, const std::vector<XrefEntry>& sorted, DataBuffer& out, LogBase& log) {
    out.append("xref\r");
    if (log.uncommonOptions().find("AddXRefFreeEntry") != std::string::npos) out.append("0 1\r0000000000 65535 f\r\n");
    // Runs on across the sections, since together they cover the sorted entries in order.
    size_t at = 0;
    for (const auto& [first, count] : runsOf(sorted)) {
        out.append(std::to_string(first) + " " + std::to_string(count) + "\r");
        for (uint32_t i = 0; i < count; ++i, ++at) {
            const XrefEntry& entry = sorted[at];
            char line[32];
            // A row must be exactly 20 bytes with its line end, as readers find entries by
            // multiplication: 10 digits, a space, 5 digits, a space, the letter and two bytes.
            std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", static_cast<unsigned long long>(entry.field),
                          entry.third, entry.type == EntryType::InUse ? 'n' : 'f');
            out.append(std::string_view(line));
        }
    }
    PdfValue trailer = trailerBase(doc);
    // One more than the highest number, so the new objects must have their numbers by now.
    trailer.set("/Size", PdfValue::number(static_cast<int64_t>(doc.highestObjectNumber()) + 1));
    renewSecondId(trailer);
    trailer.set("/Prev", PdfValue::number(static_cast<int64_t>(doc.newestXrefOffset())));
    out.append("trailer\r");
    // No encryptor is passed, as strings in the trailer are not encrypted.
    writePdfValue(trailer, out);
    out.append("\n");
    return true;
}

bool writeXrefStream(const PdfDocument& doc, PdfObjectId id, const std::vector<XrefEntry>& sorted, bool withPrev,
                     DataBuffer& out, LogBase& log) {
    // All rows share one width per column, so the largest values decide. With a highest offset of
    // 70000 and generations of 0, /W is 1, 3, 1 and a row takes 5 bytes.
    uint64_t widestField = 0;
    uint64_t widestThird = 0;
    for (const XrefEntry& entry : sorted) {
        widestField = std::max(widestField, entry.field);
        widestThird = std::max<uint64_t>(widestThird, entry.third);
    }
    const size_t fieldWidth = bytesFor(widestField);
    const size_t thirdWidth = bytesFor(widestThird);
    DataBuffer rows;
    rows.reserve(sorted.size() * (1 + fieldWidth + thirdWidth));
    for (const XrefEntry& entry : sorted) {
        rows.appendChar(static_cast<uint8_t>(entry.type));
        appendBigEndian(rows, entry.field, fieldWidth);
        appendBigEndian(rows, entry.third, thirdWidth);
    }
    PdfValue dict = trailerBase(doc);
    dict.set("/Type", PdfValue::name("/XRef"));
    dict.set("/Size", PdfValue::number(static_cast<int64_t>(doc.highestObjectNumber()) + 1));
    // Left out for a consolidated file, whose section is complete by itself; the old sections are
    // not in it.
    if (withPrev) dict.set("/Prev", PdfValue::number(static_cast<int64_t>(doc.newestXrefOffset())));
    PdfValue index = PdfValue::array();
    for (const auto& [first, count] : runsOf(sorted)) {
        index.items.push_back(PdfValue::number(first));
        index.items.push_back(PdfValue::number(count));
    }
    // Pairs of first number and count: objects 3 to 5 and 9 give 3, 3, 9, 1.
    dict.set("/Index", std::move(index));
    dict.set("/W", PdfValue::array({PdfValue::number(1), PdfValue::number(static_cast<int64_t>(fieldWidth)),
                                    PdfValue::number(static_cast<int64_t>(thirdWidth))}));
    dict.set("/Filter", PdfValue::name("/FlateDecode"));
    DataBuffer stored;
    if (!VantrelDeflate::deflateDb(DeflateFormat::Zlib, rows.view(), stored, 6, log)) {
        return log.fail("Failed to compress the cross-reference stream.");
    }
    dict.set("/Length", PdfValue::number(static_cast<int64_t>(stored.size())));
    // A cross-reference stream is never encrypted.
    out.append(std::to_string(id.num) + " " + std::to_string(id.gen) + " obj\n");
    writePdfValue(dict, out);
    out.append("\nstream\n");
    out.append(stored.view());
    out.append("\nendstream\nendobj\n");
    return true;
}

void writeStartXref(uint64_t offset, DataBuffer& out) {
    out.append("startxref\r\n" + std::to_string(offset) + "\r\n%%EOF\r\n");
}

/// The cross-reference stream, a new object of its own, then startxref.
bool finishWithXrefStream(PdfDocument& doc, std::vector<XrefEntry>& entries, bool withPrev, DataBuffer& out,
                          LogBase& log) {
    // Taken before /Size is calculated, so that the size covers this object too.
    const PdfObjectId id{doc.takeNewObjectNumber(), 0};
    // The stream lists itself, with the offset at which it is about to start. Nothing may be
    // appended to the output between here and the writing of the object.
    entries.push_back({id.num, EntryType::InUse, out.size(), 0});
    sortEntries(entries);
    const uint64_t xrefOffset = out.size();
    if (!writeXrefStream(doc, id, entries, withPrev, out, log)) {
        return log.fail("Failed to write consolidated xref stream object.");
    }
    writeStartXref(xrefOffset, out);
    return true;
}

}  // namespace

// The number is given out at once, so other objects can refer to this one while its value is still
// a placeholder for replace().
PdfObjectId PdfUpdate::add(PdfDocument& doc, PdfValue value) {
    const PdfObjectId id{doc.takeNewObjectNumber(), 0};
    objects_.push_back({id, std::move(value), false, {}});
    return id;
}

// Compression is only asked for here and happens on writing. The data must come in uncompressed
// whenever the dictionary names Flate.
PdfObjectId PdfUpdate::addStream(PdfDocument& doc, PdfValue dict, ByteView data, bool compress) {
    const PdfObjectId id{doc.takeNewObjectNumber(), 0};
    if (compress) dict.set("/Filter", PdfValue::name("/FlateDecode"));
    objects_.push_back({id, std::move(dict), true, DataBuffer(data)});
    return id;
}

// An object already queued is changed in place, so its number is written once, and a stream
// becomes a plain object. Otherwise the value is queued as the new version of a loaded object.
void PdfUpdate::replace(PdfObjectId id, PdfValue value) {
    if (PdfWrittenObject* existing = find(id)) {
        existing->value = std::move(value);
        existing->isStream = false;
        existing->data.clear();
        return;
    }
    objects_.push_back({id, std::move(value), false, {}});
}

void PdfUpdate::replaceStream(PdfObjectId id, PdfValue dict, DataBuffer data) {
    if (PdfWrittenObject* existing = find(id)) {
        existing->value = std::move(dict);
        existing->isStream = true;
        existing->data = std::move(data);
        return;
    }
    objects_.push_back({id, std::move(dict), true, std::move(data)});
}

PdfWrittenObject* PdfUpdate::find(PdfObjectId id) {
    for (PdfWrittenObject& object : objects_) {
        if (object.id == id) return &object;
    }
    return nullptr;
}

bool writePdfIncrementalUpdate(PdfDocument& doc, const PdfUpdate& update, bool documentSigned, DataBuffer& out,
                               PdfMarks& marks, LogBase& log) {
    LogContextExitor context(log, "writeOriginalWithUpdates");
    out.clear();
    const ByteView original = doc.bytes();
    if (original.size() < 10) return log.fail("Original PDF too small to be valid PDF.");
    out.reserve(original.size() + 64 * 1024);
    // The loaded bytes go first and unmoved, so the offsets in the older cross-reference sections
    // stay right.
    out.append(original);
    // Raises versions 1.0 to 1.5 to 1.6 by changing one digit, which moves no offset. A signed
    // document is left alone, because its signatures cover the header.
    if (!documentSigned && out.text().substr(0, 7) == "%PDF-1." && out[7] >= '0' && out[7] <= '5') out[7] = '6';
    // The first new object must start on a line of its own.
    if (out[out.size() - 1] != '\r' && out[out.size() - 1] != '\n') out.appendChar('\r');
    std::vector<XrefEntry> entries;
    for (const PdfWrittenObject& object : update.objects()) {
        entries.push_back({object.id.num, EntryType::InUse, out.size(), object.id.gen});
        if (!writeObject(doc, object, out, marks, log)) return false;
    }
    // The new section takes the form of the document's newest one.
    if (doc.xrefForm() == PdfDocument::XrefForm::Stream) return finishWithXrefStream(doc, entries, true, out, log);
    sortEntries(entries);
    const uint64_t xrefOffset = out.size();
    if (!writeXrefTable(doc, entries, out, log)) return log.fail("Failed to write consolidated standard xref.");
    writeStartXref(xrefOffset, out);
    return true;
}

bool writePdfConsolidated(PdfDocument& doc, const PdfUpdate& update, DataBuffer& out, PdfMarks& marks, LogBase& log) {
    LogContextExitor context(log, "writeWithConsolidatedXref");
    out.clear();
    out.reserve(doc.bytes().size() + 64 * 1024);
    int minor = doc.minorVersion();
    // The file ends with a cross-reference stream, which PDF knows only from 1.5 on. Version 2.0
    // stays as it is.
    if (doc.majorVersion() == 1 && minor < 6) minor = 6;
    out.append("%PDF-" + std::to_string(doc.majorVersion()) + "." + std::to_string(minor));
    // Four bytes above 127 in a comment tell transfer programs that the file is binary.
    out.append(std::string_view("\r%\xE2\xE3\xCF\xD3\r\n"));

    std::vector<XrefEntry> entries;
    // Numbers that the update has written; their older versions are passed over below.
    std::set<uint32_t> decided;
    for (const PdfWrittenObject& object : update.objects()) {
        entries.push_back({object.id.num, EntryType::InUse, out.size(), object.id.gen});
        decided.insert(object.id.num);
        if (!writeObject(doc, object, out, marks, log)) return false;
    }
    // The newest entry of each number decides; an object stream that is no longer in use takes its members along.
    const auto streamInUse = [&doc, &decided](uint64_t num) {
        // The range is tested before the cast, which could otherwise turn a huge number into that
        // of another object. An object stream replaced by the update no longer holds its old
        // members.
        if (num > UINT32_MAX || decided.contains(static_cast<uint32_t>(num))) return false;
        const auto found = doc.xref().find(static_cast<uint32_t>(num));
        return found != doc.xref().end() && found->second.front().type == 1;
    };
    for (const auto& [num, history] : doc.xref()) {
        if (decided.contains(num) || history.empty()) continue;
        const PdfXrefEntry& newest = history.front();
        if (newest.type == 0) {
            // Object 0 is the head of the free list and gets generation 65535; other free entries
            // keep their values.
            entries.push_back({num, EntryType::Free, num == 0 ? 0 : newest.field, num == 0 ? 65535 : newest.index});
            continue;
        }
        if (newest.type == 2) {
            // The object stream is copied whole under its old number, so the index of each member
            // still holds.
            if (streamInUse(newest.field)) entries.push_back({num, EntryType::Compressed, newest.field, newest.index});
            continue;
        }
        // Old cross-reference streams are left out, since one new stream replaces them. They are
        // recognised by their offset, or after fetching by the object itself.
        if (doc.isXrefStreamAt(newest.field)) continue;
        const PdfObjectPtr object = doc.fetch({num, static_cast<uint16_t>(newest.index)}, log);
        if (object && doc.isXrefStream(*object)) continue;
        // An object without a usable byte range stops the write, rather than leaving references to
        // it that lead nowhere.
        if (!object || object->inObjectStream || object->end <= object->start || object->end > doc.bytes().size()) {
            log.LogDataLong("objectId", num);
            return log.fail("An object in use cannot be read, so the document cannot be rewritten.");
        }
        entries.push_back({num, EntryType::InUse, out.size(), object->id.gen});
        // Copied as stored, encryption included. This works because number and generation, from
        // which the key of an object can be derived, do not change.
        out.append(
            doc.bytes().subspan(static_cast<size_t>(object->start), static_cast<size_t>(object->end - object->start)));
        out.appendChar('\r');
    }
    // The entries are still in the order of writing, with the update's objects first; the call
    // sorts them.
    return finishWithXrefStream(doc, entries, false, out, log);
}

}  // namespace vantrel
