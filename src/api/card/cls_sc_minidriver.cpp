/*
 * Drives one smart card through a Minidriver engine that is created with the object and shared by
 * all its methods. A call opens a MethodFrame, hands its arguments to the engine with the log, and
 * turns the engine's answer into a result. Plain outcomes go through call.finish, the numeric
 * results of PIN entry and PIN change through finishPin, and certificates found on the card
 * through handOut. Where the engine fills a local list or buffer, the caller's object is updated
 * from it afterwards.
 */
#include "api/card/cls_sc_minidriver.h"

#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_table.h"
#include "frame/method_frame.h"

namespace vantrel {

ClsScMinidriver::ClsScMinidriver() : card_(Minidriver::create()) {}

bool ClsScMinidriver::AcquireContext(Text readerName) {
    MethodFrame call(*this, "AcquireContext");
    // Card modules differ so much that every detail of this call is worth keeping.
    put_VerboseLogging(true);
    return call.finish(card_->acquireContext(readerName, log()));
}

bool ClsScMinidriver::DeleteContext() {
    MethodFrame call(*this, "DeleteContext");
    return call.finish(card_->deleteContext(log()));
}

bool ClsScMinidriver::GetCardProperties(ClsJsonObject& json) {
    MethodFrame call(*this, "GetCardProperties");
    return call.finish(card_->getCardProperties(json, log()));
}

bool ClsScMinidriver::DeleteKeyContainer(int containerIndex) {
    MethodFrame call(*this, "DeleteKeyContainer");
    // The card's name and ATR are logged before the engine is called, so a failed deletion still
    // leaves a record of which card it was meant for. The other methods that log these two values
    // do so at the same point.
    log().LogData("cardName", card_->cardName());
    log().LogData("atr", card_->atr());
    return call.finish(card_->deleteKeyContainer(containerIndex, log()));
}

bool ClsScMinidriver::GenerateKey(int containerIndex, Text keySpec, Text keyType, int keySize, Text pinId) {
    MethodFrame call(*this, "GenerateKey");
    log().LogData("cardName", card_->cardName());
    log().LogData("atr", card_->atr());
    return call.finish(card_->generateKey(containerIndex, keySpec, keyType, keySize, pinId, log()));
}

bool ClsScMinidriver::GetContainerKeys(int containerIndex, ClsPublicKey& sigKey, ClsPublicKey& kexKey) {
    MethodFrame call(*this, "GetContainerKeys");
    log().LogData("cardName", card_->cardName());
    log().LogData("atr", card_->atr());
    // The engine writes straight into the key members of the two caller objects; there is no local
    // copy in between, so after a failure their content is whatever the engine left there.
    return call.finish(card_->getContainerKeys(containerIndex, sigKey.key, kexKey.key, log()));
}

bool ClsScMinidriver::ImportKey(int containerIndex, Text keySpec, ClsPrivateKey& privKey, Text pinId) {
    MethodFrame call(*this, "ImportKey");
    log().LogData("cardName", card_->cardName());
    log().LogData("atr", card_->atr());
    return call.finish(card_->importKey(containerIndex, keySpec, privKey.key, pinId, log()));
}

bool ClsScMinidriver::SignData(int containerIndex, Text keySpec, Text hashDataAlg, ClsBinData& dataToSign,
                               ClsBinData& signedData) {
    MethodFrame call(*this, "SignData");
    // The input is copied because dataToSign and signedData may be the same object. A view of the
    // original would then point into the buffer that receives the signature.
    const DataBuffer data = dataToSign.data;
    return call.finish(card_->scSignData(containerIndex, keySpec, hashDataAlg, data.view(), signedData.data, log()));
}

// Stands in for call.finish where the result is a number. Only kAccepted logs "Success."; the
// number itself is returned unchanged. With two attempts left after a wrong PIN, the log says
// "Failed." and the caller gets 2, so callers must compare the result with 0 and not treat it as a
// bool.
int ClsScMinidriver::finishPin(int result) {
    log().LogInfo(result == pin_result::kAccepted ? "Success." : "Failed.");
    return result;
}

int ClsScMinidriver::PinAuthenticate(Text pinId, Text pin) {
    MethodFrame call(*this, "PinAuthenticate");
    return finishPin(card_->pinAuthenticate(pinId, pin, log()));
}

int ClsScMinidriver::PinAuthenticateHex(Text pinId, Text pinHex) {
    MethodFrame call(*this, "PinAuthenticateHex");
    return finishPin(card_->pinAuthenticateHex(pinId, pinHex, log()));
}

int ClsScMinidriver::PinChange(Text pinId, Text currentPin, Text newPin) {
    MethodFrame call(*this, "PinChange");
    return finishPin(card_->pinChange(pinId, currentPin, newPin, log()));
}

bool ClsScMinidriver::PinDeauthenticate(Text pinId) {
    MethodFrame call(*this, "PinDeauthenticate");
    return call.finish(card_->pinDeauthenticate(pinId, log()));
}

bool ClsScMinidriver::ReadFile(Text dirName, Text fileName, ClsBinData& bd) {
    MethodFrame call(*this, "ReadFile");
    // The file is read into a local buffer and moved into bd only after success, so a failed read
    // leaves the earlier content of bd as it was.
    DataBuffer content;
    if (!card_->readFile(dirName, fileName, content, log())) return call.finish(false);
    bd.data = std::move(content);
    return call.finish(true);
}

bool ClsScMinidriver::WriteFile(Text dirName, Text fileName, ClsBinData& bd) {
    MethodFrame call(*this, "WriteFile");
    return call.finish(card_->writeFile(dirName, fileName, bd.data.view(), log()));
}

bool ClsScMinidriver::CardDeleteFile(Text dirName, Text fileName) {
    MethodFrame call(*this, "CardDeleteFile");
    return call.finish(card_->deleteFile(dirName, fileName, log()));
}

bool ClsScMinidriver::EnumFiles(Text dirName, ClsStringTable& st) {
    MethodFrame call(*this, "EnumFiles");
    // Clearing first makes sure that names from an earlier call do not survive, even when this
    // listing fails.
    st.Clear();
    std::vector<std::string> names;
    // The outcome is kept until the table is filled: names gathered before a failure still reach
    // the caller, and the return value tells whether the listing succeeded.
    const bool listed = card_->enumFiles(dirName, names, log());
    for (const std::string& name : names) st.table.appendStr(name);
    return call.finish(listed);
}

bool ClsScMinidriver::ImportCert(ClsCert& cert, int containerIndex, Text keySpec, Text pinId) {
    MethodFrame call(*this, "ImportCert");
    // This reference may be null. The key lookup is then skipped, and importCert receives a null
    // certificate with CertKeyAccess::None.
    const Ref<Certificate> certificate = cert.certificate();
    CertKeyAccess access = CertKeyAccess::None;
    Ref<ClsPrivateKey> key;
    if (certificate && cert.hasPrivateKey(log())) {
        // A key in a store is exported only when the store allows it.
        key = cert.isPrivateKeyExportable(log()) ? cert.exportPrivateKey(log()) : nullptr;
        // Reached only when the certificate has a private key. A key that may not be exported and
        // one whose export failed both end as NotExportable with a null key pointer; Exportable
        // always comes with a key.
        access = key ? CertKeyAccess::Exportable : CertKeyAccess::NotExportable;
    }
    // The engine gets raw pointers to the certificate and the key. The local references above own
    // both and keep them alive until the call returns.
    return call.finish(
        card_->importCert(certificate.get(), access, key ? &key->key : nullptr, containerIndex, keySpec, pinId, log()));
}

// Puts a certificate from the card into the caller's object. A null reference, meaning that
// nothing was found, fails before cert is touched.
bool ClsScMinidriver::handOut(ClsCert& cert, Ref<Certificate> found) {
    if (!found || !cert.injectCert(std::move(found), log())) return false;
    // A PIN that was set on the object before is the PIN of the card key it now holds.
    const std::string pin(cert.get_SmartCardPin());
    // The PIN is set again only after the injection, so that it applies to the new key. It was
    // copied into a string of its own first, so the setter is not handed text that it may be
    // overwriting.
    cert.put_SmartCardPin(pin);
    return true;
}

bool ClsScMinidriver::GetCert(int containerIndex, Text keySpec, ClsCert& cert) {
    MethodFrame call(*this, "GetCert");
    log().LogData("cardName", card_->cardName());
    log().LogData("atr", card_->atr());
    return call.finish(handOut(cert, card_->getCert(containerIndex, keySpec, log())));
}

bool ClsScMinidriver::FindCert(Text certPart, Text partValue, ClsCert& cert) {
    MethodFrame call(*this, "FindCert_scm");
    return call.finish(handOut(cert, card_->findCert(certPart, partValue, log())));
}

bool ClsScMinidriver::ListCerts(Text certPart, ClsStringTable& st) {
    MethodFrame call(*this, "ListCerts");
    st.Clear();
    std::vector<std::string> values;
    // As in EnumFiles, values collected before a failure are still put in the table, which was
    // emptied beforehand.
    const bool listed = card_->listCerts(certPart, values, log());
    for (const std::string& value : values) st.table.appendStr(value);
    return call.finish(listed);
}

bool ClsScMinidriver::DeleteCert(ClsCert& cert, bool delPrivateKey) {
    MethodFrame call(*this, "DeleteCert");
    const Ref<Certificate> certificate = cert.certificate();
    // The engine takes the certificate by reference, so an empty object must be stopped before the
    // dereference below.
    if (!certificate) return call.fail("No certificate has yet been loaded.");
    return call.finish(card_->deleteCert(*certificate, delPrivateKey, log()));
}

bool ClsScMinidriver::GetCspContainerMap(ClsJsonObject& json) {
    MethodFrame call(*this, "GetCspContainerMap");
    return call.finish(card_->getCspContainerMap(json, log()));
}

}  // namespace vantrel
