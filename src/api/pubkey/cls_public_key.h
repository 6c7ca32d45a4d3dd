/*
 * Holds one public key in a container and offers it through many named loads, exports and saves.
 * The inline methods add a method name and, for output, a key form, then call a private helper
 * that does the work for the whole group. Conversion between forms happens in the container, which
 * carries the key from a load to later exports. Two free functions at the end are shared with
 * other key classes: one passes on optional results, the other reports a wrong Ed25519 key size.
 */
#pragma once

#include "crypto/keys/public_key.h"
#include "frame/cls_base.h"

namespace vantrel {

// Only a reference to it is used here, so the full header is needed just in the source file.
class ClsBinData;

/// PublicKey: one key in its container. The loaders recognise the form by its content, so most differ only in name.
class ClsPublicKey final : public ClsBase {
public:
    using Text = std::string_view;

    ClsPublicKey() = default;
    // Explicit, so a bare container never turns into an API object by accident.
    // ClsRsa::ExportPublicKeyObj builds its result this way.
    explicit ClsPublicKey(_vnPublicKey container) : key(std::move(container)) {}

    // Public because other key classes work on it directly, as ClsRsa::ImportPublicKeyObj does. It
    // may be empty.
    _vnPublicKey key;

    bool get_Empty() const { return key.isEmpty(); }
    // Rounds the bit length up to whole bytes: 521 gives 528 / 8 * 8 = 528, 2048 stays 2048, and 0
    // stays 0.
    int get_KeySize() const { return (key.getBitLength() + 7) / 8 * 8; }
    Text get_KeyType() const { return key.keyTypeProperty(); }

    // The five text loads run the same code, so each accepts whatever form the container
    // recognises, whatever its name says.
    bool LoadFromString(Text text) { return loadText("LoadFromString", text); }
    bool LoadBase64(Text text) { return loadText("LoadBase64", text); }
    bool LoadOpenSslPem(Text text) { return loadText("LoadOpenSslPem", text); }
    bool LoadPkcs1Pem(Text text) { return loadText("LoadPkcs1Pem", text); }
    bool LoadXml(Text text) { return loadText("LoadXml", text); }
    bool LoadFromBinary(ByteView der) { return loadDer("LoadFromBinary", der); }
    bool LoadRsaDer(ByteView der) { return loadDer("LoadRsaDer", der); }
    bool LoadOpenSslDer(ByteView der) { return loadDer("LoadOpenSslDer", der); }
    // The first three file loads pass raw bytes and empty the container first; the next two read
    // the file as text and do not.
    bool LoadFromFile(Text path) { return loadAnyFile("LoadFromFile", path); }
    bool LoadRsaDerFile(Text path) { return loadAnyFile("LoadRsaDerFile", path); }
    bool LoadOpenSslDerFile(Text path) { return loadAnyFile("LoadOpenSslDerFile", path); }
    bool LoadOpenSslPemFile(Text path) { return loadTextFile("LoadOpenSslPemFile", path); }
    bool LoadXmlFile(Text path) { return loadTextFile("LoadXmlFile", path); }
    bool LoadBd(ClsBinData& binData);
    bool LoadEcdsa(Text curveName, Text xHex, Text yHex);
    bool LoadEd25519(Text publicKeyHex);

    // keyForm turns the flag into a KeyForm; the methods without a flag fix the form themselves.
    bool GetDer(bool preferPkcs1, DataBuffer& out) { return getDer("GetDer", keyForm(preferPkcs1), out); }
    bool GetRsaDer(DataBuffer& out) { return getDer("GetRsaDer", KeyForm::Traditional, out); }
    bool GetOpenSslDer(DataBuffer& out) { return getDer("GetOpenSslDer", KeyForm::Pkcs8, out); }
    bool GetPem(bool preferPkcs1, std::string& out) { return getPem("GetPem", keyForm(preferPkcs1), out); }
    bool GetOpenSslPem(std::string& out) { return getPem("GetOpenSslPem", KeyForm::Pkcs8, out); }
    bool GetEncoded(bool preferPkcs1, Text encoding, std::string& out);
    bool GetPkcs1ENC(Text encoding, std::string& out);
    bool GetPkcs8ENC(Text encoding, std::string& out);
    bool GetXml(std::string& out);
    bool GetJwk(std::string& out);
    bool GetJwkThumbprint(Text hashName, std::string& out);

    bool SaveDerFile(bool preferPkcs1, Text path) { return saveDer("SaveDerFile", keyForm(preferPkcs1), path); }
    bool SaveRsaDerFile(Text path) { return saveDer("SaveRsaDerFile", KeyForm::Traditional, path); }
    bool SaveOpenSslDerFile(Text path) { return saveDer("SaveOpenSslDerFile", KeyForm::Pkcs8, path); }
    bool SavePemFile(bool preferPkcs1, Text path) { return savePem("SavePemFile", keyForm(preferPkcs1), path); }
    bool SaveOpenSslPemFile(Text path) { return savePem("SaveOpenSslPemFile", KeyForm::Pkcs8, path); }
    bool SaveXmlFile(Text path);

private:
    // The first argument of these helpers is the public method's name, which they give to the
    // MethodFrame.
    bool loadText(Text method, Text text);
    bool loadDer(Text method, ByteView der);
    bool loadAnyFile(Text method, Text path);
    bool loadTextFile(Text method, Text path);
    bool getDer(Text method, KeyForm form, DataBuffer& out);
    bool getPem(Text method, KeyForm form, std::string& out);
    bool getEncoded(Text method, KeyForm form, Text encoding, std::string& out);
    bool saveDer(Text method, KeyForm form, Text path);
    bool savePem(Text method, KeyForm form, Text path);
};

/// Hands what a writer of the container made to the output of a method.
template <class Value>
bool deliver(std::optional<Value> result, Value& out) {
    // A failed result overwrites the output with an empty value, so nothing from an earlier call
    // survives.
    out = result ? std::move(*result) : Value();
    // Still true after the move above: moving out the content does not empty the optional itself.
    return result.has_value();
}

/// Logs that an Ed25519 key has the wrong size, and gives false.
bool wrongEd25519Size(KeyHalf half, size_t size, LogBase& log);

}  // namespace vantrel
