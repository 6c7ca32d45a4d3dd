// The transforms of a same-document reference, applied to the document text: one pipeline for verifying and signing.
#pragma once

#include <string>
#include <string_view>

#include "xmldsig/dsig_reference.h"
#include "xmldsig/dsig_schema.h"
#include "xmldsig/sig_locate.h"

namespace vantrel {

class LogBase;
class TreeNode;

/// Why a reference did not verify; the numbers are those of RefFailReason.
enum class RefFail : int { None = 0, DigestsDiffer = 1, NoData = 2, NoReference = 3, Canonicalization = 5, Other = 99 };

/// Where a signature was found in the unchanged document, by the Id or DigestValue that found it.
struct DSigLocatedSignature {
    std::string key;
    SignatureParts parts;
    bool valid = false;
};

struct DSigTransformContext {
    DSigSchemaFlags& flags;
    /// The Id of the signature being verified, by which the enveloped transform finds it; empty to find it by digest.
    std::string_view signatureId;
    /// A signer digests before its signature exists, so the enveloped transform has nothing to cut.
    bool signing = false;
    /// Shared with the check of the signature value, which locates the same signature; may be null.
    DSigLocatedSignature* located = nullptr;
    /// The working text is still the whole document.
    bool textIsDocument = false;
};

/// The bytes that a same-document reference digests: the document text through the reference's transforms.
/// `failure` says why there are none.
[[nodiscard]] bool transformReference(DSigTransformContext& context, std::string_view document,
                                      const DSigReference& reference, std::string& out, RefFail& failure, LogBase& log);

/// Cuts the signature out of the text, with any whole signatures that follow it directly.
void transformEnvelopedSignature(DSigTransformContext& context, std::string& text, const DSigReference& reference,
                                 LogBase& log);
[[nodiscard]] bool transformXPath(const TreeNode& transform, std::string& text, std::string_view algorithm,
                                  std::string_view xpath, LogBase& log);
/// `transform` may be null.
[[nodiscard]] bool transformCanonicalize(DSigTransformContext& context, const TreeNode* transform, std::string& text,
                                         std::string_view algorithm, std::string_view uri, LogBase& log);

/// Whether any start tag has a prefixed attribute beside another, where the qualified-name order can differ.
bool attributeOrderCanDiffer(std::string_view text);

}  // namespace vantrel
