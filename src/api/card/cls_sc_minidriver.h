// ScMinidriver: one smart card, reached through the card maker's module as the machine's smart-card registrations
// name it. Card makers ship such modules for Windows only; where none is registered, AcquireContext fails and Pkcs11
// reaches the card through its PKCS#11 module instead.
#pragma once

#include "frame/cls_base.h"
#include "pki/card/minidriver.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsJsonObject;
class ClsPrivateKey;
class ClsPublicKey;
class ClsStringTable;

class ClsScMinidriver final : public ClsBase {
public:
    using Text = std::string_view;

    ClsScMinidriver();

    /// The engine, for the certificate type's own search of the cards.
    const Ref<Minidriver>& card() const { return card_; }

    std::string get_Atr() const { return card_->atr(); }
    std::string get_CardName() const { return card_->cardName(); }
    int get_MaxContainers() const { return card_->maxContainers(); }
    std::string get_RsaPaddingScheme() const { return card_->rsaPaddingScheme(); }
    void put_RsaPaddingScheme(Text scheme) { card_->setRsaPaddingScheme(scheme); }
    std::string get_RsaPaddingHash() const { return card_->rsaPaddingHash(); }
    void put_RsaPaddingHash(Text hash) { card_->setRsaPaddingHash(hash); }

    // The context
    bool AcquireContext(Text readerName);
    bool DeleteContext();
    bool GetCardProperties(ClsJsonObject& json);

    // Key containers
    bool DeleteKeyContainer(int containerIndex);
    bool GenerateKey(int containerIndex, Text keySpec, Text keyType, int keySize, Text pinId);
    bool GetContainerKeys(int containerIndex, ClsPublicKey& sigKey, ClsPublicKey& kexKey);
    bool ImportKey(int containerIndex, Text keySpec, ClsPrivateKey& privKey, Text pinId);
    bool SignData(int containerIndex, Text keySpec, Text hashDataAlg, ClsBinData& dataToSign, ClsBinData& signedData);

    // PINs: 0 for success, the attempts left after a wrong PIN, -1 when blocked, -2 for any other failure
    int PinAuthenticate(Text pinId, Text pin);
    int PinAuthenticateHex(Text pinId, Text pinHex);
    int PinChange(Text pinId, Text currentPin, Text newPin);
    bool PinDeauthenticate(Text pinId);

    // Files
    bool ReadFile(Text dirName, Text fileName, ClsBinData& bd);
    bool WriteFile(Text dirName, Text fileName, ClsBinData& bd);
    bool CardDeleteFile(Text dirName, Text fileName);
    bool EnumFiles(Text dirName, ClsStringTable& st);

    // Certificates
    bool ImportCert(ClsCert& cert, int containerIndex, Text keySpec, Text pinId);
    bool GetCert(int containerIndex, Text keySpec, ClsCert& cert);
    bool FindCert(Text certPart, Text partValue, ClsCert& cert);
    bool ListCerts(Text certPart, ClsStringTable& st);
    bool DeleteCert(ClsCert& cert, bool delPrivateKey);
    bool GetCspContainerMap(ClsJsonObject& json);

private:
    int finishPin(int result);
    bool handOut(ClsCert& cert, Ref<Certificate> found);

    Ref<Minidriver> card_;
};

}  // namespace vantrel
