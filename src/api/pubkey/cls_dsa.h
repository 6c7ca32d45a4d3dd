// Dsa: one key, a hash and a signature. The loaders take a key of any kind; all else needs a DSA key.
#pragma once

#include "crypto/keys/public_key.h"
#include "frame/cls_base.h"

namespace vantrel {

// Hash and Signature outlive a change of key, since the methods that load or make a key touch key_
// alone. A caller who swaps keys must set them anew if they belong to the old one.
class ClsDsa final : public ClsBase {
public:
    using Text = std::string_view;

    // The digest itself, not the data it was made from. SignHash and Verify fail while it is
    // empty.
    DataBuffer Hash;
    /// In DER.
    DataBuffer Signature;
    /// The length of a new private value in bits.
    int GroupSize = 160;

    std::string get_HexP() const { return hexOf(&dsa_key::p); }
    std::string get_HexQ() const { return hexOf(&dsa_key::q); }
    std::string get_HexG() const { return hexOf(&dsa_key::g); }
    std::string get_HexY() const { return hexOf(&dsa_key::y); }
    // Hands out the private value as plain hex, so the string needs the same care as the key.
    std::string get_HexX() const { return hexOf(&dsa_key::x); }

    // GenKey and GenKey2 take the length of the private value from GroupSize, so it has to be set
    // before the call.
    bool GenKey(int numBits);
    bool GenKey2(int keySizeNumBits, int modulusLenBits);
    bool GenKeyFromPQG(Text pHex, Text qHex, Text gHex);
    bool GenKeyFromParamsDer(ByteView der);
    bool GenKeyFromParamsDerFile(Text path);
    bool GenKeyFromParamsPem(Text pem);
    bool GenKeyFromParamsPemFile(Text path);
    // groupSizeBytes is in bytes while GroupSize is in bits: 20 here corresponds to 160 there.
    // GroupSize itself is not consulted.
    bool SetKeyExplicit(int groupSizeBytes, Text pHex, Text qHex, Text gHex, Text xHex);
    bool SetPubKeyExplicit(int groupSizeBytes, Text pHex, Text qHex, Text gHex, Text yHex);
    bool VerifyKey();

    // Passes its own name along, so the log shows the method that the caller used.
    bool FromDer(ByteView der) { return fromDer("FromDer", der); }
    bool FromPublicDer(ByteView der) { return fromDer("FromPublicDer", der); }
    bool FromDerFile(Text path);
    bool FromPublicDerFile(Text path);
    bool FromPem(Text pem) { return fromPem("FromPem", pem); }
    bool FromPublicPem(Text pem) { return fromPem("FromPublicPem", pem); }
    bool FromEncryptedPem(Text password, Text pem);
    bool FromXml(Text xml);

    bool ToDer(DataBuffer& out);
    bool ToDerFile(Text path);
    bool ToPem(std::string& out);
    bool ToEncryptedPem(Text password, std::string& out);
    bool ToPublicDer(DataBuffer& out);
    bool ToPublicDerFile(Text path);
    bool ToPublicPem(std::string& out);
    bool ToXml(bool publicOnly, std::string& out);

    // Expects a finished digest in the named encoding; nothing is hashed here.
    bool SetEncodedHash(Text encoding, Text text) { return setEncoded("SetEncodedHash", encoding, text, Hash); }
    bool SetEncodedSignature(Text encoding, Text text) {
        return setEncoded("SetEncodedSignature", encoding, text, Signature);
    }
    bool SetEncodedSignatureRS(Text encoding, Text r, Text s);
    // Reads stored bytes only, so no key has to be loaded.
    bool GetEncodedHash(Text encoding, std::string& out) { return getEncoded("GetEncodedHash", Hash, encoding, out); }
    bool GetEncodedSignature(Text encoding, std::string& out) {
        return getEncoded("GetEncodedSignature", Signature, encoding, out);
    }
    bool SignHash();
    bool Verify();

    bool LoadText(Text path, std::string& out);
    bool SaveText(Text text, Text path);

private:
    std::string hexOf(mp_int dsa_key::*number) const;
    const dsa_key* loadedKey();
    bool adoptAndTest(std::optional<dsa_key> key);
    bool generateFromDer(ByteView der);
    bool generateFromPem(Text pem);
    // Differs from FromDer in case only: this one is the shared body and takes the method name for
    // the log. The same holds for fromPem.
    bool fromDer(Text method, ByteView der);
    bool fromPem(Text method, Text pem);
    bool loadDerFile(Text path);
    bool setEncoded(Text method, Text encoding, Text text, DataBuffer& target);
    bool getEncoded(Text method, ByteView bytes, Text encoding, std::string& out);

    // May hold a key of another kind after a load, which is why hexOf and loadedKey test for DSA.
    _vnPublicKey key_;
};

}  // namespace vantrel
