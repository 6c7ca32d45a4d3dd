// Objects on demand: indirect objects at their offsets, members of object streams, stream data and the page tree.
#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/byte_reader.h"
#include "core/log_base.h"
#include "pdf/objects/pdf_filters.h"
#include "pdf/objects/pdf_syntax.h"
#include "pdf/reader/pdf_document.h"

namespace vantrel {
namespace {

// Deflate cannot expand data by more than this ratio, so a stream that claims more is damaged or hostile.
constexpr size_t kMaxDeflateRatio = 1032;
constexpr size_t kMaxInflatedSize = 512 * 1024 * 1024;
constexpr size_t kMaxObjectStreamMembers = 65535;
constexpr int kMaxPageTreeDepth = 200;
/// A node listed by many parents is walked once for each, so a small file could make the walk endless.
constexpr size_t kMaxPageTreeVisits = 1'000'000;
constexpr size_t kMaxFetchChain = 32;

bool isSignatureDict(const PdfValue& value) {
    if (!value.isDict()) return false;
    const PdfValue* type = value.find("/Type");
    return value.has("/ByteRange") && (!type || type->isName("/Sig") || type->isName("/DocTimeStamp"));
}

}  // namespace

ByteView PdfDocument::rawStreamData(const PdfObject& object) const {
    if (!object.isStream || object.dataOffset + object.dataLength > bytes_.size()) return {};
    return bytes_.view().subspan(static_cast<size_t>(object.dataOffset), static_cast<size_t>(object.dataLength));
}

PdfObjectPtr PdfDocument::fetch(PdfObjectId id, LogBase& log) {
    if (const auto cached = cache_.find(id.num); cached != cache_.end() && cached->second->id.gen == id.gen) {
        return cached->second;
    }
    const auto entries = xref_.find(id.num);
    if (entries == xref_.end()) return nullptr;
    // Reading one object may read others (a /Length, an object stream); a chain of them is bounded like nesting.
    if (fetching_.size() >= kMaxFetchChain) {
        log.LogDataLong("objNum", id.num);
        log.LogError("Objects refer to one another too deeply while they are read.");
        return nullptr;
    }
    if (!fetching_.insert(id.num).second) {
        log.LogDataLong("objNum", id.num);
        log.LogError("An object refers back to itself while it is read.");
        return nullptr;
    }
    PdfObjectPtr found;
    for (const PdfXrefEntry& entry : entries->second) {
        if (entry.type == 1 && entry.index == id.gen) found = readObjectAt(id, entry.field, log);
        if (entry.type == 2 && id.gen == 0) found = readCompressedObject(id, entry, log);
        if (found) break;
    }
    fetching_.erase(id.num);
    if (!found) {
        LogContextExitor context(log, "fetchPdfObject");
        log.LogDataLong("objNum", id.num);
        log.LogDataLong("genNum", id.gen);
        log.LogError("Did not find object number in cross reference subsections.");
        return nullptr;
    }
    cache_[id.num] = found;
    return found;
}

PdfObjectPtr PdfDocument::fetchNumber(uint32_t num, LogBase& log) {
    const auto entries = xref_.find(num);
    if (entries == xref_.end()) return nullptr;
    for (const PdfXrefEntry& entry : entries->second) {
        if (entry.type == 1) return fetch({num, static_cast<uint16_t>(entry.index)}, log);
        if (entry.type == 2) return fetch({num, 0}, log);
        if (entry.type == 0) return nullptr;
    }
    return nullptr;
}

std::optional<PdfValue> PdfDocument::resolve(const PdfValue& value, LogBase& log) {
    const PdfValue* current = &value;
    PdfObjectPtr holder;
    for (int hops = 0; current->isRef(); ++hops) {
        if (hops > 32) return std::nullopt;
        holder = fetch({current->num, current->gen}, log);
        if (!holder) return std::nullopt;
        current = &holder->value;
    }
    return *current;
}

std::optional<PdfValue> PdfDocument::resolveDict(const PdfValue* value, LogBase& log) {
    if (!value) return std::nullopt;
    std::optional<PdfValue> resolved = resolve(*value, log);
    if (!resolved || !resolved->isDict()) return std::nullopt;
    return resolved;
}

std::optional<PdfValue> PdfDocument::catalog(LogBase& log) {
    return resolveDict(trailerValue("/Root"), log);
}

std::optional<uint64_t> PdfDocument::streamLength(const PdfValue& dict, LogBase& log) {
    const PdfValue* length = dict.find("/Length");
    if (!length) return pdfParseError(6092, "A stream has no /Length.", log);
    std::optional<PdfValue> resolved = resolve(*length, log);
    const std::optional<int64_t> value = resolved ? resolved->asInteger() : std::nullopt;
    if (!value || *value < 0) return pdfParseError(6092, "A stream's /Length is not a non-negative integer.", log);
    return static_cast<uint64_t>(*value);
}

PdfObjectPtr PdfDocument::readObjectAt(PdfObjectId id, uint64_t offset, LogBase& log) {
    if (offset >= bytes_.size()) {
        log.LogDataLong("objNum", id.num);
        logPdfParseError(8840, log);
        log.LogError("An object's offset lies beyond the end of the file.");
        return nullptr;
    }
    PdfLexer in{bytes_.view(), static_cast<size_t>(offset)};
    in.skipWhiteAndComments();
    auto object = std::make_shared<PdfObject>();
    object->start = in.pos;
    const std::optional<PdfObjectId> header = in.readObjectHeader();
    if (!header || header->num != id.num || header->gen != id.gen) {
        log.LogDataLong("objNum", id.num);
        logPdfParseError(8841, log);
        log.LogError("The cross-reference offset of an object does not point at it.");
        return nullptr;
    }
    object->id = id;
    std::optional<PdfValue> value = parsePdfValue(in, log);
    if (!value) {
        log.LogDataLong("objNum", id.num);
        logPdfParseError(9506, log);
        log.LogError("An indirect object does not parse.");
        return nullptr;
    }
    object->value = std::move(*value);
    in.skipWhiteAndComments();
    if (object->value.isDict() && in.skipKeyword("stream")) {
        // One end of line follows the keyword; the data may begin with any byte after it.
        if (in.peek() == '\r') ++in.pos;
        if (in.peek() == '\n') ++in.pos;
        const std::optional<uint64_t> length = streamLength(object->value, log);
        if (!length) return nullptr;
        object->isStream = true;
        object->dataOffset = in.pos;
        object->dataLength = *length;
        if (*length > bytes_.size() - in.pos) {
            log.LogDataLong("objNum", id.num);
            logPdfParseError(1564, log);
            log.LogError("Stream data would end beyond the end of the file.");
            return nullptr;
        }
        in.pos += static_cast<size_t>(*length);
        in.skipWhiteAndComments();
        if (!in.skipKeyword("endstream")) {
            log.LogDataLong("objNum", id.num);
            logPdfParseError(1010, log);
            log.LogError("A stream's data is not followed by endstream.");
            return nullptr;
        }
        in.skipWhiteAndComments();
    }
    if (!in.skipKeyword("endobj")) {
        log.LogDataLong("objNum", id.num);
        logPdfParseError(9514, log);
        log.LogError("An indirect object is not followed by endobj.");
        return nullptr;
    }
    object->end = in.pos;
    if (security_.keyValid() && id.num != encryptNum_ && !isXrefStream(*object)) {
        decryptStrings(object->value, id, isSignatureDict(object->value), log);
    }
    return object;
}

void PdfDocument::decryptStrings(PdfValue& value, PdfObjectId id, bool isSignature, LogBase& log) const {
    if (value.kind == PdfKind::String) {
        if (std::optional<std::string> plain = security_.decrypt(id, value.text, log)) value.text = std::move(*plain);
        return;
    }
    for (PdfValue& item : value.items) decryptStrings(item, id, false, log);
    for (PdfEntry& entry : value.entries) {
        // A signature's value is never encrypted: its bytes are what was signed over.
        if (isSignature && entry.key == "/Contents") continue;
        decryptStrings(entry.value, id, false, log);
    }
}

const PdfDocument::ObjectStream* PdfDocument::objectStream(uint32_t num, LogBase& log) {
    if (const auto found = objectStreams_.find(num); found != objectStreams_.end()) return found->second.get();
    const PdfObjectPtr object = fetch({num, 0}, log);
    if (!object || !object->isStream) return pdfParseError(8845, "An object stream is missing or not a stream.", log);
    const PdfValue* type = object->value.find("/Type");
    if (!type || !type->isName("/ObjStm")) return pdfParseError(6830, "An object stream's /Type is not /ObjStm.", log);
    auto stream = std::make_unique<ObjectStream>();
    // Members read from data that is still encoded would be garbage, so an unknown filter fails.
    if (!decodeStream(*object, stream->data, log, true))
        return pdfParseError(6831, "An object stream's data cannot be decoded.", log);
    const PdfValue* first = object->value.find("/First");
    const PdfValue* n = object->value.find("/N");
    const std::optional<int64_t> firstValue = first ? first->asInteger() : std::nullopt;
    const std::optional<int64_t> count = n ? n->asInteger() : std::nullopt;
    if (!firstValue || *firstValue < 0 || static_cast<uint64_t>(*firstValue) > stream->data.size() || !count ||
        *count < 1 || *count > static_cast<int64_t>(kMaxObjectStreamMembers)) {
        return pdfParseError(5820, "An object stream's /First or /N is out of range.", log);
    }
    stream->first = static_cast<uint64_t>(*firstValue);
    stream->count = static_cast<size_t>(*count);
    PdfLexer header{stream->data.view().first(static_cast<size_t>(stream->first))};
    for (int64_t i = 0; i < *count; ++i) {
        header.skipWhiteAndComments();
        const std::optional<uint64_t> member = header.readUnsigned();
        header.skipWhiteAndComments();
        const std::optional<uint64_t> offset = header.readUnsigned();
        if (!member || !offset || *member > UINT32_MAX) break;
        stream->members.emplace_back(static_cast<uint32_t>(*member), *offset);
    }
    return (objectStreams_[num] = std::move(stream)).get();
}

PdfObjectPtr PdfDocument::readCompressedObject(PdfObjectId id, const PdfXrefEntry& entry, LogBase& log) {
    if (entry.field > UINT32_MAX || entry.field == id.num)
        return pdfParseError(8846, "An object names itself as its object stream.", log);
    const ObjectStream* stream = objectStream(static_cast<uint32_t>(entry.field), log);
    if (!stream) return nullptr;
    if (entry.index >= stream->count) {
        log.LogDataLong("objIdx", entry.index);
        return pdfParseError(3783, "An object stream has fewer members than its entry names.", log);
    }
    if (entry.index >= stream->members.size() || stream->members[entry.index].first != id.num) {
        log.LogDataLong("objIdx", entry.index);
        log.LogDataLong("szObjectStream", stream->count);
        return pdfParseError(3773, "An object stream does not hold the object at the place its entry names.", log);
    }
    const uint64_t at = stream->first + stream->members[entry.index].second;
    if (at >= stream->data.size()) return log.fail("An object stream member lies beyond the stream's data.");
    PdfLexer in{stream->data.view(), static_cast<size_t>(at)};
    std::optional<PdfValue> value = parsePdfValue(in, log);
    if (!value) return pdfParseError(3746, "An object stream member does not parse.", log);
    auto object = std::make_shared<PdfObject>();
    object->id = id;
    object->value = std::move(*value);
    object->inObjectStream = true;
    // Its place in the stream's data means nothing in the file.
    object->value.begin = object->value.end = 0;
    return object;
}

bool PdfDocument::inflate(ByteView data, const PdfValue& dict, DataBuffer& out, LogBase& log) const {
    out.clear();
    const PdfStreamFilter filter = pdfStreamFilter(dict);
    // Only Flate is undone; the data of any other filter passes through as stored.
    if (!filter.namesFlate) {
        out.append(data);
        return true;
    }
    if (filter.columns <= 0 || filter.columns > kMaxPredictorColumns)
        return log.fail("A stream's /Columns is out of range.");
    if (filter.kind != PdfStreamFilter::Kind::Flate) {
        log.LogDataLong("predictor", filter.predictor);
        return log.fail("Unimplemented PNG predictor function.");
    }
    // The zlib header is skipped and the Adler-32 after the data is not required.
    const size_t limit = std::min(kMaxInflatedSize, data.size() * kMaxDeflateRatio + 1024);
    if (data.size() > 2 && !VantrelDeflate::inflateDbAtMost(DeflateFormat::Raw, data.subspan(2), out, limit, log)) {
        return pdfParseError(41908, "Failed to inflate.", log);
    }
    return filter.predictor == 1 || pngUpPredictorDecode(out, static_cast<size_t>(filter.columns), log);
}

bool PdfDocument::decodeStream(const PdfObject& object, DataBuffer& out, LogBase& log, bool failIfUnsupported) {
    if (!object.isStream) return log.fail("Not a stream.");
    if (failIfUnsupported && pdfStreamFilter(object.value).kind == PdfStreamFilter::Kind::Unsupported) {
        log.LogDataLong("objNum", object.id.num);
        if (const PdfValue* filter = object.value.find("/Filter")) log.LogData("filter", pdfValueText(*filter));
        return pdfParseError(41964, "The stream's filter is not one that can be decoded here.", log);
    }
    ByteView data = rawStreamData(object);
    std::string plain;
    const PdfValue* type = object.value.find("/Type");
    const bool clearMetadata = type && type->isName("/Metadata") && !security_.encryptMetadata();
    if (security_.keyValid() && !isXrefStream(object) && !clearMetadata) {
        std::optional<std::string> decrypted = security_.decrypt(object.id, asText(data), log);
        if (!decrypted) return log.fail("A stream cannot be decrypted.");
        plain = std::move(*decrypted);
        data = asBytes(plain);
    }
    return inflate(data, object.value, out, log);
}

bool PdfDocument::walkPages(size_t wanted, LogBase& log) {
    if (pagesComplete_ || (wanted > 0 && pages_.size() >= wanted)) return true;
    LogContextExitor context(log, "walkPageTree");
    const std::optional<PdfValue> root = catalog(log);
    if (!root) {
        log.LogInfo("No /Root");
        return true;
    }
    const PdfValue* pages = root->find("/Pages");
    if (!pages || !pages->isRef()) {
        log.LogInfo("No /Pages");
        return true;
    }
    PageTreeWalk walk{.wanted = wanted};
    if (!walkPageNode({pages->num, pages->gen}, 0, walk, log)) return false;
    if (wanted == 0 || walk.counted < wanted) pagesComplete_ = true;
    return true;
}

// A page or a subtree that /Kids lists twice counts twice, as the tree's /Count does.
bool PdfDocument::walkPageNode(PdfObjectId id, int depth, PageTreeWalk& walk, LogBase& log) {
    if (depth > kMaxPageTreeDepth) return log.fail("The page tree is nested too deeply.");
    if (++walk.nodesVisited > kMaxPageTreeVisits) return log.fail("The page tree lists more nodes than can be walked.");
    if (walk.open.contains(id.num)) {
        log.LogInfo("A page tree node is its own ancestor; the cycle is not followed.");
        return true;
    }
    const PdfObjectPtr node = fetch(id, log);
    if (!node) return true;
    if (!node->value.isDict()) return log.fail("Page tree node not a dictionary.");
    const PdfValue* type = node->value.find("/Type");
    if (!type) return log.fail("Page tree node missing /Type entry.");
    if (type->isName("/Page")) {
        if (pages_.size() <= walk.counted) pages_.push_back(id);
        ++walk.counted;
        return true;
    }
    if (!type->isName("/Pages")) {
        log.LogData("type", pdfValueText(*type));
        return log.fail("Page tree node not /Page or /Pages");
    }
    std::optional<PdfValue> kids = node->value.find("/Kids") ? resolve(*node->value.find("/Kids"), log) : std::nullopt;
    if (!kids || !kids->isArray()) return log.fail("No /Kids in /Pages dictionary.");
    walk.open.insert(id.num);
    for (const PdfValue& kid : kids->items) {
        if (walk.wanted > 0 && walk.counted >= walk.wanted) break;
        if (!kid.isRef()) continue;
        if (!walkPageNode({kid.num, kid.gen}, depth + 1, walk, log)) return false;
    }
    walk.open.erase(id.num);
    return true;
}

}  // namespace vantrel
