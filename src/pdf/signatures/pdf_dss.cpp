/*
 * Extends a PDF's document security store and renders it as JSON. An update runs in a fixed order:
 * the existing signatures are found and verified, which fills the signer records; the certificates
 * and OCSP responses already stored are turned into keys of one set; then chain and time-stamp
 * certificates whose key is missing from that set are added. New streams go to the PdfUpdate at
 * once, while the arrays and the store dictionary are changed as copies and written at the end.
 * The JSON report is a separate path that shares only the stream reader with the update.
 */
#include "pdf/signatures/pdf_dss.h"

#include <set>

#include "core/base64.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "json/json_object.h"
#include "pdf/objects/pdf_syntax.h"
#include "pki/store/system_stores.h"
#include "pki/x509/cert_chain.h"
#include "pki/x509/cert_summary.h"
#include "pki/x509/ocsp.h"

namespace vantrel {
namespace {

// Both keywords are looked up through the log's uncommon options. The first turns off a chain
// check that otherwise runs, the second turns on a check of the root that otherwise does not.
constexpr std::string_view kNoVerifyChains = "NO_VERIFY_CERT_SIGNATURES";
constexpr std::string_view kRequireTrustedRoots = "REQUIRE_EXPLICITLY_TRUSTED_ROOTS";
// Certificates and OCSP responses are small; an array whose streams decode to more than this is hostile.
constexpr size_t kMaxStoreBytes = 128 * 1024 * 1024;

// A value of the store that is an object of its own or stands in its parent's dictionary.
struct StoreValue {
    std::optional<PdfObjectId> id;  ///< when the parent holds a reference
    PdfValue value;
};

// An absent key and a value that cannot be resolved both give nothing, so callers treat the two
// alike.
std::optional<StoreValue> storeValue(PdfDocument& doc, const PdfValue* value, LogBase& log) {
    if (!value) return std::nullopt;
    StoreValue found;
    // The id is taken before resolving, because the resolved value no longer tells which object it
    // came from. The write step needs it to replace that object instead of adding a second one.
    if (value->isRef()) found.id = PdfObjectId{value->num, value->gen};
    std::optional<PdfValue> resolved = doc.resolve(*value, log);
    if (!resolved) return std::nullopt;
    found.value = std::move(*resolved);
    return found;
}

// The streams that an array of the store names, decoded. An entry that cannot be read is skipped.
std::vector<DataBuffer> streamsOf(PdfDocument& doc, const PdfValue& array, int numberBase, LogBase& log) {
    // numberBase gives each kind of failure its own error number: a base of 51203 yields 51203 to
    // 51206, and readExistingCerts carries on with 51207.
    std::vector<DataBuffer> found;
    size_t total = 0;
    if (!array.isArray()) {
        pdfParseError(numberBase, "A security store entry is not an array of references.", log);
        return found;
    }
    for (const PdfValue& item : array.items) {
        // Only references are followed. A value written directly in the array gives a null object
        // and is skipped like a dangling reference.
        const PdfObjectPtr object = item.isRef() ? doc.fetch({item.num, item.gen}, log) : nullptr;
        if (!object) {
            pdfParseError(numberBase + 1, "A security store entry names no object; it is skipped.", log);
            continue;
        }
        if (!object->isStream) {
            pdfParseError(numberBase + 2, "A security store entry is not a stream; it is skipped.", log);
            continue;
        }
        DataBuffer data;
        if (!doc.decodeStream(*object, data, log)) {
            pdfParseError(numberBase + 3, "A security store entry cannot be decoded; it is skipped.", log);
            continue;
        }
        // The limit applies to the sum over one array. With streams of 100 MB and 40 MB the second
        // brings the total to 140 MB, so only the first is returned, together with a logged error.
        total += data.size();
        if (total > kMaxStoreBytes) {
            log.LogError("A security store array decodes to too much data; the rest is skipped.");
            break;
        }
        found.push_back(std::move(data));
    }
    return found;
}

// The state of a single update. It keeps references to the caller's objects, which must outlive
// it, and nothing resets the collected arrays, keys and failures, so each update needs a new
// instance.
class DssUpdater {
public:
    DssUpdater(PdfDocument& doc, PdfSignatureFields& fields, const DssUpdate& how, PdfValue& catalog, PdfUpdate& update,
               LogBase& log)
        : doc_(doc), fields_(fields), how_(how), catalog_(catalog), update_(update), log_(log) {}

    // Two kinds of failure exist: some end the run at once, others are collected as text in
    // failures_ while the work goes on, and make the result false at the end.
    bool run() {
        // Checked first, since checkAddOcsp dereferences the HTTP client without a test of its
        // own.
        if (how_.ltvOcsp && !how_.http) return fail(51198, "Long-term validation needs an HTTP client for OCSP.");
        if (!findPdfSignatures(doc_, fields_, log_))
            pdfParseError(51200,
                          "Finding the signatures already in the document failed; the store is updated all the same.",
                          log_);
        if (fields_.count() == 0) return true;
        // openStore has to come first: verifyExisting fills in the /VRI dictionary that openStore
        // creates.
        if (!openStore() || !verifyExisting()) return false;
        readExistingCerts();
        readExistingResponses();
        // addUnseen passes over certificates whose key the store already has, so a response
        // missing for one of those is fetched here or not at all. readExistingResponses must have
        // run, or stored responses would be requested again.
        if (how_.ltvOcsp && certs_.existing && !storeCerts_.empty()) {
            LogContextExitor context(log_, "certsAlreadyInDss");
            for (const Ref<Certificate>& cert : storeCerts_) {
                if (!checkAddOcsp(cert)) failures_ += "OCSP check for cert (" + cert->getSubjectDN(log_) + ")\r\n";
            }
        }
        for (int i = 0; i < fields_.count(); ++i) addSignerCerts(i);
        // Written before the failures are examined, so the update and the catalog copy hold what
        // was gathered even when the result is false.
        writeStore();
        // Each failure ends in a line break. The last one is trimmed, so two failures become one
        // message with a single break between them.
        if (!failures_.empty()) {
            while (!failures_.empty() && (failures_.back() == '\n' || failures_.back() == '\r')) failures_.pop_back();
            return log_.fail(failures_);
        }
        return !failedHard_;
    }

private:
    // One array of the store, /Certs or /OCSPs. The id is set only when the array is an object of
    // its own, and the array member is a working copy that reaches the update through writeArray
    // if changed is true.
    struct ArrayState {
        bool existing = false;
        std::optional<PdfObjectId> id;
        PdfValue array = PdfValue::array();
        bool changed = false;
    };

    bool fail(int number, std::string_view reason) { return pdfParseError(number, reason, log_); }

    bool openStore() {
        std::optional<StoreValue> existing = storeValue(doc_, catalog_.find("/DSS"), log_);
        if (existing && existing->value.isDict()) {
            // Stays empty for a dictionary written directly in the catalog; writeStore then adds
            // the store as a new object if it has changed.
            storeId_ = existing->id;
            store_ = std::move(existing->value);
        } else {
            // A new store, or one written in the catalog itself, becomes an object the catalog points at.
            storeChanged_ = true;
        }
        if (const PdfValue* vri = store_.find("/VRI")) {
            existingVri_ = storeValue(doc_, vri, log_);
        } else {
            // Two objects are made: an empty entry for one signature, and the /VRI dictionary that
            // is to name it. The dictionary must wait for the signature's key, which
            // verifyExisting computes, and is replaced there.
            vriEntry_ = update_.add(doc_, PdfValue::dict());
            vriId_ = update_.add(doc_, PdfValue::dict());
            store_.set("/VRI", PdfValue::reference(*vriId_));
            storeChanged_ = true;
        }
        return true;
    }

    // Verification is more than a gate: verifySignatureAt also fills fields_.signers, from which
    // addSignerCerts later takes the chains. The first signature that does not verify ends the
    // whole update.
    bool verifyExisting() {
        for (int i = 0; i < fields_.count(); ++i) {
            std::string json;
            std::string key;
            if (!verifySignatureAt(doc_, fields_, i, how_.sysCerts, json, log_)) {
                log_.LogDataLong("signatureIndex", i);
                return log_.fail("Invalid signature");
            }
            if (i != 0) continue;
            const PdfObjectPtr signature = signatureObject(doc_, fields_, 0, log_);
            if (!signature) continue;
            key = signatureVriKey(*signature);
            log_.LogData("contents_sha1_hash", key);
            // A /VRI that was already there is only reported on; its content is not changed here.
            if (existingVri_) {
                log_.LogDataBool("vriKeyExists", existingVri_->value.has(key));
            } else if (vriId_) {
                // Replaces the empty dictionary from openStore with one that maps the key to the
                // empty entry object.
                PdfValue vri = PdfValue::dict();
                vri.set(key, PdfValue::reference(*vriEntry_));
                update_.replace(*vriId_, std::move(vri));
            }
        }
        return true;
    }

    void readExistingCerts() {
        std::optional<StoreValue> certs = storeValue(doc_, store_.find("/Certs"), log_);
        if (!certs) return;
        certs_.existing = true;
        certs_.id = certs->id;
        // If the value is not an array, the copy starts empty but the id is kept, so a later write
        // puts a proper array in that object's place.
        certs_.array = certs->value.isArray() ? certs->value : PdfValue::array();
        LogNull quiet(log_);
        // Receives the value as found and not the copy, so that a value of the wrong type is
        // logged.
        for (const DataBuffer& der : streamsOf(doc_, certs->value, 51203, log_)) {
            Ref<Certificate> cert = Certificate::certCreateFromDer(der.view(), log_);
            if (!cert) {
                pdfParseError(51207, "A certificate of the store does not parse; the rest are not read.", log_);
                break;
            }
            // The same collection is handed to getSignerCertChain later, which makes the stored
            // certificates available when the signers' chains are built.
            how_.sysCerts.addCertificate(cert, quiet);
            const std::string modulus = cert->getKeyModulus(log_);
            if (modulus.empty()) pdfParseError(51209, "A certificate of the store has no key modulus.", log_);
            // Certificates are told apart by key modulus. An empty modulus may get in too, but it
            // matches nothing, since addUnseen returns before its lookup when the modulus is
            // empty.
            seen_.insert(modulus);
            storeCerts_.push_back(std::move(cert));
        }
    }

    void readExistingResponses() {
        std::optional<StoreValue> responses = storeValue(doc_, store_.find("/OCSPs"), log_);
        if (!responses) return;
        ocsps_.existing = true;
        ocsps_.id = responses->id;
        ocsps_.array = responses->value.isArray() ? responses->value : PdfValue::array();
        LogNull quiet(log_);
        for (const DataBuffer& der : streamsOf(doc_, responses->value, 18332, log_)) {
            JsonObject json;
            // The status is not looked at; a reply that yields no response.cert entries simply
            // adds no keys.
            parseOcspReply(der.view(), json, nullptr, quiet);
            const int count = json.sizeOfArrayPath("response.cert");
            for (int i = 0; i < count; ++i) {
                LogContextExitor context(log_, "ocspResponseCert");
                const std::string at = "response.cert[" + std::to_string(i) + "].";
                const std::string hash = json.stringOfPath(at + "issuerNameHash").value_or("");
                const std::string serial = json.stringOfPath(at + "serialNumber").value_or("");
                log_.LogData("sbIssuerNameHash", hash);
                log_.LogData("sbSerialNum", serial);
                // Two keys are kept per entry. Serial 0A with issuer hash H gives
                // "ocsp.serial.0A", a cheap first test, and "ocsp.0A.H", which settles whether the
                // issuer is the same one.
                seen_.insert("ocsp.serial." + serial);
                seen_.insert("ocsp." + serial + "." + hash);
            }
        }
    }

    // The stored key has the issuer hash but not the algorithm that made it, so the certificate's
    // issuer is hashed with each of the five and compared in base64. Serial numbers are unique
    // only within one issuer, hence the need for both parts.
    bool ocspStoredInDss(const Ref<Certificate>& cert, const std::string& serial) {
        for (const HashId hash : {HashId::Sha1, HashId::Sha256, HashId::Md5, HashId::Sha384, HashId::Sha512}) {
            const DigestValue digest = _vnHash::hashBytes(cert->issuerDer(), hash);
            if (seen_.contains("ocsp." + serial + "." + toBase64(digest.view()))) return true;
        }
        return false;
    }

    // The pointer leads into the caller's map, so it is good only while that map is unchanged.
    // Null means that the responder has to be asked.
    const DataBuffer* knownReply(const Certificate& cert) const {
        if (!how_.knownReplies) return nullptr;
        const auto found = how_.knownReplies->find(asText(cert.der()));
        return found == how_.knownReplies->end() ? nullptr : &found->second;
    }

    // True means there is nothing to report: the certificate names no responder, its response is
    // stored already, or a Good response was added. On false the caller adds the certificate to
    // failures_, and no response is stored.
    bool checkAddOcsp(const Ref<Certificate>& cert) {
        LogContextExitor context(log_, "checkAddOcsp");
        const std::string serial = cert->getSerialNumber();
        log_.LogData("certSerial", serial);
        LogNull quiet(log_);
        const std::string url = cert->getOcspUrl(quiet);
        if (url.empty()) {
            log_.LogInfo("No OCSP URL for this certificate.");
            return true;
        }
        log_.LogData("OCSP_url", url);
        // The hashing in ocspStoredInDss is spent only on certificates whose serial number occurs
        // in some stored response.
        const bool serialSeen = seen_.contains("ocsp.serial." + serial);
        if (serialSeen && ocspStoredInDss(cert, serial)) {
            log_.LogInfo("This cert has an OCSP response stored in the DSS");
            return true;
        }
        // The suffix tells the cases apart: (1) the serial number was not seen at all, (2) it was
        // seen, but with another issuer.
        log_.LogInfo(serialSeen ? "No OCSP response for this cert in DSS (2)"
                                : "No OCSP response for this cert in DSS (1)");
        // A reply taken from the known ones is copied and passes through the same checks as one
        // fetched now.
        DataBuffer reply;
        if (const DataBuffer* known = knownReply(*cert)) {
            reply = *known;
        } else if (!doOcspCheck(cert, *how_.http, url, how_.sysCerts, reply, how_.progress, log_) || reply.empty()) {
            return fail(26473, "The OCSP request for a certificate of the store failed.");
        }
        JsonObject json;
        // 0 is the OCSP response status for success. Other values mean that the responder gave an
        // error and no certificate status.
        const int status = parseOcspReply(reply.view(), json, nullptr, quiet);
        if (status != 0) {
            log_.LogDataLong("ocspStatus", status);
            return log_.fail("OCSP request failed.");
        }
        // Absence is handled apart from the number, because 0 means Good below and a missing
        // status must not be confused with it.
        if (!json.findAtPath("response.cert[0].status")) {
            log_.LogData("ocspResponseJson", json.emit());
            return log_.fail("Could not find cert status in OCSP response.");
        }
        // As in OCSP, 0 is good and 1 is revoked; the rest is taken as unknown. Only a good status
        // lets the reply into the store.
        const int certStatus = json.intOfPath("response.cert[0].status");
        if (certStatus == 1) {
            log_.LogInfo("OCSP reply indicates certificate status is Revoked.");
            return false;
        }
        if (certStatus != 0) {
            log_.LogInfo("OCSP reply indicates certificate status is Unknown.");
            return false;
        }
        log_.LogInfo("OCSP reply indicates certificate status is Good.");
        // The stream goes into the update at once, but the store refers to it only after
        // writeArray has written the array, which it does only when changed is set.
        const PdfObjectId stream = update_.addStream(doc_, PdfValue::dict(), reply.view(), true);
        ocsps_.array.items.push_back(PdfValue::reference(stream));
        ocsps_.changed = true;
        return true;
    }

    bool addCertToDss(const Ref<Certificate>& cert) {
        LogContextExitor context(log_, "addCertToDss");
        const ByteView der = cert->der();
        if (der.empty()) return fail(26461, "A certificate for the store has no DER encoding.");
        const PdfObjectId stream = update_.addStream(doc_, PdfValue::dict(), der, true);
        certs_.array.items.push_back(PdfValue::reference(stream));
        certs_.changed = true;
        return true;
    }

    // Adds a certificate that the store does not hold yet, with its OCSP response when asked.
    void addUnseen(const Ref<Certificate>& cert, bool fromTimestamp) {
        // The modulus is the key under which the certificate is remembered, so one without a
        // modulus cannot be checked for duplicates and is left out.
        const std::string modulus = cert->getKeyModulus(log_);
        if (modulus.empty()) {
            pdfParseError(fromTimestamp ? 51244 : 51214, "A certificate to add to the store has no key modulus.", log_);
            return;
        }
        if (seen_.contains(modulus)) return;
        // A failure here is logged for a chain certificate, but for one from a time-stamp token it
        // also makes the whole update return false.
        if (!addCertToDss(cert)) {
            pdfParseError(51215, "A certificate could not be added to the store.", log_);
            if (fromTimestamp) failedHard_ = true;
            return;
        }
        // The certificate is already in the array by now and stays there even if its OCSP check
        // fails.
        if (how_.ltvOcsp && !checkAddOcsp(cert)) {
            failures_ += "OCSP check for cert (" + cert->getSubjectDN(log_) + ")\r\n";
        }
        // Remembered whatever the OCSP outcome, so an intermediate shared by two signers is added,
        // checked and reported once.
        seen_.insert(modulus);
    }

    // Depends on verifyExisting, which creates the signer records; index counts signatures in the
    // order of fields_.signedFields.
    void addSignerCerts(int index) {
        const std::unique_ptr<_clsLastSignerCerts>& record = fields_.signers[static_cast<size_t>(index)];
        if (!record) {
            pdfParseError(51211, "A signature has no verified signer; its certificates are not added.", log_);
            return;
        }
        for (int j = 0; j < record->get_NumSignerCerts(); ++j) {
            std::optional<CertList> chain = record->getSignerCertChain(j, how_.sysCerts, log_);
            if (!chain || chain->empty()) {
                pdfParseError(51212, "No certificate chain was built for a signer.", log_);
                continue;
            }
            // Taken from the first certificate of the chain, to name the signer in the failure
            // texts below.
            const std::string subject = chain->front()->getSubjectDN(log_);
            // A failed check is recorded and makes the update return false at the end, but the
            // chain's certificates are still added below.
            if (!log_.hasUncommonOption(kNoVerifyChains) &&
                !verifyCertSignatures(*chain, true, SystemStores::rootStores(), log_)) {
                log_.LogError("One or more certificate signatures in the chain could not be verified.");
                log_.LogInfo(
                    "Hint: This error can be avoided by adding the keyword \"NO_VERIFY_CERT_SIGNATURES\" to "
                    "the Pdf.UncommonOptions property.");
                log_.LogInfo("UncommonOptions is described with the Pdf type in the reference.");
                failures_ += "Certificate signature verification failed (" + subject + ")\r\n";
            }
            if (log_.hasUncommonOption(kRequireTrustedRoots) && !isRootTrusted(*chain, log_)) {
                log_.LogError("Certificate chain root is not trusted.");
                failures_ += "Certificate chain root not trusted (" + subject + ")\r\n";
            }
            for (const Ref<Certificate>& cert : *chain) addUnseen(cert, false);
        }
        for (const Ref<Certificate>& cert : record->tstCerts()) addUnseen(cert, true);
    }

    // An array that changed is written as the object it was, or as a new one that the store now points at.
    void writeArray(ArrayState& state, std::string_view key) {
        if (!state.changed) return;
        // An array without an object of its own gets one, and the store must then be rewritten to
        // refer to it. With an id, replacing the array object suffices and the store can stay as
        // it is.
        if (!state.id) {
            state.id = update_.add(doc_, state.array);
            store_.set(key, PdfValue::reference(*state.id));
            storeChanged_ = true;
        } else {
            update_.replace(*state.id, state.array);
        }
    }

    // The arrays come first because writing them may put new references into store_ and set
    // storeChanged_, which decides whether the store itself is written.
    void writeStore() {
        writeArray(certs_, "/Certs");
        writeArray(ocsps_, "/OCSPs");
        if (!storeChanged_) return;
        if (storeId_) {
            update_.replace(*storeId_, store_);
            return;
        }
        // Only this branch touches the catalog copy; a store that has an id keeps the reference
        // the catalog already holds.
        const PdfObjectId id = update_.add(doc_, store_);
        catalog_.set("/DSS", PdfValue::reference(id));
    }

    PdfDocument& doc_;
    PdfSignatureFields& fields_;
    const DssUpdate& how_;
    PdfValue& catalog_;
    PdfUpdate& update_;
    LogBase& log_;

    // The working copy of the /DSS dictionary. Keys that the update does not handle, such as
    // /CRLs, stay in it and are written back unchanged.
    PdfValue store_ = PdfValue::dict();
    std::optional<PdfObjectId> storeId_;
    bool storeChanged_ = false;
    std::optional<StoreValue> existingVri_;
    // Both ids are set only when openStore made a new /VRI, and existingVri_ only when there was
    // one that could be resolved.
    std::optional<PdfObjectId> vriId_;
    std::optional<PdfObjectId> vriEntry_;
    ArrayState certs_;
    ArrayState ocsps_;
    CertList storeCerts_;
    // Holds the moduli of the certificates in the store or added to it, and the two "ocsp." keys
    // of each stored response entry.
    std::set<std::string> seen_;
    std::string failures_;
    bool failedHard_ = false;
};

}  // namespace

bool updateDss(PdfDocument& doc, PdfSignatureFields& fields, const DssUpdate& how, PdfValue& catalog, PdfUpdate& update,
               LogBase& log) {
    LogContextExitor context(log, "addUpdateDss");
    return DssUpdater(doc, fields, how, catalog, update, log).run();
}

// False is returned only when the document has no catalog, and out is then empty. Entries that
// cannot be read are logged and left out of the report.
bool dssToJson(PdfDocument& doc, bool withoutCertDer, std::string& out, LogBase& log) {
    LogContextExitor context(log, "getDssJson");
    out.clear();
    const std::optional<PdfValue> root = doc.catalog(log);
    if (!root) return pdfParseError(14500, "The document has no catalog.", log);
    const std::optional<PdfValue> store = doc.resolveDict(root->find("/DSS"), log);
    if (!store) {
        out = "{}";
        return true;
    }
    out = "{";
    bool first = true;
    // Writes the comma before each member but the first, so that any of the four parts can be
    // missing without leaving a stray comma.
    const auto member = [&out, &first](std::string_view name) {
        if (!first) out += ",";
        first = false;
        out += "\"";
        out += name;
        out += "\":";
    };
    if (const PdfValue* vri = store->find("/VRI")) {
        member("/VRI");
        appendPdfJson(doc, *vri, "/VRI", true, true, out, log);
    }
    LogNull quiet(log);
    if (const PdfValue* certs = store->find("/Certs")) {
        member("/Certs");
        out += "[";
        const std::optional<PdfValue> array = doc.resolve(*certs, log);
        bool firstCert = true;
        for (const DataBuffer& der : streamsOf(doc, array ? *array : PdfValue(), 18332, log)) {
            const Ref<Certificate> cert = Certificate::certCreateFromDer(der.view(), log);
            if (!cert) {
                pdfParseError(18336, "A certificate of the store does not parse; the rest are not listed.", log);
                // Leaves only the loop; the closing bracket is still written, so the JSON remains
                // well formed.
                break;
            }
            if (!firstCert) out += ",";
            firstCert = false;
            out += "{";
            appendDescriptiveJson(*cert, out, quiet);
            // The leading comma relies on appendDescriptiveJson having written at least one member
            // into the object.
            if (!withoutCertDer) out += ",\"der\":\"" + toBase64(der.view()) + "\"";
            out += "}";
        }
        out += "]";
    }
    if (const PdfValue* responses = store->find("/OCSPs")) {
        member("/OCSPs");
        out += "[";
        const std::optional<PdfValue> array = doc.resolve(*responses, log);
        bool firstResponse = true;
        for (const DataBuffer& der : streamsOf(doc, array ? *array : PdfValue(), 18332, log)) {
            JsonObject json;
            // The status is ignored, so a reply that does not parse still gets its place in the
            // list, with whatever the JSON object then holds.
            parseOcspReply(der.view(), json, nullptr, quiet);
            if (!firstResponse) out += ",";
            firstResponse = false;
            out += json.emit();
        }
        out += "]";
    }
    // Revocation lists are rendered as plain PDF values, without being parsed as the certificates
    // and OCSP responses are.
    if (const PdfValue* crls = store->find("/CRLs")) {
        member("/CRLs");
        appendPdfJson(doc, *crls, "/CRLs", true, true, out, log);
    }
    out += "}";
    return true;
}

}  // namespace vantrel
