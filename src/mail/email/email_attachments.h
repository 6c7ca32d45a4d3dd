// Parts that carry attachments and related items (the images and other resources that an HTML body refers to): making
// them, placing them in the tree, and the names under which they are saved.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

/// The extension that the extension table gives for a media type; empty when it has none.
std::string_view extensionForContentType(std::string_view type);
/// By the file name's extension, else application/octet-stream.
std::string contentTypeForAttachment(std::string_view filename);

// New parts. An empty content type is chosen from the file name.
Email2Ptr createEmailAttachmentFromFile(const EmailCommonPtr& common, std::string_view path,
                                        std::string_view contentType, LogBase& log);
/// An empty file name becomes "attach.dat".
Email2Ptr createAttachmentFromData(const EmailCommonPtr& common, std::string_view filename,
                                   std::string_view contentType, DataBuffer bytes, LogBase& log);
/// Addressed by a new Content-ID.
Email2Ptr createRelatedFromFile(const EmailCommonPtr& common, std::string_view path, std::string_view contentType,
                                LogBase& log);
/// Addressed by the name that the HTML uses, as Content-Location.
Email2Ptr createRelatedFromFile2(const EmailCommonPtr& common, std::string_view path, std::string_view nameInHtml,
                                 LogBase& log);
Email2Ptr createRelatedFromData(const EmailCommonPtr& common, std::string_view filename, std::string_view contentType,
                                DataBuffer bytes, LogBase& log);
Email2Ptr createRelatedFromData2(const EmailCommonPtr& common, std::string_view filename, DataBuffer bytes,
                                 LogBase& log);

// Placing them. The root becomes multipart/mixed for an attachment.
/// Gives the content type of the new attachment, empty on failure.
std::string addFileAttachmentX(Email2& root, std::string_view path, std::string_view contentType, LogBase& log);
bool addDataAttachment(Email2& root, std::string_view filename, std::string_view contentType, int codePage,
                       DataBuffer bytes, std::string* outContentType, LogBase& log);
bool attachMimePart(Email2& root, Email2Ptr part, LogBase& log);
void addRelatedPart(Email2& root, Email2Ptr part, LogBase& log);

// Related items: the parts of the related enclosure but the HTML body.
size_t numRelatedItems(Email2& root);
Email2* getRelatedItem(Email2& root, size_t index);
void dropRelatedItem(Email2& root, size_t index);
void dropRelatedItems(Email2& root);
/// Moves attachments that the HTML refers to by Content-ID into the related enclosure.
void fixRelated(Email2& root, LogBase& log);

/// The name under which a part is saved: the file name, the name attribute, the location, or "attachedFile.ext".
std::string attachmentFilename(const Email2& node, LogBase& log);
/// Cuts the file names of the subtree to their last component.
void stripAttachmentPaths(Email2& node, LogBase& log);

}  // namespace vantrel
