// Rsa: one RSA key, and the settings with which it encrypts, decrypts, signs and verifies.
#pragma once

#include "crypto/keys/public_key.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "frame/cls_base.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"

namespace vantrel {

// Holds one RSA key with its padding, byte order and charset settings, and offers encryption and
// signing in several forms over the same private helpers. Names ending in ENC exchange binary data
// as encoded text through render and decoded, String forms pass text through textToBytes or
// charsetBytesToString, and Bd forms work on binary data objects. The key and the settings are
// shared state, read when a method runs, so they must be set before the call that is to use them.
// The output carries no record of these settings, so the receiving side has to be given the same
// ones.
class ClsBinData;
class ClsCert;
class ClsPrivateKey;
class ClsPublicKey;

class ClsRsa final : public ClsBase, public _clsEncode {
public:
    using Text = std::string_view;

    // Text starts out in the ANSI code page. A peer that works in UTF-8 needs the charset changed
    // before a String method runs, or characters outside ASCII become different bytes.
    ClsRsa() { charset_.setByCodePage(kCodePageAnsi); }

    /// OAEP for encryption and PSS for signatures, instead of PKCS#1 v1.5.
    bool OaepPadding = false;
    // Handed down as the raw setting of the block operations on key_. It does not enter into
    // blockCapacity, which leaves room for padding either way.
    bool NoUnpad = false;
    // Signing makes a big-endian signature and reverses it afterwards, while encryption passes the
    // choice down with the other block settings.
    bool LittleEndian = false;
    // Reaches the padding code where key_ signs or verifies a digest. The call to a certificate
    // key's signHash does not include it.
    int PssSaltLen = -1;

    Text get_Charset() const { return charset_.getName(); }
    void put_Charset(Text name);
    // Zero stands for "no key loaded" in checkSignatureKey and in rsaEncryptBytes.
    int get_NumBits() const { return static_cast<int>(key_.get_ModulusBitLen()); }
    Text get_OaepHash() const;
    // Applies to encryption alone. A PSS signature takes its hash from the hashName argument of
    // the method instead.
    void put_OaepHash(Text name);
    Text get_OaepMgfHash() const;
    void put_OaepMgfHash(Text name);

    // Keys (cls_rsa.cpp)

    bool GenerateKey(int numBits);
    bool ImportPublicKey(Text text);
    bool ImportPrivateKey(Text text);
    bool ImportPublicKeyObj(ClsPublicKey& publicKey);
    bool ImportPrivateKeyObj(ClsPrivateKey& privateKey);
    bool ExportPublicKey(std::string& out);
    bool ExportPrivateKey(std::string& out);
    Ref<ClsPublicKey> ExportPublicKeyObj();
    Ref<ClsPrivateKey> ExportPrivateKeyObj();
    bool VerifyPrivateKey(Text text);
    bool SnkToXml(Text path, std::string& out);
    /// It takes a Cert, and so stands with the certificates, which are above the public keys (api/pki/cls_rsa_cert.h).
    friend bool SetX509Cert(ClsRsa& rsa, ClsCert& cert, bool usePrivateKey);

    // Encryption (cls_rsa_encrypt.cpp)

    bool EncryptBytes(ByteView data, bool usePrivateKey, DataBuffer& out);
    bool EncryptBytesENC(ByteView data, bool usePrivateKey, std::string& out);
    bool EncryptString(Text text, bool usePrivateKey, DataBuffer& out);
    bool EncryptStringENC(Text text, bool usePrivateKey, std::string& out);
    bool EncryptBd(ClsBinData& binData, bool usePrivateKey);
    bool DecryptBytes(ByteView data, bool usePrivateKey, DataBuffer& out);
    bool DecryptBytesENC(Text encoded, bool usePrivateKey, DataBuffer& out);
    bool DecryptString(ByteView data, bool usePrivateKey, std::string& out);
    bool DecryptStringENC(Text encoded, bool usePrivateKey, std::string& out);
    bool DecryptBd(ClsBinData& binData, bool usePrivateKey);

    // Signatures (cls_rsa_sign.cpp)

    bool SignBytes(ByteView data, Text hashName, DataBuffer& out);
    bool SignBytesENC(ByteView data, Text hashName, std::string& out);
    bool SignString(Text text, Text hashName, DataBuffer& out);
    bool SignStringENC(Text text, Text hashName, std::string& out);
    bool SignHash(ByteView digest, Text hashName, DataBuffer& out);
    bool SignHashENC(Text encodedDigest, Text hashName, std::string& out);
    bool SignBd(ClsBinData& data, Text hashName, ClsBinData& signature);
    bool VerifyBytes(ByteView data, Text hashName, ByteView signature);
    bool VerifyBytesENC(ByteView data, Text hashName, Text encodedSignature);
    bool VerifyString(Text text, Text hashName, ByteView signature);
    bool VerifyStringENC(Text text, Text hashName, Text encodedSignature);
    bool VerifyHash(ByteView digest, Text hashName, ByteView signature);
    bool VerifyHashENC(Text encodedDigest, Text hashName, Text encodedSignature);
    bool VerifyBd(ClsBinData& data, Text hashName, ClsBinData& signature);

    // Signatures over the data itself, from which it can be recovered (cls_rsa_raw.cpp)

    bool OpenSslSignBytes(ByteView data, DataBuffer& out);
    bool OpenSslSignBytesENC(ByteView data, std::string& out);
    bool OpenSslSignString(Text text, DataBuffer& out);
    bool OpenSslSignStringENC(Text text, std::string& out);
    bool OpenSslSignBd(ClsBinData& binData);
    bool OpenSslVerifyBytes(ByteView signature, DataBuffer& out);
    bool OpenSslVerifyBytesENC(Text encodedSignature, DataBuffer& out);
    bool OpenSslVerifyString(ByteView signature, std::string& out);
    bool OpenSslVerifyStringENC(Text encodedSignature, std::string& out);
    bool OpenSslVerifyBd(ClsBinData& binData);

private:
    bool textToBytes(Text text, DataBuffer& out);
    void charsetBytesToString(ByteView bytes, std::string& out);
    bool render(ByteView bytes, std::string& out) { return encodeBinary(bytes, out, false, log()); }
    // Returns the buffer by value, and callers pass it straight on as a view. The temporary lives
    // until the end of that full expression, so the view must not be kept beyond it.
    DataBuffer decoded(Text encoded);

    bool takeKey(const _vnPublicKey& container);
    bool importKey(KeyWanted wanted, Text text);
    bool checkExportable(KeyHalf half);

    RsaEncryption encryption() const;
    void logBlockSettings(KeyHalf half, size_t inputSize);
    std::optional<size_t> blockCapacity();
    bool rsaEncryptBytes(ByteView in, bool usePrivateKey, DataBuffer& out);
    bool rsa_encrypt(ByteView in, KeyHalf half, DataBuffer& out);
    bool rsaDecryptBytes(ByteView in, bool usePrivateKey, DataBuffer& out);
    bool rsa_decrypt(ByteView in, KeyHalf half, DataBuffer& out);
    bool decryptBlock(ByteView block, KeyHalf half, DataBuffer& out);
    bool decryptToText(ByteView in, bool usePrivateKey, std::string& out);

    bool checkSignatureKey();
    bool rsaSignBytes(Text hashName, ByteView data, DataBuffer& out);
    bool rsa_sign(Text hashName, ByteView digest, DataBuffer& out);
    bool signEncoded(Text hashName, ByteView data, std::string& out);
    bool rsaVerifyBytes(HashId hash, ByteView data, ByteView signature, LogBase& log) const;
    bool rsaVerifyBytesAnyHash(Text hashName, ByteView data, ByteView signature);
    bool rsaVerifyHash(Text hashName, ByteView digest, ByteView signature);

    bool openSslPadAndSign(ByteView data, DataBuffer& out);
    bool openSslUnsignBytes(ByteView signature, DataBuffer& out);
    bool unsignToText(ByteView signature, std::string& out);

    // Still needed beside a certificate key: decryption takes its block size from here, and
    // verification uses this key alone.
    rsa_key key_;
    /// A certificate's key that does not leave its store, token or card. It signs and decrypts in place of `key_`.
    std::shared_ptr<const _vnPublicKey> certificateKey_;
    Pkcs1::OaepSettings oaep_;
    _vnCharset charset_;
};

}  // namespace vantrel
