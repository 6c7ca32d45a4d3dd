/*
 * Finds the signature fields of a PDF, verifies the signatures in them and renders PDF values as
 * JSON. findPdfSignatures comes first, as it fills the lists that the index arguments refer to.
 * verifySignatureAt then fetches a signature dictionary, renders it and checks its /ByteRange
 * against the place of /Contents in the file, before the signed bytes go to the CMS or raw RSA
 * check. A verified CMS signature leaves its certificates in the signer record of the same index.
 */
#include "pdf/signatures/pdf_signatures.h"

#include "asn1/der_reader.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/public_key.h"
#include "pdf/objects/pdf_syntax.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/x509/certificate.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

// Deeper JSON renderings stop here; shared and circular references cannot make them grow without end.
constexpr int kMaxJsonDepth = 50;
// A hex string of up to 128 bytes is written out, as at most 256 digits; a longer one appears as
// the word hex_data.
constexpr size_t kMaxJsonHexBytes = 128;
// Shared references are rendered at each place, so a small file could otherwise ask for an enormous text.
constexpr size_t kMaxJsonValues = 200000;

// Accepts digits with an optional minus sign: "42" and "-7" pass, while "", "-", "+3" and "1.5" do
// not.
bool isWholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void appendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    appendJsonEscaped(out, text);
    out.push_back('"');
}

// Renders one value and all that it contains. The count of values and the set of open references
// span the whole recursion, so each rendering needs its own instance.
class JsonRenderer {
public:
    JsonRenderer(PdfDocument& doc, bool followRefs, std::string& out, LogBase& log)
        : doc_(doc), followRefs_(followRefs), out_(out), log_(log) {}

    // Without bare, a scalar is wrapped in an object that names its type, so the number 5 becomes
    // {"numeric":5}. Arrays and dictionaries are not wrapped, and their members are rendered bare.
    void render(const PdfValue& value, std::string_view key, bool bare, int depth) {
        if (++rendered_ > kMaxJsonValues) {
            // The count goes on rising past the limit, so this test logs the error once. Each
            // further value becomes null, which keeps the output well formed.
            if (rendered_ == kMaxJsonValues + 1)
                log_.LogError("The JSON rendering of PDF values is cut short; it would be too large.");
            out_ += "null";
            return;
        }
        // Both containers and followed references add to the depth, so the limit bounds the
        // recursion through either.
        if (depth > kMaxJsonDepth) {
            logPdfParseError(17344, log_);
            log_.LogError("PDF values are nested too deeply for their JSON rendering.");
            out_ += "null";
            return;
        }
        switch (value.kind) {
            case PdfKind::Bool: wrapped(bare, "bool", value.flag ? "true" : "false"); return;
            case PdfKind::Null: wrapped(bare, "bool", "null"); return;
            case PdfKind::Number: {
                std::string number;
                // Only whole numbers go out as JSON numbers. PDF also allows forms such as ".5"
                // and "4.", which JSON does not, so the others are quoted and keep their original
                // text.
                if (isWholeNumber(value.text))
                    number = value.text;
                else
                    appendQuoted(number, value.text);
                wrapped(bare, "numeric", number);
                return;
            }
            case PdfKind::Name: wrapped(bare, "name", quoted(value.text)); return;
            case PdfKind::String: string(value, key, bare); return;
            case PdfKind::Ref: reference(value, key, bare, depth); return;
            case PdfKind::Array: array(value, depth); return;
            case PdfKind::Dict: dictionary(value, depth); return;
            case PdfKind::Reserved: out_ += "null"; return;
        }
    }

private:
    static std::string quoted(std::string_view text) {
        std::string out;
        appendQuoted(out, text);
        return out;
    }

    void wrapped(bool bare, std::string_view tag, std::string_view rendered) {
        if (bare) {
            out_ += rendered;
            return;
        }
        out_ += "{\"";
        out_ += tag;
        out_ += "\":";
        out_ += rendered;
        out_ += "}";
    }

    void string(const PdfValue& value, std::string_view key, bool bare) {
        // For a string, flag selects the hexadecimal form, which is shown between angle brackets
        // as PDF writes it.
        if (value.flag) {
            const std::string hex = value.text.size() <= kMaxJsonHexBytes ? toHex(asBytes(value.text)) : "hex_data";
            wrapped(bare, "hexString", quoted("<" + hex + ">"));
        } else if (key == "/Cert") {
            // A certificate is binary DER and would not survive conversion as text, so it is given
            // in base64.
            wrapped(bare, "string", quoted(toBase64(asBytes(value.text))));
        } else {
            wrapped(bare, "string", quoted(pdfTextStringToUtf8(value.text)));
        }
    }

    void reference(const PdfValue& value, std::string_view key, bool bare, int depth) {
        const std::string text = refText({value.num, value.gen});
        if (!followRefs_) {
            wrapped(bare, "ref", quoted(text));
            return;
        }
        // An object that is still being rendered further up is treated as missing. A reference
        // from a field to its parent and back thus ends here, with the same "nonexist" mark as a
        // dangling one.
        const PdfObjectPtr object = onPath_.contains(value.num) ? nullptr : doc_.fetch({value.num, value.gen}, log_);
        if (!object) {
            wrapped(bare, "ref", quoted(text + " nonexist"));
            return;
        }
        onPath_.insert(value.num);
        // The key and bare are passed on, so the target is rendered as if it stood in the place of
        // the reference; a /Cert behind a reference still comes out as base64.
        render(object->value, key, bare, depth + 1);
        // Removed again so that only circular references are cut; an object used in two places is
        // rendered at both.
        onPath_.erase(value.num);
    }

    void array(const PdfValue& value, int depth) {
        out_ += "[";
        for (size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) out_ += ",";
            render(value.items[i], {}, true, depth + 1);
        }
        out_ += "]";
    }

    void dictionary(const PdfValue& value, int depth) {
        out_ += "{";
        bool first = true;
        for (const PdfEntry& entry : value.entries) {
            if (!first) out_ += ",";
            first = false;
            appendQuoted(out_, entry.key);
            out_ += ":";
            render(entry.value, entry.key, true, depth + 1);
        }
        out_ += "}";
    }

    PdfDocument& doc_;
    bool followRefs_;
    std::string& out_;
    LogBase& log_;
    std::set<uint32_t> onPath_;
    size_t rendered_ = 0;
};

bool isSigField(const PdfValue& field) {
    const PdfValue* type = field.find("/FT");
    return type && type->isName("/Sig");
}

// Negative values are refused before the cast, which would turn -1 into 18446744073709551615.
std::optional<uint64_t> nonNegative(const PdfValue& value) {
    const std::optional<int64_t> number = value.asInteger();
    if (!number || *number < 0) return std::nullopt;
    return static_cast<uint64_t>(*number);
}

// /adbe.x509.rsa_sha1: a raw PKCS #1 v1.5 signature of the SHA-1 digest, in an OCTET STRING.
bool verifyRawRsaSha1(const PdfObject& signature, ByteView first, ByteView second, SystemCerts& sysCerts,
                      LogBase& log) {
    LogContextExitor context(log, "adbe.x509_rsa_sha1");
    // /Cert is either one string or an array of strings. The first certificate is the signer's;
    // the others go to sysCerts, and one that cannot be read fails the verification.
    const PdfValue* certValue = signature.value.find("/Cert");
    std::string der;
    if (certValue && certValue->kind == PdfKind::String) {
        der = certValue->text;
    } else if (certValue && certValue->isArray() && !certValue->items.empty() &&
               certValue->items[0].kind == PdfKind::String) {
        der = certValue->items[0].text;
        for (size_t i = 1; i < certValue->items.size(); ++i) {
            if (certValue->items[i].kind != PdfKind::String ||
                !sysCerts.addCertDer(asBytes(certValue->items[i].text), log)) {
                return log.fail("An extra certificate of /Cert cannot be read.");
            }
        }
    } else {
        return log.fail("Failed to get signature /Cert.");
    }
    const Ref<Certificate> cert = Certificate::certCreateFromDer(asBytes(der), log);
    if (!cert) return log.fail("Failed to decode /Cert data.");
    const _vnPublicKey* key = cert->getCertPublicKey(log);
    if (!key) return log.fail("Failed to parse Cert public key.");
    const PdfValue* contents = signature.value.find("/Contents");
    // Used without a null test: verifyPdfSignature, the caller, has already made sure that
    // /Contents is a string.
    DerReader in(asBytes(contents->text));
    const ByteView signatureBytes = in.octetString();
    if (!in.ok()) return log.fail("Failed to parse ASN.1 /Contents.");
    // The two ranges are hashed as one message, without first being copied together.
    const DigestValue digest = _vnHash::hashBufferSet({first, second}, HashId::Sha1);
    SignatureOptions how;
    how.hash = HashId::Sha1;
    const SignatureCheck check = key->verifyHash(signatureBytes, digest.view(), how, log);
    // Unusable means that the check could not be carried out, as opposed to a signature that does
    // not match. Both return false, but only the first is logged as a failure.
    if (check == SignatureCheck::Unusable) return log.fail("Failed to verify RSA signature.");
    log.LogDataBool("signatureValid", check == SignatureCheck::Valid);
    return check == SignatureCheck::Valid;
}

}  // namespace

bool findPdfSignatures(PdfDocument& doc, PdfSignatureFields& fields, LogBase& log) {
    // The search runs once per PdfSignatureFields; later calls keep the lists and the signer
    // records that were filled meanwhile.
    if (fields.discovered) return true;
    LogContextExitor context(log, "findPdfSignatures");
    fields.clear();
    // Set before the search, so that a search that fails is not repeated by later calls.
    fields.discovered = true;
    const std::optional<PdfValue> root = doc.catalog(log);
    if (!root) return log.fail("/Root not found.");
    const std::optional<PdfValue> form = doc.resolveDict(root->find("/AcroForm"), log);
    const std::optional<PdfValue> list =
        form && form->find("/Fields") ? doc.resolve(*form->find("/Fields"), log) : std::nullopt;
    // A document without a form or field list is a success with zero signatures, not an error.
    if (!list || !list->isArray()) {
        log.LogInfo("This PDF is not signed.");
        return true;
    }
    // A field listed twice, or a signature value that two fields share, is one signature: a hostile list could
    // otherwise make every verification of the file run once per entry.
    std::set<uint32_t> fieldsSeen;
    std::set<uint32_t> valuesSeen;
    for (const PdfValue& item : list->items) {
        // Direct entries and repeated references are passed over; insert reports false for an
        // object number seen before.
        if (!item.isRef() || !fieldsSeen.insert(item.num).second) continue;
        const PdfObjectPtr field = doc.fetch({item.num, item.gen}, log);
        if (!field) {
            log.LogInfo("Indirect object reference to non-existent PDF object.");
            continue;
        }
        // Only entries of /Fields itself with their own /FT are considered; the search does not go
        // down into /Kids.
        if (!field->value.isDict() || !isSigField(field->value)) continue;
        const PdfValue* value = field->value.find("/V");
        // A field counts as signed when /V refers to an object that exists. Otherwise it is listed
        // as unsigned, provided that /P refers to its page.
        if (value && value->isRef() && doc.fetch({value->num, value->gen}, log)) {
            if (!valuesSeen.insert(value->num).second) continue;
            fields.signedFields.push_back(field->id);
        } else if (const PdfValue* page = field->value.find("/P"); page && page->isRef()) {
            // These two lists run in parallel: the page at an index belongs to the field at the
            // same index.
            fields.unsignedFields.push_back(field->id);
            fields.unsignedPages.push_back({page->num, page->gen});
        }
    }
    // Gives each signed field a slot of the same index. The slots are null until verifySignatureAt
    // creates the records.
    fields.signers.resize(fields.signedFields.size());
    log.LogDataLong("numSignatures", fields.count());
    return true;
}

PdfObjectPtr signatureObject(PdfDocument& doc, const PdfSignatureFields& fields, int index, LogBase& log) {
    LogContextExitor context(log, "getSignatureObject");
    if (index < 0 || index >= fields.count()) {
        log.LogDataLong("index", index);
        log.LogDataLong("numSignatures", fields.count());
        log.LogError("index out of range.");
        return nullptr;
    }
    const PdfObjectPtr field = doc.fetch(fields.signedFields[index], log);
    const PdfValue* value = field ? field->value.find("/V") : nullptr;
    if (!value || !value->isRef()) return log.fail("The signature field has no /V.");
    return doc.fetch({value->num, value->gen}, log);
}

bool signedByteRanges(const PdfDocument& doc, const PdfObject& signature, ByteView& first, ByteView& second,
                      LogBase& log) {
    LogContextExitor context(log, "getByteRangeData");
    const PdfValue* range = signature.value.find("/ByteRange");
    const PdfValue* contents = signature.value.find("/Contents");
    if (!range || !range->isArray() || range->items.size() != 4) {
        return log.fail("Failed to get /ByteRange integer values.");
    }
    // The end offset is needed for the comparison with /ByteRange below; a value of 0 means that
    // the string has no known place in the file.
    if (!contents || contents->kind != PdfKind::String || contents->end == 0) {
        return log.fail("The signature's /Contents is not a string in the file.");
    }
    std::optional<uint64_t> numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = nonNegative(range->items[i]);
        if (!numbers[i]) return log.fail("A /ByteRange value is not a non-negative integer.");
    }
    for (int i = 0; i < 4; ++i) log.LogDataLong(i % 2 == 0 ? "offset" : "length", *numbers[i]);
    // The gap between the ranges must be exactly the /Contents string, or bytes outside the
    // signature could go unsigned unnoticed. For a string from offset 1000 to 9000, the array has
    // to begin with 0 1000 9000.
    if (*numbers[0] != 0 || *numbers[1] != contents->begin || *numbers[2] != contents->end) {
        return log.fail("The /ByteRange does not leave out exactly this signature's /Contents.");
    }
    const uint64_t size = doc.bytes().size();
    // Written as a subtraction because the sum of offset and length could wrap around. With a size
    // of 12000 and a length of 3000, the offset may be at most 9000. The range may also end
    // earlier, as it does when updates were appended after signing.
    if (*numbers[3] > size || *numbers[2] > size - *numbers[3]) return log.fail("/ByteRange exceeded PDF size.");
    // Both views point into the document's bytes and are valid only as long as those are.
    first = doc.bytes().first(static_cast<size_t>(*numbers[1]));
    second = doc.bytes().subspan(static_cast<size_t>(*numbers[2]), static_cast<size_t>(*numbers[3]));
    return true;
}

// The key is a slash and the SHA-1 of the /Contents bytes in hex, 41 characters in all. If
// /Contents is missing, the hash of no bytes is used instead of reporting an error.
std::string signatureVriKey(const PdfObject& signature) {
    const PdfValue* contents = signature.value.find("/Contents");
    const std::string_view bytes = contents ? std::string_view(contents->text) : std::string_view();
    return "/" + toHex(_vnHash::hashBytes(asBytes(bytes), HashId::Sha1).view());
}

// The record is filled only when a CMS signature verifies, so it stays untouched on failure.
bool verifyPdfSignature(PdfDocument& doc, const PdfObject& signature, SystemCerts& sysCerts,
                        _clsLastSignerCerts& record, LogBase& log) {
    LogContextExitor context(log, "verifyPdfSignature");
    if (!signature.value.isDict()) return log.fail("Not a signature dictionary.");
    const PdfValue* contents = signature.value.find("/Contents");
    if (!contents || contents->kind != PdfKind::String) return log.fail("Failed to get signature /Contents.");
    ByteView first;
    ByteView second;
    if (!signedByteRanges(doc, signature, first, second, log)) return log.fail("Failed to get /ByteRange data.");
    const PdfValue* subFilter = signature.value.find("/SubFilter");
    if (subFilter) log.LogData("/SubFilter", subFilter->nameText());
    // This form carries its certificates in /Cert and not in a CMS message, so it is handled
    // apart. The record receives nothing on this path, even when the signature is valid.
    if (subFilter && subFilter->isName("/adbe.x509.rsa_sha1")) {
        return verifyRawRsaSha1(signature, first, second, sysCerts, log);
    }
    Pkcs7 message;
    CmsLoading how;
    how.bareContentType = CmsType::SignedData;
    how.sysCerts = &sysCerts;
    if (!message.loadPkcs7Der(asBytes(contents->text), how, log)) {
        return log.fail("Failed to create PKCS7 from /Contents DER.");
    }
    // The signed bytes are the two ranges joined; the signature in between is what they leave out.
    DataBuffer signedBytes;
    // The detached check takes one contiguous view, so the ranges are copied into a buffer; this
    // costs memory of nearly the size of the file.
    signedBytes.reserve(first.size() + second.size());
    signedBytes.append(first);
    signedBytes.append(second);
    const _clsCades defaults;
    const bool verified = message.verifyDetachedSignature(signedBytes.view(), defaults, sysCerts, log);
    if (verified) record.setLastSigningCertInfo(message, log);
    return verified;
}

bool verifySignatureAt(PdfDocument& doc, PdfSignatureFields& fields, int index, SystemCerts& sysCerts,
                       std::string& dictJson, LogBase& log) {
    LogContextExitor context(log, "verifySignature");
    dictJson.clear();
    log.LogDataLong("sigIndex", index);
    if (index < 0 || index >= fields.count()) {
        log.LogDataLong("numSignatures", fields.count());
        return log.fail("sigIndex out of range.");
    }
    const PdfObjectPtr signature = signatureObject(doc, fields, index, log);
    if (!signature) return log.fail("No pSigObj!");
    // Rendered before the check, so the caller gets the dictionary of an invalid signature too.
    // References are shown as text and not followed.
    appendPdfJson(doc, signature->value, {}, false, false, dictJson, log);
    // A record from an earlier call is used again, so verifying the same index twice does not
    // replace the object.
    if (!fields.signers[index]) fields.signers[index] = std::make_unique<_clsLastSignerCerts>();
    const bool valid = verifyPdfSignature(doc, *signature, sysCerts, *fields.signers[index], log);
    log.LogDataBool("signatureValid", valid);
    return valid;
}

std::vector<std::string> unsignedFieldNames(PdfDocument& doc, const PdfSignatureFields& fields, LogBase& log) {
    LogContextExitor context(log, "getUnsignedSigFields");
    log.LogDataLong("numUnsignedSignatureFields", fields.unsignedFields.size());
    std::vector<std::string> names;
    for (const PdfObjectId id : fields.unsignedFields) {
        const PdfObjectPtr field = doc.fetch(id, log);
        const PdfValue* name = field ? field->value.find("/T") : nullptr;
        // Fields without a string /T are left out, so the position of a name need not match the
        // index in unsignedFields.
        if (name && name->kind == PdfKind::String) names.push_back(pdfTextStringToUtf8(name->text));
    }
    return names;
}

void appendPdfJson(PdfDocument& doc, const PdfValue& value, std::string_view key, bool bare, bool followRefs,
                   std::string& out, LogBase& log) {
    // A new renderer for each call means that the limit on values counts per call, not over all
    // that is appended to out.
    JsonRenderer(doc, followRefs, out, log).render(value, key, bare, 0);
}

}  // namespace vantrel
