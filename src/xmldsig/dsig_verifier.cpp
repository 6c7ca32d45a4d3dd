/*
 * Checks the digests that XML signatures store for the data they sign. load() must come first: it
 * keeps the text and parses it into a tree whose signature elements are listed, and a selector
 * then picks the one that later calls act on. The tree serves to find elements, while
 * same-document digests are computed from the text itself. Each Reference goes through a retry
 * wrapper to a single attempt, which takes the transform path or the external-data path by its
 * URI; both end in one digest comparison. The failure reason, the canonicalization flags and the
 * located signature are members that carry over from one step to the next.
 */
#include "xmldsig/dsig_verifier.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/untrusted_name.h"
#include "xml/tree_walk.h"
#include "xml/xml_canon.h"
#include "xml/xml_parser.h"
#include "xml/xml_text.h"
#include "xmldsig/dsig_keyinfo.h"
#include "xmldsig/dsig_reference.h"

namespace vantrel {
namespace {

// The SignedInfo child is required, so an element that merely bears one of these names does not
// take up a selector index.
bool isSignatureElement(const TreeNode& node) {
    const std::string_view name = xmlLocalNameOf(node.getTag());
    return (name == "Signature" || name == "AuthSignature") && node.getChildWithTag("*:SignedInfo") != nullptr;
}

// A missing attribute and an empty one both come back as an empty string, so callers cannot tell
// them apart.
std::string attributeOf(const TreeNode& node, std::string_view name) {
    const std::string* const value = node.getAttributeValueByName(name);
    return value ? *value : std::string();
}

// Accepts the attribute with any prefix and in any case, such as Id, ID, xml:id or wsu:Id, but
// AssertionID only in exactly this spelling.
bool isIdAttributeName(std::string_view name) {
    return equalsIgnoreCase(xmlLocalNameOf(name), "id") || name == "AssertionID";
}

}  // namespace

bool DSigVerifier::load(std::string text, LogBase& log) {
    selector_ = 0;
    // The entries of signatures_ point into doc_, so both are emptied together; after a failed
    // parse the list stays empty and signature() yields null.
    doc_ = {};
    signatures_.clear();
    xml_ = std::move(text);
    // The cached location belongs to the previous text and would give wrong positions in the new
    // one.
    located_ = {};
    flags_.checkSpecialCases(xml_, log);
    doc_ = parseXmlSb(xml_, {.trim = false});
    if (!doc_) return log.fail("The document holds no XML.");
    // Breadth-first order fixes what a selector index means: a signature directly under the root
    // comes before one nested deeper, even if the nested one stands earlier in the text.
    walkBreadthFirst(*doc_, [&](TreeNode& node) {
        if (isSignatureElement(node)) signatures_.push_back(&node);
        return WalkStep::kContinue;
    });
    log.LogDataLong("numSignaturesFound", signatures_.size());
    return true;
}

// The first match in list order wins, and the selector keeps its old value when nothing matches.
// An empty id matches the first signature that has no Id.
bool DSigVerifier::selectBySignatureId(std::string_view id, LogBase& log) {
    log.LogData("signatureId", id);
    for (size_t index = 0; index < signatures_.size(); ++index) {
        if (attributeOf(*signatures_[index], "Id") == id) {
            selector_ = static_cast<int>(index);
            return true;
        }
    }
    return log.fail("Signature with Id not found.");
}

// Null when the selector is out of range, which includes selector 0 in a document without
// signatures; callers must test for it.
TreeNode* DSigVerifier::signature() const {
    return selector_ >= 0 && selector_ < numSignatures() ? signatures_[selector_] : nullptr;
}

std::string DSigVerifier::signatureId() const {
    const TreeNode* const selected = signature();
    return selected ? attributeOf(*selected, "Id") : std::string();
}

// Yields a node only if the selected signature has exactly one SignedInfo. References are read
// through here, so an ambiguous signature exposes none of them.
TreeNode* DSigVerifier::signedInfo(LogBase& log) const {
    const TreeNode* const selected = signature();
    if (!selected) return nullptr;
    const size_t count = selected->numChildrenHavingTag("*:SignedInfo");
    if (count == 0) {
        log.LogError("No SignedInfo child.");
        return nullptr;
    }
    if (count > 1) {
        // A second SignedInfo is how a forged one is slipped in beside the signed one.
        log.LogError("The Signature holds more than one SignedInfo.");
        return nullptr;
    }
    return selected->getChildWithTag("*:SignedInfo");
}

// Zero also stands for no selected signature and for a missing or repeated SignedInfo; the quiet
// log hides which it was.
int DSigVerifier::numReferences() const {
    LogNull quiet;
    const TreeNode* const info = signedInfo(quiet);
    return info ? static_cast<int>(info->numChildrenHavingTag("*:Reference")) : 0;
}

TreeNode* DSigVerifier::getReference(int index, LogBase& log) const {
    if (log.verbose()) {
        log.LogDataLong("m_selector", selector_);
        log.LogDataLong("index", index);
    }
    if (!signature()) {
        log.LogError("No object in dsig array at the current selector index.");
        log.LogDataLong("selectorIndex", selector_);
        return nullptr;
    }
    const TreeNode* const info = signedInfo(log);
    // The index is zero-based and counts only the Reference children of SignedInfo. Negative
    // values are stopped here, before the lookup.
    TreeNode* const reference = info && index >= 0 ? info->getNthChildWithTag(index, "*:Reference") : nullptr;
    // When info is null, signedInfo() has already logged the cause, so only a bad index is
    // reported here.
    if (info && !reference) {
        log.LogError("No Reference element at the requested index.");
        log.LogDataLong("index", index);
    }
    return reference;
}

TreeNode* DSigVerifier::getKeyInfo(LogBase& log) const {
    log.LogDataLong("numSignatures", numSignatures());
    log.LogDataLong("selector", selector_);
    const TreeNode* const selected = signature();
    if (!selected) return nullptr;
    TreeNode* const keyInfo = selected->getChildWithTag("*:KeyInfo");
    if (!keyInfo) log.LogError("No KeyInfo child.");
    return keyInfo;
}

// No value means that there is no such Reference; an empty string means that its URI is empty or
// absent, which verification takes as the whole document.
std::optional<std::string> DSigVerifier::referenceUri(int index) const {
    LogNull quiet;
    const TreeNode* const reference = getReference(index, quiet);
    if (!reference) return std::nullopt;
    return attributeOf(*reference, "URI");
}

// For example, "data.bin" is external, while "#abc" and "" refer to the document itself.
bool DSigVerifier::isReferenceExternal(int index) const {
    const std::optional<std::string> uri = referenceUri(index);
    return uri && !uri->empty() && !uri->starts_with('#');
}

// The key is filed under the current selector, so the signature must be selected before its key is
// set. The selector is checked against a fixed limit, not against the signatures that were found.
bool DSigVerifier::setPublicKey(const _vnPublicKey& key, LogBase& log) {
    if (selector_ < 0 || selector_ >= kMaxKeyedSignatures) {
        log.LogError("Selector index is not sane.");
        log.LogDataLong("m_selector", selector_);
        return false;
    }
    publicKeys_[selector_] = key;
    return true;
}

void DSigVerifier::setHmacKey(DataBuffer key) {
    // The old key is wiped before the assignment replaces it, and the buffer is marked secure once
    // it holds the new one.
    hmacKey_.secureClear();
    hmacKey_ = std::move(key);
    hmacKey_.setSecure();
}

// With keyInfoOnly set, a key given by the caller is passed over and only the signature's own
// KeyInfo is consulted. An empty given key counts as none.
std::vector<_vnPublicKey> DSigVerifier::candidateKeys(bool keyInfoOnly, LogBase& log) {
    if (!keyInfoOnly) {
        // A key that the caller chose is the only one to trust: the document's own keys would let anybody sign.
        const auto given = publicKeys_.find(selector_);
        if (given != publicKeys_.end() && !given->second.isEmpty()) return {given->second};
    }
    KeyInfoWalk walk;
    walk.finder = finder;
    walk.document = doc_ ? &*doc_ : nullptr;
    if (const TreeNode* signatureNode = signature()) {
        // The result is dropped on purpose: keys gathered before the walk failed are still offered
        // as candidates.
        if (const TreeNode* keyInfo = signatureNode->getChildWithTag("*:KeyInfo")) (void)walk.walk(*keyInfo, log);
    }
    if (log.verbose()) {
        log.LogDataBool("bKeyInfoOnly", keyInfoOnly);
        log.LogDataLong("numPublicKeys", walk.keys.size());
    }
    // A member of a local object is not moved implicitly on return, so without std::move the
    // vector would be copied.
    return std::move(walk.keys);
}

bool DSigVerifier::certificates(std::vector<std::string>& out, LogBase& log) {
    KeyInfoWalk walk;
    walk.want = KeyInfoWalk::Want::Certificates;
    walk.finder = finder;
    walk.document = doc_ ? &*doc_ : nullptr;
    const TreeNode* const selected = signature();
    const TreeNode* const keyInfo = selected ? selected->getChildWithTag("*:KeyInfo") : nullptr;
    // A signature without KeyInfo counts as complete with an empty list. If the walk fails, the
    // caller gets false, yet out still receives what was gathered.
    const bool complete = !keyInfo || walk.walk(*keyInfo, log);
    out = std::move(walk.certificates);
    return complete;
}

// Records are kept per signature and then per reference index, so the same index under another
// selector is a different record. Null means an index out of range or, without create, no record
// yet.
DSigRefExternalData* DSigVerifier::getExtRef(int index, bool create, LogBase& log) {
    log.LogDataLong("index", index);
    if (index < 0 || index > kMaxExternalReference) return nullptr;
    auto& records = extData_[selector_];
    const auto found = records.find(index);
    if (found != records.end()) return &found->second;
    return create ? &records[index] : nullptr;
}

std::vector<std::string> DSigVerifier::splitDirectories() const {
    std::vector<std::string> dirs;
    for (const std::string_view dir : split(externalRefDirs, ';', {.quotes = true, .escapes = true})) {
        // The pieces are views, so they are copied into strings that the caller can keep.
        dirs.emplace_back(dir);
    }
    return dirs;
}

// Compares base64 text, not bytes, and sets refFailReason either way. If the texts differ and the
// stored one is hex, it is re-encoded first: the bytes 01 02 03 give "AQID", so a stored "010203"
// also matches.
bool DSigVerifier::compareDigest(ByteView computed, std::string_view stored, LogBase& log) {
    const std::string calculated = toBase64(computed);
    log.LogData("calculatedDigest", calculated);
    log.LogData("storedRefDigest", stored);
    bool equal = calculated == stored;
    if (!equal && isHex(stored)) {
        log.LogError("Checking to see if the signed XML's digest is hex.  Will convert to base64 and re-compare.");
        const std::string storedBase64 = toBase64(fromHex(stored));
        log.LogData("storedRefDigest_base64", storedBase64);
        equal = calculated == storedBase64;
    }
    refFailReason = equal ? RefFail::None : RefFail::DigestsDiffer;
    return equal;
}

// Counts matching attributes over the whole tree, so one element that carries the value in two Id
// attributes counts twice. An Id that nothing carries passes here, as only duplicates are refused.
bool DSigVerifier::idIsUnique(std::string_view id, LogBase& log) const {
    if (id.empty() || !doc_) return true;
    size_t carriers = 0;
    walkBreadthFirst(*doc_, [&](TreeNode& node) {
        for (const XmlAttribute& attribute : node.attributes()) {
            if (isIdAttributeName(attribute.name) && attribute.value == id) ++carriers;
        }
        return WalkStep::kContinue;
    });
    if (carriers <= 1) return true;
    // A moved or copied element would let the signed one stand anywhere.
    log.LogError("More than one element carries the referenced Id.");
    log.LogData("id", id);
    return false;
}

bool DSigVerifier::verifyInternalReference(const DSigReference& reference, LogBase& log) {
    LogContextExitor context(log, "verifyInternalReference");
    const std::string id = reference.sameDocumentId();
    if (!idIsUnique(id, log)) return false;
    // The transform context holds only a view of this string, so it needs a named local that
    // outlives the transform call.
    const std::string selectedId = signatureId();
    DSigTransformContext transformContext{flags_, selectedId};
    // Lets the enveloped transform record where it found the signature, so that locateSignature()
    // can reuse the result.
    transformContext.located = &located_;
    std::string transformed;
    RefFail failure = RefFail::Other;
    if (!transformReference(transformContext, xml_, reference, transformed, failure, log)) {
        refFailReason = failure;
        return false;
    }
    return compareDigest(_vnHash::hashBytes(asBytes(transformed), reference.getHashAlg()), reference.digestValue, log);
}

bool DSigVerifier::verifyExternalReference(int index, const DSigReference& reference, bool& noData,
                                           const std::vector<std::string>& dirs, LogBase& log) {
    const std::string uri(trimmed(reference.uri));
    log.LogData("externalUri", uri);
    // Data registered for this reference takes precedence; the directories are searched only when
    // there is no record.
    DSigRefExternalData* record = getExtRef(index, false, log);
    // Declared outside the loop because record may point to it until the hashing below is done.
    DSigRefExternalData found;
    if (!record && !dirs.empty()) {
        log.LogData("externalRefFileName", uri);
        for (const std::string& dir : dirs) {
            log.LogData("externalRefDir", dir);
            // The document names the file, so it must stay inside the directory and be a plain file.
            const std::optional<std::string> path = joinUntrustedName(dir, uri, log);
            if (!path) continue;
            log.LogData("pathToCheck", *path);
            LogNull quiet;
            if (FileSys::getFileType(*path, quiet) != FileType::regular) continue;
            log.LogData("usingFile", *path);
            found.path = *path;
            // The first directory with a regular file of that name settles the choice. If its
            // digest differs, later directories are not tried.
            record = &found;
            break;
        }
    }
    if (!record) {
        log.LogError("No external data defined for this reference.");
        log.LogInfo(
            "Hint 1: Set the IgnoreExternalRefs property to verify without checking digests for external file references.");
        log.LogInfo(
            "Hint 2: Set the ExternalRefDirs property to specify a set of directories to look for the referenced file.");
        // This is the only place that sets noData, so ignoreExternalRefs can excuse absent data
        // but not a file that fails to open or a digest that differs.
        noData = true;
        refFailReason = RefFail::NoData;
        return false;
    }
    const HashId hash = reference.getHashAlg();
    DataBuffer digest;
    // Bytes in memory win over a path; a record without bytes is read from its file through the
    // data source.
    if (!record->data.empty()) {
        _vnHash::doHash(record->data, hash, digest);
    } else {
        _vnFileDataSource file;
        if (!file.openDataSourceFile(record->path, log)) return false;
        ProgressMonitor progress;
        if (!_vnHash::hashDataSource(file, hash, nullptr, digest, progress, log)) {
            log.LogError("Failed to hash the external file data.");
            refFailReason = RefFail::NoData;
            return false;
        }
    }
    return compareDigest(digest, reference.digestValue, log);
}

bool DSigVerifier::verifyReferenceDigestOnce(int index, bool& noData, const std::vector<std::string>& dirs,
                                             LogBase& log) {
    LogContextExitor context(log, "verifyReferenceDigest_inner");
    noData = false;
    // The default for exits that set no reason of their own, such as a duplicate Id or a file that
    // does not open. It also clears the result of an earlier attempt.
    refFailReason = RefFail::Other;
    log.LogData("selectedSignatureId", signatureId());
    log.LogDataLong("index", index);
    const TreeNode* const element = getReference(index, log);
    if (!element) {
        log.LogError("No Reference at index");
        refFailReason = RefFail::NoReference;
        return false;
    }
    DSigReference reference;
    reference.parseReference(*element, log);
    const std::string_view uri = trimmed(reference.uri);
    if (uri.starts_with('#')) {
        log.LogData("sameDocumentUri", uri.substr(1));
        return verifyInternalReference(reference, log);
    }
    if (uri.empty()) {
        if (!flags_.stpDocument) log.LogInfo("URI is the entire XML document.");
        return verifyInternalReference(reference, log);
    }
    return verifyExternalReference(index, reference, noData, dirs, log);
}

// noData is discarded here, so a reference with absent external data fails whatever
// ignoreExternalRefs says.
bool DSigVerifier::verifyReferenceDigest(int index, LogBase& log) {
    bool noData = false;
    return verifyWithRetry(index, noData, splitDirectories(), log);
}

// Makes at most two attempts, the second with the attribute sorting flag flipped. Canonical XML
// sorts attributes by namespace URI, then local name; with b:x in "urn:1" and a:y in "urn:2", b:x
// comes first, whereas sorting by qualified name puts a:y first.
bool DSigVerifier::verifyWithRetry(int index, bool& noData, const std::vector<std::string>& dirs, LogBase& log) {
    LogContextExitor context(log, "verifyReferenceDigest");
    if (verifyReferenceDigestOnce(index, noData, dirs, log)) return true;
    log.LogDataLong("invalidDigestReason", static_cast<int>(refFailReason));
    // The retry canonicalises the same way again unless some start tag would sort its attributes differently.
    if (refFailReason != RefFail::DigestsDiffer || !attributeOrderCanDiffer(xml_)) return false;
    if (flags_.dupSortBug) {
        log.LogInfo("Retry without duplication of common XML canonicalization attribute sorting bug...");
        // The flag is a member and is not restored after the retry, so the next reference starts
        // with the setting tried last.
        flags_.dupSortBug = false;
        return verifyReferenceDigestOnce(index, noData, dirs, log);
    }
    if (flags_.noSortBugRetry) return false;
    log.LogInfo("Retry with duplication of common XML canonicalization attribute sorting bug...");
    flags_.dupSortBug = true;
    if (!verifyReferenceDigestOnce(index, noData, dirs, log)) return false;
    log.LogInfo("This signature was produced by software having the attribute sorting bug.");
    return true;
}

bool DSigVerifier::checkReferences(LogBase& log) {
    log.LogData("externalRefDirs", externalRefDirs);
    const std::vector<std::string> dirs = splitDirectories();
    if (!externalRefDirs.empty()) log.LogDataLong("numExternalRefDirs", dirs.size());
    int failures = 0;
    // Does not stop at the first failure, so the log names each reference that failed and the
    // total.
    for (int index = 0, count = numReferences(); index < count; ++index) {
        bool noData = false;
        const bool verified = verifyWithRetry(index, noData, dirs, log);
        if (verified || (noData && ignoreExternalRefs)) continue;
        log.LogError("Failed to verify reference digest");
        log.LogDataLong("referenceIndex", index);
        ++failures;
    }
    if (failures == 0) return true;
    log.LogDataLong("refFailureCount", failures);
    return false;
}

// Finds the selected signature in the text, by its Id if it has one and otherwise by the
// DigestValue of its first Reference. An Id that cannot be located ends the search; the digest is
// not tried as a fallback.
std::optional<SignatureParts> DSigVerifier::locateSignature(XmlSigLocate& locator, LogBase& log) {
    const std::string id = signatureId();
    // The enveloped transform may have found it already; only the XAdES containers it does not record.
    const auto cached = [&](std::string_view key) -> std::optional<SignatureParts> {
        // The key must match as well, since the cached entry may belong to a signature that was
        // selected earlier.
        if (locator.trackXades || !located_.valid || located_.key != key) return std::nullopt;
        return located_.parts;
    };
    if (!id.empty()) {
        if (std::optional<SignatureParts> parts = cached(id)) return parts;
        if (locator.locateById(id, xml_, log)) return locator.found;
        log.LogError("Unable to find the Signature by Id.");
        log.LogData("signatureId", id);
        return std::nullopt;
    }
    const TreeNode* const first = getReference(0, log);
    if (!first) {
        log.LogError("No Reference at index 0");
        return std::nullopt;
    }
    DSigReference reference;
    reference.parseReference(*first, log);
    if (std::optional<SignatureParts> parts = cached(reference.digestValue)) return parts;
    if (locator.locateByDigest(reference.digestValue, xml_, log)) return locator.found;
    log.LogError("Unable to find the Signature.");
    return std::nullopt;
}

}  // namespace vantrel
