// Ravar2: ciphers, digests, MACs, key derivation, CMS and conversions, all driven by the settings of one object.
// The methods are defined by topic in the files named below.
#pragma once

#include <map>

#include "crypto/cipher/crypt.h"
#include "crypto/hash/chosen_digest.h"
#include "crypto/secure_holders.h"
#include "frame/cls_base.h"
#include "pki/pkcs/cms_signing.h"
#include "pki/pkcs/last_signer_certs.h"
#include "pki/store/system_certs_holder.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"

namespace vantrel {

// Used below only in references and in return or parameter types, for which the names are enough;
// a source file that works with one of them needs its full header.
class ClsBinData;
class ClsCert;
class ClsCertChain;
class ClsHttp;
class ClsPrivateKey;
class ClsSecureString;
class ClsStream;
class ClsStringBuilder;
class MethodFrame;
class ProgressMonitor;
class StreamPump;

// The object carries two kinds of state. Settings stay in force until they are set again, so a
// caller sets them before the operation that needs them. The rest is work that outlives a call:
// the cipher of a message in chunks, running digests, certificate lists and the last decryption
// certificate.
class ClsRavar2 final : public ClsBase,
                        public _clsEncode,
                        public _clsCades,
                        public _clsLastSignerCerts,
                        public SystemCertsHolder {
public:
    /// The Http it was given may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    // Sets the ANSI charset, the protection of macKey_ and the fetcher in tsaHttp. The other
    // defaults are the member initializers in this header.
    ClsRavar2();

    // Settings (cls_ravar2.cpp)

    _vnSymSettings symSettings;
    // This and the public fields after it are assigned directly, so no setter checks or adjusts
    // the value, as put_HavalRounds does with its own.
    bool FirstChunk = true;
    bool LastChunk = true;
    std::string PbesAlgorithm = "des";
    XBurnAfterUsing PbesPassword;
    DataBuffer Salt;
    // The two OAEP hashes are separate settings and can be set while this is still false.
    bool OaepPadding = false;
    bool IncludeCertChain = true;

    // Gives the cost after clamping, so it can differ from the one that was set: 3 reads back as
    // 4.
    int get_BCryptWorkFactor() const { return bcryptWorkFactor_; }
    void put_BCryptWorkFactor(int cost);
    int get_BlockSize() const;
    Text get_Charset() const { return charset_.getName(); }
    void put_Charset(Text name);
    // The view is of a literal, either from the table of modes or "ecb", so it stays valid when
    // the mode changes later.
    Text get_CipherMode() const;
    void put_CipherMode(Text name);
    // The answer is fixed, and the setter ignores its argument: after setting "deflate" this still
    // gives "bzip2".
    Text get_CompressionAlgorithm() const { return "bzip2"; }
    void put_CompressionAlgorithm(Text) {}
    // Not const, because it opens a MethodFrame on the object.
    Text get_CryptAlgorithm();
    void put_CryptAlgorithm(Text name);
    // Returned as a string and not as a view, because the BLAKE2b names are put into lower case on
    // the way out and have no stored text to point to.
    std::string get_HashAlgorithm() const;
    void put_HashAlgorithm(Text name);
    int get_HavalRounds() const { return havalRounds_; }
    void put_HavalRounds(int rounds);
    // The counter is kept as 32 unsigned bits and passes through int in both directions: -1 is
    // stored as 4294967295 and reads back as -1.
    int get_InitialCount() const { return static_cast<int>(symSettings.initialCounter); }
    void put_InitialCount(int count) { symSettings.initialCounter = static_cast<uint32_t>(count); }
    int get_IterationCount() const { return iterationCount_; }
    void put_IterationCount(int count);
    DataBuffer get_IV() const;
    void put_IV(ByteView iv) { symSettings.setIv(iv); }
    Text get_MacAlgorithm() const;
    void put_MacAlgorithm(Text name);
    std::string get_OaepHash() const;
    void put_OaepHash(Text name);
    std::string get_OaepMgfHash() const;
    void put_OaepMgfHash(Text name);
    int get_PaddingScheme() const { return static_cast<int>(symSettings.paddingScheme); }
    // Any number is kept as given, whether or not the enum has a name for it, and reads back
    // unchanged.
    void put_PaddingScheme(int scheme) { symSettings.paddingScheme = PaddingScheme{scheme}; }
    Text get_Pkcs7CryptAlg() const;
    // Stores whatever id the lookup gives. It does not ask for the found flag, with which
    // put_CryptAlgorithm keeps the former cipher when a name is unknown.
    void put_Pkcs7CryptAlg(Text name) { pkcs7CipherId_ = _vnCrypt::cipherNameToId(name); }
    DataBuffer get_SecretKey() const { return symSettings.key; }
    void put_SecretKey(ByteView key);
    // Only a flag is stored, so the name that was set is not kept: "rsa-pss" reads back as
    // "RSASSA-PSS".
    Text get_SigningAlg() const { return usePss_ ? "RSASSA-PSS" : "PKCS1-V1_5"; }
    void put_SigningAlg(Text name);

    // Keys, IVs, salts, tags and random values (cls_ravar2_keys.cpp)

    void RandomizeKey();
    void RandomizeIV();
    DataBuffer GenerateSecretKey(Text password);
    bool GenEncodedSecretKey(Text password, Text encoding, std::string& out);
    void SetSecretKeyViaPassword(Text password);
    // The setters for key, IV and salt return nothing, while those for the AAD and the
    // authentication tag return a result that the caller can test.
    void SetEncodedKey(Text key, Text encoding);
    void SetEncodedIV(Text iv, Text encoding);
    void SetEncodedSalt(Text salt, Text encoding);
    bool SetEncodedAad(Text aad, Text encoding);
    bool SetEncodedAuthTag(Text tag, Text encoding);
    bool GetEncodedKey(Text encoding, std::string& out);
    bool GetEncodedIV(Text encoding, std::string& out);
    bool GetEncodedSalt(Text encoding, std::string& out);
    bool GetEncodedAad(Text encoding, std::string& out);
    bool GetEncodedAuthTag(Text encoding, std::string& out);
    bool GenRandomBytesENC(int numBytes, std::string& out);
    std::string GenerateUuid();

    // Encodings, charsets, whole files and compression (cls_ravar2_conversions.cpp)

    bool Encode(ByteView data, Text encoding, std::string& out);
    // The byte order decides how the number is laid out before it is encoded: in 4 bytes, 1 is 01
    // 00 00 00 in little-endian order and 00 00 00 01 in the other.
    bool EncodeInt(int value, int numBytes, bool littleEndian, Text encoding, std::string& out);
    bool Decode(Text text, Text encoding, DataBuffer& out);
    std::string EncodeString(Text text, Text charsetName, Text encoding);
    std::string DecodeString(Text text, Text charsetName, Text encoding);
    std::string ReEncode(Text text, Text fromEncoding, Text toEncoding);
    bool StringToBytes(Text text, Text charsetName, DataBuffer& out);
    bool BytesToString(ByteView data, Text charsetName, std::string& out);
    // The result is a view that owns nothing, so use it only while the text passed in is alive.
    Text TrimEndingWith(Text text, Text ending);
    bool ReadFile(Text path, DataBuffer& out);
    bool WriteFile(Text path, ByteView data);
    DataBuffer ByteSwap4321(ByteView data) const;
    bool CompressBytes(ByteView data, DataBuffer& out);
    bool CompressBytesENC(ByteView data, std::string& out);
    bool CompressString(Text text, DataBuffer& out);
    bool CompressStringENC(Text text, std::string& out);
    bool InflateBytes(ByteView data, DataBuffer& out);
    bool InflateBytesENC(Text encoded, DataBuffer& out);
    bool InflateString(ByteView data, std::string& out);
    bool InflateStringENC(Text encoded, std::string& out);

    // Encryption in memory (cls_ravar2_encrypt.cpp)

    bool EncryptBytes(ByteView data, DataBuffer& out);
    bool EncryptBytesENC(ByteView data, std::string& out);
    bool EncryptString(Text text, DataBuffer& out);
    bool EncryptStringENC(Text text, std::string& out);
    bool EncryptEncoded(Text encoded, std::string& out);
    bool EncryptSecureENC(ClsSecureString& secret, std::string& out);
    bool EncryptSb(ClsStringBuilder& source, ClsBinData& target);
    // The one argument is both input and output, so a caller who still needs the plaintext must
    // keep a copy.
    bool EncryptBd(ClsBinData& binData);
    bool DecryptBytes(ByteView data, DataBuffer& out);
    bool DecryptBytesENC(Text encoded, DataBuffer& out);
    bool DecryptString(ByteView data, std::string& out);
    bool DecryptStringENC(Text encoded, std::string& out);
    bool DecryptEncoded(Text encoded, std::string& out);
    bool DecryptSecureENC(Text encoded, ClsSecureString& target);
    bool DecryptSb(ClsBinData& source, ClsStringBuilder& target);
    bool DecryptBd(ClsBinData& binData);
    bool MySqlAesEncrypt(Text text, Text password, std::string& out);
    bool MySqlAesDecrypt(Text hex, Text password, std::string& out);

    // Encryption of streams and files (cls_ravar2_streams.cpp)

    bool EncryptStream(ClsStream& stream);
    bool DecryptStream(ClsStream& stream);
    bool VnEncryptFile(Text inPath, Text outPath);
    bool VnDecryptFile(Text inPath, Text outPath);

    // Digests and checksums (cls_ravar2_hashes.cpp)

    bool HashBytes(ByteView data, DataBuffer& out);
    bool HashBytesENC(ByteView data, std::string& out);
    bool HashString(Text text, DataBuffer& out);
    bool HashStringENC(Text text, std::string& out);
    bool HashBdENC(ClsBinData& binData, std::string& out);
    bool HashFile(Text path, DataBuffer& out);
    bool HashFileENC(Text path, std::string& out);
    // Begins a digest that the HashMore methods extend and HashFinal or HashFinalENC ends. The cut
    // between pieces does not matter to a digest: "ab" followed by "c" gives the same result as
    // "abc" at once.
    bool HashBeginBytes(ByteView data);
    bool HashBeginString(Text text);
    bool HashMoreBytes(ByteView data);
    bool HashMoreString(Text text);
    bool HashFinal(DataBuffer& out);
    bool HashFinalENC(std::string& out);
    // The return value is the checksum and not a success flag, so 0 does not prove a failure: the
    // CRC-32 of empty data is 0.
    uint32_t CrcBytes(Text algorithm, ByteView data);
    uint32_t CrcFile(Text algorithm, Text path);

    // MACs (cls_ravar2_macs.cpp)

    void SetHmacKeyBytes(ByteView key);
    void SetHmacKeyString(Text key);
    void SetHmacKeyEncoded(Text key, Text encoding);
    bool SetMacKeyBytes(ByteView key);
    bool SetMacKeyString(Text key);
    bool SetMacKeyEncoded(Text key, Text encoding);
    bool HmacBytes(ByteView data, DataBuffer& out);
    bool HmacBytesENC(ByteView data, std::string& out);
    bool HmacString(Text text, DataBuffer& out);
    bool HmacStringENC(Text text, std::string& out);
    bool MacBytes(ByteView data, DataBuffer& out);
    bool MacBytesENC(ByteView data, std::string& out);
    bool MacString(Text text, DataBuffer& out);
    bool MacStringENC(Text text, std::string& out);
    bool MacBdENC(ClsBinData& binData, std::string& out);

    // Key derivation, key wrap, bcrypt and one-time passwords (cls_ravar2_passwords.cpp)

    bool Pbkdf1(Text password, Text charsetName, Text hashAlg, Text salt, int iterationCount, int outputKeyBitLen,
                Text encoding, std::string& out);
    // The length counts bits: 256 asks for 32 bytes, which are 64 characters in hex. The iteration
    // count is an argument here, apart from the IterationCount setting.
    bool Pbkdf2(Text password, Text charsetName, Text hashAlg, Text salt, int iterationCount, int outputKeyBitLen,
                Text encoding, std::string& out);
    bool AesKeyWrap(Text kek, Text keyData, Text encoding, std::string& out);
    bool AesKeyUnwrap(Text kek, Text wrapped, Text encoding, std::string& out);
    bool BCryptHash(Text password, std::string& out);
    // A bcrypt hash carries its own cost and salt, so hashes made under another work factor can
    // still be checked.
    bool BCryptVerify(Text password, Text bcryptHash);
    bool Hotp(Text secret, Text secretEnc, Text counterHex, int numDigits, int truncOffset, Text hashAlg,
              std::string& out);
    // The time-based counter is the number of whole steps since t0: with t0 at 0, a step of 30 and
    // a time of 59, it is 1. From there on the password is computed as in Hotp.
    bool Totp(Text secret, Text secretEnc, Text t0, Text tNow, int tStep, int numDigits, int truncOffset, Text hashAlg,
              std::string& out);

    // CMS signing (cls_ravar2_sign.cpp)

    bool SetSigningCert(ClsCert& cert);
    bool SetSigningCert2(ClsCert& cert, ClsPrivateKey& privateKey);
    bool AddSigningCert(ClsCert& cert);
    // Optional, since the constructor already puts a fetcher in tsaHttp.
    void SetTsaHttpObj(ClsHttp& http);
    void ClearSigningCerts();
    // The Sign methods give a signature without the content, so the matching Verify methods ask
    // for the data again. The OpaqueSign methods put the content inside, and OpaqueVerify hands it
    // back.
    bool SignBytes(ByteView data, DataBuffer& out);
    bool SignBytesENC(ByteView data, std::string& out);
    bool SignString(Text text, DataBuffer& out);
    bool SignStringENC(Text text, std::string& out);
    bool SignSbENC(ClsStringBuilder& source, std::string& out);
    bool SignBdENC(ClsBinData& source, std::string& out);
    // The algorithm has to be named, because a digest does not show where it came from: 32 bytes
    // may be SHA-256 or SHA3-256.
    bool SignHashENC(Text encodedHash, Text hashAlg, Text hashEncoding, std::string& out);
    bool OpaqueSignBytes(ByteView data, DataBuffer& out);
    bool OpaqueSignBytesENC(ByteView data, std::string& out);
    bool OpaqueSignString(Text text, DataBuffer& out);
    bool OpaqueSignStringENC(Text text, std::string& out);
    bool OpaqueSignBd(ClsBinData& binData);
    bool CreateDetachedSignature(Text inPath, Text sigPath);
    bool CreateP7S(Text inPath, Text p7sPath);
    bool CreateP7M(Text inPath, Text p7mPath);
    bool CoSign(ClsBinData& cmsIn, ClsCert& cert, ClsBinData& cmsOut);

    // CMS verification (cls_ravar2_verify.cpp)

    bool SetVerifyCert(ClsCert& cert);
    bool VerifyBytes(ByteView data, ByteView signature);
    bool VerifyBytesENC(ByteView data, Text encodedSig);
    bool VerifyString(Text text, ByteView signature);
    bool VerifyStringENC(Text text, Text encodedSig);
    bool VerifySbENC(ClsStringBuilder& source, Text encodedSig);
    bool VerifyBdENC(ClsBinData& source, Text encodedSig);
    bool VerifyDetachedSignature(Text inPath, Text sigPath);
    bool VerifyP7S(Text inPath, Text p7sPath);
    bool OpaqueVerifyBytes(ByteView p7m, DataBuffer& out);
    bool OpaqueVerifyBytesENC(Text encodedP7m, DataBuffer& out);
    bool OpaqueVerifyString(ByteView p7m, std::string& out);
    bool OpaqueVerifyStringENC(Text encodedP7m, std::string& out);
    bool OpaqueVerifyBd(ClsBinData& binData);
    bool VerifyP7M(Text p7mPath, Text outPath);
    // The index counts the signers of the latest verification, since each new one drops the
    // signers of the message before.
    Ref<ClsCert> GetSignerCert(int index);
    Ref<ClsCert> GetLastCert();
    Ref<ClsCertChain> GetSignerCertChain(int index);
    bool HasSignatureSigningTime(int index);
    bool GetSignatureSigningTimeStr(int index, std::string& out);
    bool GetSignedAttributes(int signerIndex, ClsBinData& pkcs7, ClsStringBuilder& json);
    bool Pkcs7ExtractDigest(int signerIndex, Text pkcs7, std::string& out);

    // Public-key encryption (cls_ravar2_pki.cpp)

    bool SetEncryptCert(ClsCert& cert);
    void AddEncryptCert(ClsCert& cert);
    void ClearEncryptCerts() { encryptCerts_.clear(); }
    bool SetDecryptCert(ClsCert& cert);
    bool SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey);
    Ref<ClsCert> GetDecryptCert();

private:
    // Passed down as an argument, so that encryption and decryption share one set of methods for
    // memory, streams and files.
    enum class Direction { Encrypt, Decrypt };
    /// Whether a verbose log may show the plaintext.
    enum class SignatureFile { Der, DerOrBase64 };

    /// Where a piece of data lies in its message. Both are true for a whole message.
    struct ChunkPosition {
        // A message in three pieces has first and last as true and false, then false and false,
        // then false and true.
        bool first = true;
        bool last = true;
    };

    // Between the forms of arguments and bytes. All but the last append.
    bool textToBytes(Text text, DataBuffer& out);
    void charsetBytesToString(ByteView bytes, std::string& out);
    // Takes no encoding name, so the object's own encoding setting decides the form of the text.
    bool render(ByteView bytes, std::string& out) { return encodeBinary(bytes, out, true, log()); }
    DataBuffer decoded(Text encoded);

    /// For the methods that state their outcome only in a verbose log.
    static bool finishVerbosely(MethodFrame& call, bool success);

    // The road of all encryption and decryption (cls_ravar2_engine.cpp). `out` is empty before, and after a failure.
    bool encryptBytesNew(ByteView in, DataBuffer& out);
    bool decryptBytesNew(ByteView in, DataBuffer& out);
    bool cryptBytes(Direction direction, ChunkPosition position, ByteView in, DataBuffer& out);
    /// True for the schemes that take a message only in one piece.
    bool needsWholeMessage() const;
    // Has no ChunkPosition, because the schemes for which needsWholeMessage is true know no first
    // or middle piece.
    bool cryptWholeMessage(Direction direction, ByteView in, DataBuffer& out);
    bool cryptPbes(Direction direction, ByteView in, DataBuffer& out);
    // The view comes by reference so that it can be moved past the header. The salt header of
    // OpenSSL has 16 bytes, 8 of marker and 8 of salt, so 48 bytes of input hold 32 of ciphertext.
    bool checkOpenSslEnc(ByteView& in);
    bool isIdleChunk(Direction direction, ChunkPosition position, ByteView in) const;
    // Padding belongs only at the end of a message, hence isLast. With 16-byte blocks, a piece of
    // 20 bytes holds one full block and 4 bytes that have to wait for the next piece.
    bool cryptChunk(Direction direction, bool isLast, ByteView in, DataBuffer& out);
    std::unique_ptr<_vnCrypt> createCipher();
    bool checkAlgorithmAllowed();
    void cryptDetails(ByteView data);

    // Unlike decoded, this returns a result, so a caller can stop on input that does not decode.
    bool decodeInput(Text encoded, DataBuffer& out);
    bool encryptText(Text text, std::string& out, MethodFrame& call);
    bool decryptText(Text encoded, std::string& out);

    bool cryptStream(Direction direction, ClsStream& stream, MethodFrame& call);
    bool pumpChunks(Direction direction, StreamPump& pump);
    // A scheme that takes a message only in one piece cannot begin before the stream has ended, so
    // the content is held in memory as a whole.
    bool pumpWholeMessage(Direction direction, StreamPump& pump);
    bool vnEncDecFile(Direction direction, Text inPath, Text outPath, MethodFrame& call);
    bool cryptFileInPieces(Direction direction, Text inPath, Text outPath, MethodFrame& call);

    DataBuffer generateSecretKey(Text password);
    size_t ivSize() const;
    bool decodeSetting(Text text, Text encoding, DataBuffer& out);
    bool getEncoded(Text methodName, ByteView bytes, Text encoding, std::string& out);
    // Const, and returns an encoder of its own, so an encoding named for one call does not change
    // the setting of the object.
    _clsEncode encoderWithOwnOptions(Text encoding) const;

    HashChoice hashChoice() const;
    bool hashBuffer(ByteView data, DataBuffer& out);
    bool hashEncoded(ByteView data, std::string& out);
    bool hashFileToDb(Text path, DataBuffer& out, ProgressMonitor& progress);
    bool hashBeginDb(ByteView data);
    bool hashMoreDb(ByteView data);
    bool hashFinalDb(DataBuffer& out);

    // Buffers grow by append, as in put_SecretKey, so a new key written without emptying this one
    // first would only follow the old key.
    DataBuffer& emptiedMacKey();
    // The algorithm is an argument, so the Hmac methods need not depend on what macId_ is set to.
    bool macBuffer(MacId algorithm, ByteView data, DataBuffer& out);
    bool macEncoded(MacId algorithm, ByteView data, std::string& out);

    bool appendSigningCert(ClsCert& cert);
    CmsSigning signingChoices(CmsContent placement, MethodFrame& call);
    bool signsItidaForm(CmsContent placement) const;
    // An empty optional means failure, which keeps it apart from a buffer that merely has no
    // bytes.
    std::optional<DataBuffer> signBytes(ByteView content, CmsContent placement, MethodFrame& call);
    std::optional<DataBuffer> signText(Text text, CmsContent placement, MethodFrame& call);
    std::optional<DataBuffer> signFile(Text path, CmsContent placement, MethodFrame& call);
    std::optional<DataBuffer> signFileDetached(Text inPath, Text sigPath, MethodFrame& call);
    // Takes no placement, because with only a hash at hand there is no content to put inside the
    // message.
    std::optional<DataBuffer> cmsSignHash(ByteView hash, Text hashAlg, MethodFrame& call);
    // Accepts the optional just as the signing methods return it, so their callers need no test of
    // their own before rendering.
    bool renderSignature(const std::optional<DataBuffer>& signature, std::string& out);

    // However they end, these leave no signer of an earlier message behind.
    bool verifyDetachedSignature2(Pkcs7_SignedData::Content content, ByteView signature);
    bool verifyText(Text text, ByteView signature);
    bool verifyFile(Text path, Text sigPath, SignatureFile form);
    bool verifyOpaqueSignature(ByteView signedMessage, DataBuffer& content);
    bool verifyOpaqueText(ByteView signedMessage, std::string& out);

    bool appendEncryptCert(ClsCert& cert);
    bool takeDecryptCert(ClsCert& cert);
    std::shared_ptr<const _vnPublicKey> keyOfDecryptCert();
    bool encryptPki(ByteView in, DataBuffer& out);
    bool decryptPkcs7(ByteView in, DataBuffer& out);

    // The constructor and put_Charset both fall back on ANSI, so the conversions do not have to
    // deal with a charset that was never chosen.
    _vnCharset charset_;
    // Name and cipherId_ describe one cipher and must change together, as put_CryptAlgorithm does.
    // The defaults agree as well.
    std::string cipherName_ = "aes";
    CipherId cipherId_ = CipherId::Aes;
    // Kept apart from cipherId_, so setting CryptAlgorithm does not change the cipher of CMS
    // messages.
    CipherId pkcs7CipherId_ = CipherId::Aes;
    HashId hashId_ = HashId::Sha1;
    // OAEP uses one hash for the label and one for the mask, and the defaults differ. Both sides
    // must agree on each: a peer that assumes SHA-256 for both cannot decrypt what the defaults
    // produce.
    HashId oaepHash_ = HashId::Sha256;
    HashId oaepMgfHash_ = HashId::Sha1;
    MacId macId_ = MacId::Hmac;
    // An exponent: 10 means 2^10 = 1024 rounds, and each step up doubles the work. The setter
    // keeps it from 4 to 31.
    int bcryptWorkFactor_ = 10;
    // Stays from 3 to 5, the numbers of passes that HAVAL defines.
    int havalRounds_ = 3;
    int iterationCount_ = 1024;
    bool usePss_ = false;

    // The only MAC key of the object, for HMAC and the other algorithms alike. The constructor
    // calls setSecure on it before a key can go in.
    DataBuffer macKey_;
    /// As given to SetSecretKeyViaPassword, for data that begins with the salt header of OpenSSL.
    std::optional<vnSecureString> password_;
    /// The cipher of the message that is being passed in chunks, if there is one.
    std::unique_ptr<_vnCrypt> chunkCipher_;
    // Goes with chunkCipher_ and has to last from one piece to the next, because chaining and
    // counters continue where the previous piece ended.
    _vnCryptContext chunkContext_;
    /// The digests between HashBegin and HashFinal, one for each family of algorithms.
    std::map<HashId, ChosenDigest> runningDigests_;

    // Lists, because one CMS message can have several signers and several recipients.
    CertList signingCerts_;
    CertList encryptCerts_;
    Ref<Certificate> decryptCert_;
    /// As given to SetDecryptCert2. It is used in place of the certificate's own key.
    std::shared_ptr<const _vnPublicKey> decryptKey_;
    Ref<Certificate> lastDecryptCert_;
};

}  // namespace vantrel
