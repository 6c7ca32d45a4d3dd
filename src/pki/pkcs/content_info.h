// Reading and writing the content of a CMS message, which may be very large, with at most one copy.
#pragma once

#include <string_view>

#include "asn1/der_reader.h"

namespace vantrel {

/// Content as read: a view of the message, unless BER had cut it into pieces.
class CmsOctets {
public:
    CmsOctets() = default;
    /// Takes what is left in `in`: every OCTET STRING there, however deeply it lies.
    void readAll(DerReader& in);
    /// Takes the [0] IMPLICIT OCTET STRING of an EncryptedContentInfo; false when something else is next.
    [[nodiscard]] bool readImplicit(DerReader& in);

    ByteView bytes() const { return joined_.empty() ? view_ : joined_.view(); }

private:
    void appendPieces(DerReader& in);

    ByteView view_;
    DataBuffer joined_;
};

/// Builds a message from its content outward, so that the content is copied only once, by finish().
class EnclosedContent {
public:
    enum class Form {
        Encoded,  ///< elements already, which get no header
        OctetString,
        Implicit,  ///< a primitive [0]
        Chunks,    ///< a constructed OCTET STRING of 1000-byte pieces
    };

    /// No content: for a message that only its enclosures fill.
    EnclosedContent() = default;
    /// The content must stay alive until finish().
    EnclosedContent(ByteView content, Form form);

    /// Makes what there is so far the middle of a new element, between elements that are already encoded.
    void enclose(AsnTag tag, ByteView before = {}, ByteView after = {});
    /// The ContentInfo that holds what there is so far.
    DataBuffer finish(std::string_view contentType);

private:
    ByteView content_;
    bool chunked_ = false;
    size_t size_ = 0;  // of the head, the content as it will be written, and the tail
    DataBuffer head_;
    DataBuffer tail_;
};

/// Whether Global.UsePkcsConstructedEncoding asks every writer for chunks.
bool writesConstructedOctets();

/// A ContentInfo of the type data.
DataBuffer buildContentInfo(ByteView content);

}  // namespace vantrel
