// One part of the multipart body of a Rest request, with its sub-parts.
#pragma once

#include <memory>
#include <vector>

#include "core/data_buffer.h"
#include "core/ref_counted.h"
#include "mime/mime_header.h"

namespace vantrel {

class ClsStream;

struct RestRequestPart {
    enum class Source { bytes = 3, text = 4, stream = 5 };

    MimeHeader header;
    Source source = Source::bytes;
    std::string text;
    DataBuffer bytes;
    Ref<ClsStream> stream;
    /// May hold empty slots, which are skipped.
    std::vector<std::unique_ptr<RestRequestPart>> parts;

    RestRequestPart();
    ~RestRequestPart();

    bool isMultipart() const;
};

}  // namespace vantrel
