#include "pdf/signatures/pdf_signing.h"

#include <algorithm>

#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/version.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/public_key.h"
#include "crypto/uuid.h"
#include "pdf/objects/pdf_syntax.h"
#include "pdf/signatures/pdf_appearance.h"
#include "pdf/signatures/pdf_dss.h"
#include "pdf/signatures/pdf_visual.h"
#include "pdf/writer/pdf_update.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/store/card_providers.h"
#include "pki/x509/certificate.h"
#include "text/charset/text_conversion.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t kFixedSignatureSize = 14400;
constexpr size_t kTimestampAllowance = 4200;
constexpr size_t kTrialAllowance = 72;
constexpr size_t kByteRangeWidth = 63;
constexpr uint32_t kByteRangeMark = 0;
constexpr uint32_t kContentsMark = 1;

// A key that stays on a card or token: a key of a card provider, or one that no key store holds.
bool keyOnDevice(const Certificate& signer) {
    const std::optional<KeyContainerInfo> container = signer.keyContainer();
    if (container) return isSmartCardProviderName(container->storageProvider);
    const auto key = signer.privateKey();
    return key && !key->isPrivateKey() && key->externalKey();
}

PdfValue textString(std::string_view utf8) {
    return PdfValue::string(pdfTextStringBytes(utf8));
}

// The options as the CMS signer reads them, with the two attributes that a PDF signature always has.
JsonObject signingAttributes(const JsonObject& options) {
    std::optional<JsonObject> copy = options.clone();
    JsonObject attributes = copy ? std::move(*copy) : JsonObject();
    if (!attributes.findAtPath("contentType")) attributes.updateInt("contentType", 1);
    if (!attributes.findAtPath("messageDigest")) attributes.updateInt("messageDigest", 1);
    return attributes;
}

std::string buildProperties(const VantrelSysTime& time) {
    std::string compact(kVersion);
    std::erase(compact, '.');
    const std::string date = monthDayYearTime(time);
    return "<</App<</Name/Vantrel#20PDF#20Lib/OS[/Linux]/R " + compact + "/REx(" + std::string(kVersion) +
           ")/TrustedMode true>>/Filter<</Date(" + date + ")/Name/Adobe.PPKLite/R 131104/V 2>>/PubSec<</Date(" + date +
           ")/NonEFontNoWarn true/R 131105>>>>";
}

// The forms an XMP date may take, tried so that the new value has the old one's length.
std::optional<std::string> sameLengthTimestamp(const VantrelSysTime& local, std::string_view old) {
    const bool utc = old.find('Z') != std::string_view::npos;
    const VantrelSysTime time = utc ? local.inGmt() : local;
    std::string value = sysTimeToIso8601(time, !utc, false, true);
    if (value.size() == old.size() + 3)
        value = sysTimeToIso8601(time, !utc, false, false);
    else if (value.size() + 4 == old.size())
        value = sysTimeToIso8601(time, !utc, true, true);
    if (value.size() != old.size()) return std::nullopt;
    return value;
}

// The text between the first ">" after the opening tag and the closing tag.
std::optional<std::pair<size_t, size_t>> xmpValue(std::string_view xmp, std::string_view open, std::string_view close) {
    const size_t tag = xmp.find(open);
    if (tag == std::string_view::npos) return std::nullopt;
    const size_t start = xmp.find('>', tag + open.size());
    if (start == std::string_view::npos) return std::nullopt;
    const size_t end = xmp.find(close, start + 1);
    if (end == std::string_view::npos || end == start + 1) return std::nullopt;
    return std::make_pair(start + 1, end - start - 1);
}

// Overwrites the two dates and the instance identifier in place, each by a value of the same length.
bool refreshMetadata(DataBuffer& data, LogBase& log) {
    LogContextExitor context(log, "refreshMetadata");
    const VantrelSysTime now = VantrelSysTime::getCurrentLocal();
    for (const auto& [open, close] :
         {std::pair<std::string_view, std::string_view>{"<xmp:ModifyDate", "</xmp:ModifyDate>"},
          {"<xmp:MetadataDate", "</xmp:MetadataDate>"}}) {
        const auto place = xmpValue(data.text(), open, close);
        if (!place) continue;
        const std::optional<std::string> value =
            sameLengthTimestamp(now, data.text().substr(place->first, place->second));
        if (!value) return true;
        std::copy(value->begin(), value->end(), data.begin() + place->first);
    }
    const auto place = xmpValue(data.text(), "<xmpMM:InstanceID", "</xmpMM:InstanceID>");
    if (!place) return true;
    const std::string old(data.text().substr(place->first, place->second));
    std::string uuid = "uuid:" + generateRandomUuid();
    size_t at = place->first;
    if (old.size() == 37) {
        std::erase(uuid, '-');
    } else if (old.size() == 45 && old.starts_with("urn:")) {
        at += 4;
    } else if (old.size() != 41) {
        log.LogDataLong("lenExisting", old.size());
        log.LogData("sbExisting", old);
        log.LogData("sbUuid", uuid);
        return pdfParseError(17004, "The XMP instance id has a length that no new id can take in place.", log);
    }
    std::copy(uuid.begin(), uuid.end(), data.begin() + at);
    return true;
}

constexpr uint32_t kMaxObjectNumber = 0x7FFFFFFF - 0x100000;

class Signer {
public:
    Signer(PdfDocument& doc, PdfSignatureFields& fields, const JsonObject& options, const PdfPage& page,
           PdfSigningContext& how, LogBase& log)
        : doc_(doc), fields_(fields), options_(options), page_(page), how_(how), log_(log) {}

    bool run(DataBuffer& out) {
        out.clear();
        if (doc_.security().encrypted() && !doc_.security().keyValid()) {
            return log_.fail(
                "The document is encrypted with a password other than the empty one; it cannot be signed.");
        }
        // Readers hold object numbers in signed 32 bits; the numbers of the new objects must stay within that.
        if (doc_.highestObjectNumber() > kMaxObjectNumber) {
            log_.LogDataLong("highestObjectNumber", doc_.highestObjectNumber());
            return log_.fail("The document's object numbers leave no room for new objects; it cannot be signed.");
        }
        attributes_ = signingAttributes(options_);
        timestamped_ = options_.boolOfPath("timestampToken.enabled");
        const PdfValue* root = doc_.trailerValue("/Root");
        std::optional<PdfValue> catalog = doc_.catalog(log_);
        if (!root || !root->isRef() || !catalog) {
            log_.LogInfo("No /Root");
            return false;
        }
        catalogId_ = {root->num, root->gen};
        catalog_ = std::move(*catalog);
        if (!options_.boolOfPath("noUpdateMetaData") && !updateMetadata()) return false;
        const bool ltv = options_.boolOfPath("ltvOcsp");
        log_.LogDataBool("ltvOcsp", ltv);
        DssUpdate dss{how_.sysCerts, how_.progress, how_.http, ltv, how_.ocspReplies};
        if (!updateDss(doc_, fields_, dss, catalog_, update_, log_)) return log_.fail("Failed to add or update /DSS");
        int minor = doc_.minorVersion();
        if (doc_.majorVersion() == 1 && minor < 6) minor = 6;
        catalog_.set("/Version",
                     PdfValue::name("/" + std::to_string(doc_.majorVersion()) + "." + std::to_string(minor)));
        if (how_.signers.empty()) return log_.fail("No signing certificates for PDF signature.");
        signer_ = how_.signers.front();
        if (!reserveSignatureSize()) return false;
        const PdfObjectId signature = buildSignatureDictionary();
        PdfVisualSignature visual{doc_,      fields_,  options_,     page_,     catalog_, catalogId_,
                                  signature, *signer_, signingTime_, how_.jpeg, update_};
        if (!addVisualSignature(visual, log_)) {
            return pdfParseError(14644, "The signature field and its appearance could not be added.", log_);
        }
        update_.replace(catalogId_, catalog_);
        if (log_.uncommonOptions().find("NoUpdatePdfInfo") == std::string::npos && !updateInfo()) return false;
        PdfMarks marks;
        if (fields_.count() > 0) {
            if (!writePdfIncrementalUpdate(doc_, update_, true, out, marks, log_)) {
                return log_.fail("Failed to write PDF with updates");
            }
        } else if (!writePdfConsolidated(doc_, update_, out, marks, log_)) {
            return log_.fail("Failed to write PDF (consolidated XREF) with updates");
        }
        return fixUpAndSign(out, marks);
    }

private:
    bool updateMetadata() {
        LogContextExitor context(log_, "signPdf_updateMetadata");
        const PdfValue* metadata = catalog_.find("/Metadata");
        if (!metadata || !metadata->isRef()) return true;
        const PdfObjectPtr stream = doc_.fetch({metadata->num, metadata->gen}, log_);
        if (!stream) return true;
        DataBuffer data;
        if (!stream->isStream || !doc_.decodeStream(*stream, data, log_)) {
            return pdfParseError(17005, "The XMP metadata is not a stream that can be decoded.", log_);
        }
        if (!refreshMetadata(data, log_)) return pdfParseError(14640, "The XMP metadata could not be refreshed.", log_);
        update_.replaceStream(stream->id, stream->value, std::move(data));
        return true;
    }

    std::optional<DataBuffer> doSigning(ByteView digest, HashId hash, const JsonObject& attributes, LogBase& log) {
        LogContextExitor context(log, "doSigning");
        how_.cades.ltvRevocationInfo = true;
        CmsSigning cms{how_.cades, how_.sysCerts, how_.progress, hash};
        cms.attributes = &attributes;
        const std::string algorithm = options_.stringOfPath("signingAlgorithm").value_or("");
        cms.usePss = containsSubstringNoCase(algorithm, "pss");
        cms.includeCertChain = !options_.findAtPath("embedCertChain") || options_.boolOfPath("embedCertChain");
        cms.includeRootCert = !options_.findAtPath("includeRootCert") || options_.boolOfPath("includeRootCert");
        std::optional<DataBuffer> signature = createPkcs7SignatureOfDigest(digest, how_.signers, cms, log);
        if (!signature) log.LogError("Failed to do PDF signature.");
        return signature;
    }

    HashId signingHash() const {
        const std::optional<std::string> name = options_.stringOfPath("hashAlgorithm");
        return name ? _vnHash::hashId(*name) : HashId::Sha256;
    }

    bool reserveSignatureSize() {
        // A device signs only once: a trial signature would cost a second PIN or touch.
        const bool fixed = log_.hasUncommonOption("NoDummySig") || options_.boolOfPath("ltvOcsp") ||
                           signer_->issuerCN().find("Assinatura Digital Qualificada do Cart") != std::string::npos ||
                           keyOnDevice(*signer_);
        if (fixed) {
            log_.LogInfo("Allocating 14.4K for signature...");
            reserved_ = kFixedSignatureSize;
            return true;
        }
        // A trial signature of the same certificate and options measures the space; a time stamp is not asked for.
        std::optional<JsonObject> withoutStamp;
        if (timestamped_) withoutStamp = options_.clone();
        if (withoutStamp) {
            withoutStamp->updateBool("timestampToken.enabled", false);
            withoutStamp = signingAttributes(*withoutStamp);
        }
        const std::optional<size_t> trialSize = trialSignatureSize(withoutStamp ? *withoutStamp : attributes_);
        if (!trialSize) return log_.fail("Signing (d) failed.");
        log_.LogDataLong("dummySigSize", *trialSize);
        reserved_ = *trialSize + kTrialAllowance + (timestamped_ ? kTimestampAllowance : 0);
        return true;
    }

    // The same certificates and options give a signature of the same size, so one trial serves them all.
    std::optional<size_t> trialSignatureSize(const JsonObject& attributes) {
        std::string key = attributes.emit();
        for (const Ref<Certificate>& cert : how_.signers) key.append(asText(cert->der()));
        if (how_.trialSizes) {
            if (const auto cached = how_.trialSizes->find(key); cached != how_.trialSizes->end()) return cached->second;
        }
        const HashId hash = signingHash();
        const DigestValue digest =
            _vnHash::hashBytes(asBytes(std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")), hash);
        LogNull quiet(log_);
        const std::optional<DataBuffer> trial =
            doSigning(digest.view(), hash, attributes, log_.verbose() ? log_ : quiet);
        if (!trial) return std::nullopt;
        if (how_.trialSizes) (*how_.trialSizes)[key] = trial->size();
        return trial->size();
    }

    std::string signerName() const {
        LogNull quiet(log_);
        std::string name = signer_->getRfc822Name(quiet);
        if (name.empty()) {
            log_.LogInfo("No RFC822 name, getting CN...");
            name = signer_->subjectCN();
        }
        log_.LogData("signerCertName", name);
        return name;
    }

    PdfObjectId buildSignatureDictionary() {
        const PdfObjectId id = update_.add(doc_, PdfValue::dict());
        PdfValue dict = PdfValue::dict();
        std::string range(kByteRangeWidth, ' ');
        range.front() = '[';
        range.back() = ']';
        dict.set("/ByteRange", PdfValue::reserved(range, kByteRangeMark));
        dict.set("/Contents", PdfValue::reserved("<" + std::string(2 * reserved_, '0') + ">", kContentsMark));
        dict.set("/Filter", PdfValue::name("/Adobe.PPKLite"));
        for (const auto& [key, path] : {std::pair<std::string_view, std::string_view>{"/Reason", "reason"},
                                        {"/Location", "location"},
                                        {"/ContactInfo", "contactInfo"}}) {
            const std::string text = optionText(options_, path);
            if (!text.empty()) dict.set(key, textString(text));
        }
        signingTime_ = VantrelSysTime::getCurrentLocal();
        if (!timestamped_) dict.set("/M", PdfValue::string(pdfDateText(signingTime_)));
        if (const std::string name = signerName(); !name.empty()) dict.set("/Name", textString(name));
        std::string subFilter;
        for (const std::string_view key : {"subFilter", "subfilter", "SubFilter"}) {
            subFilter = optionText(options_, key);
            if (!subFilter.empty()) break;
        }
        if (subFilter.empty()) subFilter = "/adbe.pkcs7.detached";
        if (!subFilter.starts_with('/')) subFilter.insert(0, "/");
        dict.set("/SubFilter", PdfValue::name(pdfNameEscaped(subFilter)));
        dict.set("/Type", PdfValue::name("/Sig"));
        if (!options_.boolOfPath("noPropBuild")) {
            const std::string text = buildProperties(signingTime_);
            PdfLexer in{asBytes(text)};
            if (std::optional<PdfValue> properties = parsePdfValue(in, log_))
                dict.set("/Prop_Build", std::move(*properties));
        }
        if (const std::string legal = options_.stringOfPath("legalAttestation").value_or(""); !legal.empty()) {
            std::string charset = optionText(options_, "stringCharset");
            if (charset.empty()) charset = "windows-1252";
            const DataBuffer bytes = textToCharset(legal, charset);
            PdfValue attestation = PdfValue::dict();
            attestation.set("/Attestation", PdfValue::string(bytes.text()));
            catalog_.set("/Legal", std::move(attestation));
        }
        if (options_.boolOfPath("docMDP.add")) {
            if (catalog_.has("/Perms")) {
                log_.LogInfo("This PDF already has /Perms. Will not modify or add a DocMDP.");
            } else {
                int permissions = options_.intOfPath("docMDP.accessPermissions");
                if (permissions == 0) permissions = 2;
                PdfValue params = PdfValue::dict();
                params.set("/P", PdfValue::number(permissions));
                params.set("/Type", PdfValue::name("/TransformParams"));
                params.set("/V", PdfValue::name("/1.2"));
                PdfValue ref = PdfValue::dict();
                ref.set("/TransformMethod", PdfValue::name("/DocMDP"));
                ref.set("/TransformParams", std::move(params));
                ref.set("/Type", PdfValue::name("/SigRef"));
                dict.set("/Reference", PdfValue::array({std::move(ref)}));
                PdfValue perms = PdfValue::dict();
                perms.set("/DocMDP", PdfValue::reference(id));
                catalog_.set("/Perms", std::move(perms));
            }
        }
        update_.replace(id, std::move(dict));
        return id;
    }

    bool updateInfo() {
        const PdfValue* info = doc_.trailerValue("/Info");
        if (!info || !info->isRef()) {
            log_.LogError("No /Info found in trailer.");
            return true;
        }
        std::optional<PdfValue> dict = doc_.resolveDict(info, log_);
        if (!dict) {
            log_.LogError("/Info is not a dictionary.");
            return true;
        }
        dict->set("/ModDate", PdfValue::string(pdfDateText(signingTime_)));
        if (const std::optional<JsonObject> members = options_.objectOf("info")) {
            for (int i = 0;; ++i) {
                const std::optional<std::string> name = members->nameAt(i);
                if (!name) break;
                const std::string key(trimmed(*name));
                if (key.empty() || key == "ModDate" || key == "CreationDate") continue;
                const std::string value = optionText(*members, *name);
                dict->set(pdfNameEscaped(key), textString(value));
            }
        }
        update_.replace({info->num, info->gen}, std::move(*dict));
        return true;
    }

    bool fixUpAndSign(DataBuffer& out, const PdfMarks& marks) {
        if (marks.size() <= kContentsMark) {
            return pdfParseError(54730, "The written file lacks the space reserved for the signature.", log_);
        }
        const uint64_t start = marks[kContentsMark];
        const uint64_t end = start + 2 * reserved_ + 2;
        const uint64_t rangeAt = marks[kByteRangeMark];
        if (end > out.size() || out[start] != '<' || out[end - 1] != '>' || rangeAt + kByteRangeWidth > out.size()) {
            return pdfParseError(54731, "The space reserved for the signature is not where it was written.", log_);
        }
        std::string range =
            "[0 " + std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(out.size() - end) + "]";
        if (range.size() > kByteRangeWidth) {
            return pdfParseError(54733, "The byte range does not fit the space reserved for it.", log_);
        }
        range.resize(kByteRangeWidth, ' ');
        std::copy(range.begin(), range.end(), out.begin() + rangeAt);
        const HashId hash = signingHash();
        const ByteView whole = out.view();
        const DigestValue digest = _vnHash::hashBufferSet(
            {whole.first(static_cast<size_t>(start)), whole.subspan(static_cast<size_t>(end))}, hash);
        const std::optional<DataBuffer> signature = doSigning(digest.view(), hash, attributes_, log_);
        if (!signature) return log_.fail("Failed to sign byte ranges.");
        if (signature->size() > reserved_) {
            log_.LogDataLong("actualSigSize", signature->size());
            log_.LogDataLong("allocatedSize", reserved_);
            return log_.fail("Did not allocate enough space for the PDF signature.");
        }
        const std::string hex = toHexLower(signature->view());
        std::copy(hex.begin(), hex.end(), out.begin() + start + 1);
        return true;
    }

    PdfDocument& doc_;
    PdfSignatureFields& fields_;
    const JsonObject& options_;
    const PdfPage& page_;
    PdfSigningContext& how_;
    LogBase& log_;
    PdfUpdate update_;
    PdfObjectId catalogId_;
    PdfValue catalog_;
    Ref<Certificate> signer_;
    VantrelSysTime signingTime_;
    size_t reserved_ = 0;
    bool timestamped_ = false;
    /// The options with the attributes that every signature has, as the CMS signer reads them.
    JsonObject attributes_;
};

}  // namespace

bool signPdfDocument(PdfDocument& doc, PdfSignatureFields& fields, const JsonObject& options, const PdfPage& page,
                     PdfSigningContext& how, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "signPdf");
    // The numbers of the objects that one signing adds are given back, so that the next starts afresh.
    const uint32_t highest = doc.highestObjectNumber();
    const bool signedOk = Signer(doc, fields, options, page, how, log).run(out);
    doc.setHighestObjectNumber(highest);
    if (!signedOk) out.clear();
    return signedOk;
}

}  // namespace vantrel
