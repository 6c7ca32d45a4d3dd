/*
 * Reads content octets that may come whole or in pieces, and writes messages around content
 * without copying it at each level. The reader keeps a view while one OCTET STRING holds
 * everything, and joins the pieces otherwise. The writer collects the bytes before and after the
 * content separately and tracks the total size, so the content is copied once, when the message is
 * finished.
 */
#include "pki/pkcs/content_info.h"

#include <algorithm>

#include "asn1/der_writer.h"
#include "core/process_settings.h"
#include "pki/pkcs/cms_oids.h"

namespace vantrel {
namespace {

constexpr size_t kChunkSize = 1000;

size_t octetStringSize(size_t contentSize) {
    DataBuffer header;
    appendAsnHeader(header, asn::kOctetString, contentSize);
    return header.size() + contentSize;
}

// Must agree with appendChunks() to the byte, as the enclosing headers are written from this
// number. For 2500 bytes: two pieces of 4 + 1000 and one of 4 + 500, together 2512. Empty content
// gives 0 and no pieces.
size_t chunkedSize(size_t contentSize) {
    const size_t rest = contentSize % kChunkSize;
    return contentSize / kChunkSize * octetStringSize(kChunkSize) + (rest > 0 ? octetStringSize(rest) : 0);
}

void appendChunks(ByteView content, DataBuffer& out) {
    for (size_t start = 0; start < content.size(); start += kChunkSize) {
        const ByteView chunk = content.subspan(start, std::min(kChunkSize, content.size() - start));
        appendAsnHeader(out, asn::kOctetString, chunk.size());
        out.append(chunk);
    }
}

}  // namespace

void CmsOctets::readAll(DerReader& in) {
    *this = {};
    // In the usual case this one element is everything, and its content stays a view into the
    // input, which must outlive it.
    if (const auto whole = in.optionalElement(asn::kOctetString)) view_ = whole->content;
    if (!in.hasMore()) return;
    // Enough for any outcome, because the remaining bytes include the headers that joining drops.
    joined_.reserve(view_.size() + in.remaining().size());
    joined_.append(view_);
    appendPieces(in);
}

bool CmsOctets::readImplicit(DerReader& in) {
    *this = {};
    if (auto pieces = in.optional(asn::context(0))) {
        readAll(*pieces);
    } else if (in.nextIs(asn::contextPrimitive(0)) || in.nextIs(asn::kOctetString)) {
        view_ = in.element().content;
    } else {
        return false;
    }
    return in.ok();
}

void CmsOctets::appendPieces(DerReader& in) {
    while (in.hasMore()) {
        // Descends into any constructed element, whatever its tag; of the primitive ones, those
        // that are not OCTET STRINGs are read and dropped.
        if (const auto tag = in.peekTag(); tag && tag->constructed) {
            DerReader inside = in.enter(*tag);
            appendPieces(inside);
        } else if (const DerElement piece = in.element(); piece.tag == asn::kOctetString) {
            joined_.append(piece.content);
        }
    }
}

EnclosedContent::EnclosedContent(ByteView content, Form form)
    : content_(content),
      chunked_(form == Form::Chunks),
      size_(chunked_ ? chunkedSize(content.size()) : content.size()) {
    switch (form) {
        case Form::Encoded: break;
        case Form::OctetString: enclose(asn::kOctetString); break;
        case Form::Implicit: enclose(asn::contextPrimitive(0)); break;
        case Form::Chunks: enclose(asn::kConstructedOctetString); break;
    }
}

// The new header goes in front of all earlier ones, so calls run from the innermost element
// outward. Five bytes as an OCTET STRING make 2 + 5 = 7; a [0] around that has length 7 and makes
// 9. `size_` is updated last because the header needs the size from before.
void EnclosedContent::enclose(AsnTag tag, ByteView before, ByteView after) {
    DataBuffer opening;
    appendAsnHeader(opening, tag, before.size() + size_ + after.size());
    opening.append(before);
    head_.prepend(opening);
    tail_.append(after);
    size_ += opening.size() + after.size();
}

// Adds its two enclosures to the object's own state, so it is meant to be called once.
DataBuffer EnclosedContent::finish(std::string_view contentType) {
    DerWriter type;
    type.oid(contentType);
    enclose(asn::context(0));
    enclose(asn::kSequence, type.bytes());

    DataBuffer message;
    message.reserve(size_);
    message.append(head_);
    if (chunked_) {
        appendChunks(content_, message);
    } else {
        message.append(content_);
    }
    message.append(tail_);
    return message;
}

bool writesConstructedOctets() {
    return processSettings.usePkcsConstructedEncoding;
}

DataBuffer buildContentInfo(ByteView content) {
    using enum EnclosedContent::Form;
    return EnclosedContent(content, writesConstructedOctets() ? Chunks : OctetString).finish(cms::kData);
}

}  // namespace vantrel
