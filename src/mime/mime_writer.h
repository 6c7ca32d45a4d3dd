// A tree of parts to MIME text. The functions that take `out` append to it.
#pragma once

#include "mime/mime_message.h"

namespace vantrel {

inline constexpr std::string_view kMultipartPreamble = "This is a multi-part message in MIME format.";

/// The header, an empty line and the body, as bytes.
std::string getMimeText(const MimeMessage2& part, LogBase& log);
/// In the part's charset, without a final line break.
void getMimeHeaderText(const MimeMessage2& part, std::string& out, LogBase& log);
/// The sub-parts with their delimiters, or else the part's own body.
void serializeBody(const MimeMessage2& part, std::string& out, LogBase& log);
void getMimeBodyWithPreamble(const MimeMessage2& part, std::string& out, LogBase& log);
/// The part's own body in its charset and transfer encoding.
void getMimeBodyEncoded2(const MimeMessage2& part, std::string& out);
/// Leaves the bytes as they are for any encoding but base64 and quoted-printable.
void appendTransferEncoded(ByteView bytes, std::string_view encoding, std::string& out);

/// Makes valid UTF-8 of what was written for the part, going by the charset of its 8-bit text.
std::string mimeBytesToText(std::string bytes, const MimeMessage2& part, LogBase& log);

/// Gives the parts that would be written with 8-bit bytes quoted-printable or base64 instead.
void chooseTransferEncodings(MimeMessage2& part, LogBase& log);

/// Switches binary bodies to base64 until the end of the scope, so that the tree can be written as text.
class BinaryAsBase64 {
public:
    BinaryAsBase64(MimeMessage2& root, LogBase& log);
    BinaryAsBase64(const BinaryAsBase64&) = delete;
    ~BinaryAsBase64();

private:
    struct Switched {
        MimeMessage2* part;
        std::string formerEncoding;
    };

    void markBinaryAsBase64(MimeMessage2& part);

    std::vector<Switched> switched_;
    LogBase& log_;
};

/// The content types of the tree, one to a line and indented by depth, as plain text or as XML elements.
std::string getStructure(const MimeMessage2& part, bool asXml);

}  // namespace vantrel
