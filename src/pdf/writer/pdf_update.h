// The objects that one save adds or replaces, and the two ways of writing them: an incremental update appended to
// the loaded bytes, or a rewrite of the whole document with one cross-reference stream.
#pragma once

#include "pdf/objects/pdf_syntax.h"

namespace vantrel {

class PdfDocument;

/// An object as it is written. A stream holds its data decoded; a /Filter /FlateDecode in its dictionary compresses
/// it again when it is written.
struct PdfWrittenObject {
    PdfObjectId id;
    PdfValue value;
    bool isStream = false;
    DataBuffer data;
};

class PdfUpdate {
public:
    /// A new object with the document's next number.
    PdfObjectId add(PdfDocument& doc, PdfValue value);
    /// A new stream; `compress` sets /Filter /FlateDecode.
    PdfObjectId addStream(PdfDocument& doc, PdfValue dict, ByteView data, bool compress);
    /// The new form of an object of the document, or of one added before; the last form given is written.
    void replace(PdfObjectId id, PdfValue value);
    void replaceStream(PdfObjectId id, PdfValue dict, DataBuffer data);

    /// The written form of an object, for a later step that edits it again; null when it is not in the update.
    PdfWrittenObject* find(PdfObjectId id);
    const std::vector<PdfWrittenObject>& objects() const { return objects_; }
    bool empty() const { return objects_.empty(); }

private:
    std::vector<PdfWrittenObject> objects_;
};

/// Whether the document's newest section was a table or a stream decides the form of the update's section.
/// `marks` receives the offsets in `out` of the reserved values written. Without signatures in the document a header
/// of version 1.0 to 1.5 is raised to 1.6.
[[nodiscard]] bool writePdfIncrementalUpdate(PdfDocument& doc, const PdfUpdate& update, bool documentSigned,
                                             DataBuffer& out, PdfMarks& marks, LogBase& log);

/// Every live object once: the update's objects first, then the loaded ones copied as they stand, then one
/// cross-reference stream. An object that is in use but cannot be read fails the rewrite.
[[nodiscard]] bool writePdfConsolidated(PdfDocument& doc, const PdfUpdate& update, DataBuffer& out, PdfMarks& marks,
                                        LogBase& log);

}  // namespace vantrel
