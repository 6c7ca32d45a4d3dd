/*
 * Holds one key container and puts a wide set of named loads, exports and saves in front of it.
 * The inline methods choose a method name, a form and sometimes a password, then hand over to a
 * few private helpers: load and loadFile for input, get and getPem for output in memory, saveDer
 * and savePem for files. The key lives in the public container, so an export depends on what was
 * last loaded or assigned there.
 */
#pragma once

#include "api/pubkey/cls_public_key.h"

namespace vantrel {

// GetRawHex takes a reference, so this declaration is enough here; ClsBinData is declared the same
// way in cls_public_key.h.
class ClsStringBuilder;

/// PrivateKey: one key in its container. The loaders recognise the form by its content, so most differ only in name,
/// and no method minds the kind of the key. A public key loads too; the exports then fail.
class ClsPrivateKey final : public ClsBase {
public:
    using Text = std::string_view;

    ClsPrivateKey() = default;
    // The container is taken by value and moved in, so a temporary, as ClsRsa::ExportPrivateKeyObj
    // passes, is not copied again.
    explicit ClsPrivateKey(_vnPublicKey container) : key(std::move(container)) {}

    // ClsRsa::ImportPrivateKeyObj reads this directly. It may hold only a public key, so code that
    // needs the private part has to ask isPrivateKey() first.
    _vnPublicKey key;
    std::string Pkcs8EncryptAlg = "3des";

    // The exact length, not rounded to whole bytes as in ClsPublicKey::get_KeySize: 521 bits stay
    // 521 here and become 528 there.
    int get_BitLength() const { return key.getBitLength(); }
    Text get_KeyType() const { return key.keyTypeProperty(); }

    bool LoadAnyFormat(ClsBinData& binData, Text password);
    bool LoadEd25519(Text privateKeyHex, Text publicKeyHex);
    bool LoadEncryptedPem(Text pem, Text password) { return load("LoadEncryptedPem", asBytes(pem), password); }
    // Loads that take no password rely on the default of load, an empty view.
    bool LoadJwk(Text jwk) { return load("LoadJwk", asBytes(jwk)); }
    bool LoadPem(Text pem) { return load("LoadPem", asBytes(pem)); }
    bool LoadXml(Text xml) { return load("LoadXml", asBytes(xml)); }
    bool LoadPkcs1(ByteView der) { return load("LoadPkcs1", der); }
    bool LoadPkcs8(ByteView der) { return load("LoadPkcs8", der); }
    bool LoadPkcs8Encrypted(ByteView der, Text password) { return load("LoadPkcs8Encrypted", der, password); }
    bool LoadPvk(ByteView data, Text password) { return load("LoadPvk", data, password); }
    bool LoadRsaDer(ByteView der) { return load("LoadRsaDer", der); }

    bool LoadAnyFormatFile(Text path, Text password) { return loadFile("LoadAnyFormatFile", path, password); }
    bool LoadEncryptedPemFile(Text path, Text password);
    bool LoadPemFile(Text path) { return loadFile("LoadPemFile", path, {}); }
    bool LoadPkcs8EncryptedFile(Text path, Text password) { return loadFile("LoadPkcs8EncryptedFile", path, password); }
    bool LoadPvkFile(Text path, Text password) { return loadFile("LoadPvkFile", path, password, "pvkPath"); }
    bool LoadXmlFile(Text path) { return loadFile("LoadXmlFile", path, {}); }
    bool LoadPkcs1File(Text path) { return loadPlainFile("LoadPkcs1File", path); }
    bool LoadPkcs8File(Text path) { return loadPlainFile("LoadPkcs8File", path); }
    bool LoadRsaDerFile(Text path) { return loadPlainFile("LoadRsaDerFile", path); }

    // Asks for the same form as GetRsaDer; the two differ only in the method name they pass on.
    bool GetPkcs1(DataBuffer& out) { return get("GetPkcs1", {KeyForm::Traditional}, out); }
    bool GetRsaDer(DataBuffer& out) { return get("GetRsaDer", {KeyForm::Traditional}, out); }
    bool GetPkcs8(DataBuffer& out) { return get("GetPkcs8", {KeyForm::Pkcs8}, out); }
    bool GetPkcs8Encrypted(Text password, DataBuffer& out);
    bool GetPkcs1ENC(Text encoding, std::string& out);
    bool GetPkcs8ENC(Text encoding, std::string& out);
    bool GetPkcs8EncryptedENC(Text encoding, Text password, std::string& out);
    bool GetPkcs1Pem(std::string& out) { return getPem("GetPkcs1Pem", {KeyForm::Traditional}, out); }
    bool GetRsaPem(std::string& out) { return getPem("GetRsaPem", {KeyForm::Traditional}, out); }
    bool GetPkcs8Pem(std::string& out) { return getPem("GetPkcs8Pem", {KeyForm::Pkcs8}, out); }
    bool GetPkcs8EncryptedPem(Text password, std::string& out);
    bool GetXml(std::string& out);
    bool GetJwk(std::string& out);
    bool GetJwkThumbprint(Text hashName, std::string& out);
    bool GetRawHex(ClsStringBuilder& publicKey, std::string& out);
    Ref<ClsPublicKey> GetPublicKey();

    bool SavePkcs1File(Text path) { return saveDer("SavePkcs1File", {KeyForm::Traditional}, path); }
    bool SaveRsaDerFile(Text path) { return saveDer("SaveRsaDerFile", {KeyForm::Traditional}, path); }
    bool SavePkcs8File(Text path) { return saveDer("SavePkcs8File", {KeyForm::Pkcs8}, path); }
    // The saves take the password before the path, the loads the path before the password. Both
    // are string views, so the compiler does not notice a swap.
    bool SavePkcs8EncryptedFile(Text password, Text path);
    /// These three write the opposite of what their names suggest, and files made so are in use.
    bool SavePemFile(Text path) { return savePem("SavePemFile", {KeyForm::Pkcs8}, path); }
    bool SaveRsaPemFile(Text path) { return savePem("SaveRsaPemFile", {KeyForm::Pkcs8}, path); }
    // GetPkcs8Pem asks for the Pkcs8 form, so its text is not what this method writes to the file.
    bool SavePkcs8PemFile(Text path) { return savePem("SavePkcs8PemFile", {KeyForm::Traditional}, path); }
    bool SavePkcs8EncryptedPemFile(Text password, Text path);
    bool SaveXmlFile(Text path);

private:
    // Tells the export helpers what to write. The password is a view, so the caller's text must
    // outlive the call.
    struct Export {
        KeyForm form;
        // Absent in the plain exports, which is distinct from a password that is present but
        // empty.
        std::optional<Text> password = {};
    };

    bool load(Text method, ByteView bytes, Text password = {});
    bool loadFile(Text method, Text path, Text password, Text pathTag = "path");
    bool loadPlainFile(Text method, Text path);
    std::optional<DataBuffer> clearAndReadFile(Text path, Text pathTag);

    std::optional<DataBuffer> toDer(const Export& what);
    bool toPem(const Export& what, std::string& out);
    bool get(Text method, const Export& what, DataBuffer& out);
    bool getEncoded(Text method, const Export& what, Text encoding, std::string& out);
    bool getPem(Text method, const Export& what, std::string& out);
    bool saveDer(Text method, const Export& what, Text path);
    bool savePem(Text method, const Export& what, Text path);
};

}  // namespace vantrel
