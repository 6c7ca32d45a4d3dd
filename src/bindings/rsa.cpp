/*
 * Makes ClsRsa available to Python as the type Rsa, which does its work with a single key. The key
 * comes first, by generating, importing or taking it from a certificate; encryption, decryption,
 * signing and verifying then use it together with the padding, hash, charset and byte-order
 * settings kept on the object. Most operations come in variants that differ in how data goes in
 * and out: raw bytes, text in Charset, a BinData, or the ENC forms that go through EncodingMode.
 * Both sides of an exchange therefore need matching settings, not just matching keys.
 */
#include "api/pki/cls_cert.h"
#include "api/pki/cls_rsa_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_rsa.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

// OaepPadding switches two schemes at once, OAEP for encryption and PSS for signatures. Encryption
// works by blocks: a 2048-bit key has 256-byte blocks, and PKCS#1 v1.5 padding takes at least 11,
// leaving 245, so 300 bytes need two blocks and give 512. A PssSaltLen of -1 with SHA-256 means 32
// bytes. The OpenSslSign calls skip the hash, so their signatures pair with OpenSslVerify, which
// returns the data instead of a yes or no. VerifyBytes tries other hashes too, so success does not
// show that hashAlgorithm matched. SetX509Cert is a function outside ClsRsa, unlike its
// neighbours.
const PythonType rsaType = type<ClsRsa>("Rsa", "Encrypts, decrypts, signs and verifies with one RSA key.", {logMembers()}, {
    property<&ClsRsa::get_Charset, &ClsRsa::put_Charset>("Charset", "The charset of text arguments and results. The name of a binary encoding is allowed too."),
    property<&ClsRsa::get_EncodingMode, &ClsRsa::put_EncodingMode>("EncodingMode", "The binary-to-text encoding of the methods that end in ENC."),
    property<&ClsRsa::get_NumBits>("NumBits", "The size of the key; 0 without one."),
    property<&ClsRsa::get_OaepHash, &ClsRsa::put_OaepHash>("OaepHash", "The digest of OAEP."),
    property<&ClsRsa::get_OaepMgfHash, &ClsRsa::put_OaepMgfHash>("OaepMgfHash", "The digest of the OAEP mask function."),
    field<&ClsRsa::LittleEndian>("LittleEndian", "Reverses signatures as a whole, and ciphertexts in groups of four bytes."),
    field<&ClsRsa::NoUnpad>("NoUnpad", "Makes decryption return whole blocks with their padding."),
    field<&ClsRsa::OaepPadding>("OaepPadding", "OAEP for encryption and PSS for signatures, instead of PKCS#1 v1.5."),
    field<&ClsRsa::PssSaltLen>("PssSaltLen", "The salt length of PSS signatures. Negative means the length of the digest."),

    action<&ClsRsa::GenerateKey>("GenerateKey(numBits)", "Generates a key of 512 to 8192 bits."),
    action<&ClsRsa::ImportPublicKey>("ImportPublicKey(keyText)", "Takes the key from PEM, XML, JWK or another text form."),
    action<&ClsRsa::ImportPrivateKey>("ImportPrivateKey(keyText)", "Takes the private key from PEM, XML, JWK or another text form."),
    action<&ClsRsa::ImportPublicKeyObj>("ImportPublicKeyObj(publicKey)", "Takes the key of a PublicKey."),
    action<&ClsRsa::ImportPrivateKeyObj>("ImportPrivateKeyObj(privateKey)", "Takes the key of a PrivateKey."),
    action<&ClsRsa::ExportPublicKey>("ExportPublicKey()", "Returns the public key as XML."),
    action<&ClsRsa::ExportPrivateKey>("ExportPrivateKey()", "Returns the private key as XML."),
    action<&ClsRsa::ExportPublicKeyObj>("ExportPublicKeyObj()", "Returns the key as a PublicKey."),
    action<&ClsRsa::ExportPrivateKeyObj>("ExportPrivateKeyObj()", "Returns the key as a PrivateKey."),
    action<&ClsRsa::VerifyPrivateKey>("VerifyPrivateKey(keyText)", "Tells whether the numbers of a key belong together."),
    action<&SetX509Cert>("SetX509Cert(cert, usePrivateKey)", "Uses the public or the private key of a certificate, even one that cannot be exported."),
    action<&ClsRsa::SnkToXml>("SnkToXml(path)", "Returns the key of a strong-name key file as XML."),

    action<&ClsRsa::EncryptBytes>("EncryptBytes(data, usePrivateKey)", "Encrypts bytes of any length, block by block."),
    action<&ClsRsa::EncryptBytesENC>("EncryptBytesENC(data, usePrivateKey)", "Encrypts bytes to text in EncodingMode."),
    action<&ClsRsa::EncryptString>("EncryptString(text, usePrivateKey)", "Encrypts a text in Charset."),
    action<&ClsRsa::EncryptStringENC>("EncryptStringENC(text, usePrivateKey)", "Encrypts a text in Charset to text in EncodingMode."),
    action<&ClsRsa::EncryptBd>("EncryptBd(binData, usePrivateKey)", "Encrypts a BinData in place."),
    action<&ClsRsa::DecryptBytes>("DecryptBytes(data, usePrivateKey)", "Decrypts bytes."),
    action<&ClsRsa::DecryptBytesENC>("DecryptBytesENC(text, usePrivateKey)", "Decrypts text in EncodingMode to bytes."),
    action<&ClsRsa::DecryptString>("DecryptString(data, usePrivateKey)", "Decrypts bytes to a text in Charset."),
    action<&ClsRsa::DecryptStringENC>("DecryptStringENC(text, usePrivateKey)", "Decrypts text in EncodingMode to a text in Charset."),
    action<&ClsRsa::DecryptBd>("DecryptBd(binData, usePrivateKey)", "Decrypts a BinData in place."),

    action<&ClsRsa::SignBytes>("SignBytes(data, hashAlgorithm)", "Hashes and signs bytes."),
    action<&ClsRsa::SignBytesENC>("SignBytesENC(data, hashAlgorithm)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::SignString>("SignString(text, hashAlgorithm)", "Hashes and signs a text in Charset."),
    action<&ClsRsa::SignStringENC>("SignStringENC(text, hashAlgorithm)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::SignHash>("SignHash(hash, hashAlgorithm)", "Signs a digest."),
    action<&ClsRsa::SignHashENC>("SignHashENC(encodedHash, hashAlgorithm)", "The same, with both in EncodingMode."),
    query<&ClsRsa::SignBd>("SignBd(data, hashAlgorithm, signature)", "Hashes and signs one BinData into another."),
    query<&ClsRsa::VerifyBytes>("VerifyBytes(data, hashAlgorithm, signature)", "Verifies a signature over bytes. The other padding and the common hashes are tried too."),
    query<&ClsRsa::VerifyBytesENC>("VerifyBytesENC(data, hashAlgorithm, encodedSignature)", "The same, with the signature in EncodingMode."),
    query<&ClsRsa::VerifyString>("VerifyString(text, hashAlgorithm, signature)", "Verifies a signature over a text in Charset."),
    query<&ClsRsa::VerifyStringENC>("VerifyStringENC(text, hashAlgorithm, encodedSignature)", "The same, with the signature in EncodingMode."),
    query<&ClsRsa::VerifyHash>("VerifyHash(hash, hashAlgorithm, signature)", "Verifies a signature over a digest."),
    query<&ClsRsa::VerifyHashENC>("VerifyHashENC(encodedHash, hashAlgorithm, encodedSignature)", "The same, with both in EncodingMode."),
    action<&ClsRsa::VerifyBd>("VerifyBd(data, hashAlgorithm, signature)", "Verifies the signature in one BinData over another."),

    action<&ClsRsa::OpenSslSignBytes>("OpenSslSignBytes(data)", "Signs short data as it is, without a hash."),
    action<&ClsRsa::OpenSslSignBytesENC>("OpenSslSignBytesENC(data)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::OpenSslSignString>("OpenSslSignString(text)", "Signs a short text in Charset as it is."),
    action<&ClsRsa::OpenSslSignStringENC>("OpenSslSignStringENC(text)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::OpenSslSignBd>("OpenSslSignBd(binData)", "Replaces short data by its signature."),
    action<&ClsRsa::OpenSslVerifyBytes>("OpenSslVerifyBytes(signature)", "Returns the data that OpenSslSignBytes signed."),
    action<&ClsRsa::OpenSslVerifyBytesENC>("OpenSslVerifyBytesENC(encodedSignature)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::OpenSslVerifyString>("OpenSslVerifyString(signature)", "Returns the text that OpenSslSignString signed."),
    action<&ClsRsa::OpenSslVerifyStringENC>("OpenSslVerifyStringENC(encodedSignature)", "The same, with the signature in EncodingMode."),
    action<&ClsRsa::OpenSslVerifyBd>("OpenSslVerifyBd(binData)", "Replaces a signature by the data that it holds."),
});

}  // namespace vantrel
