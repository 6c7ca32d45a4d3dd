// ASN.1 and the key formats.
#include "asn1/asn1.h"
#include "asn1/asn_xml.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/public_key.h"
#include "entry.h"
#include "fixtures.h"
#include "pki/card/container_map.h"
#include "pki/card/minidriver_keys.h"

namespace vantrel::fuzz {

namespace {

// Decodes ASN.1, keys and card records, and uses whatever came out. Here the input is taken as
// DER, re-encoded, turned into XML and back. The key entries differ only in the loaders they try;
// a key that loads goes on to useKey, which exports it, signs, verifies, encrypts and decrypts.
void asn1(ByteView input, LogBase& log) {
    size_t consumed = 0;
    DataBuffer der;
    if (const Asn1Ptr tree = Asn1::DecodeToAsn(input, consumed, log)) ignore(tree->EncodeToDer(der, log));
    std::string xml;
    // Input that is not DER is taken as XML text instead, so the way back is tried for both kinds.
    if (!der_to_xml(input, {.firstConstructedOnly = false}, xml, log)) xml = asText(input);
    ignore(xmlTextToDer(xml, der, log));
}

/// Whatever numbers a key was loaded with, writing and using it must be safe.
void useKey(const _vnPublicKey& key, LogBase& log) {
    ignore(key.toDer(KeyForm::Traditional, log), key.toXml(log), key.toPubKeyJwk(JwkOrder::Usual, log));
    ignore(key.toSubjectPublicKeyInfo(log), key.getSshFingerprint(), key.getKeyMatchString());
    const ByteView message = asBytes("message");
    // The parity of the key length picks the padding: 2048 bits sign without PSS, 2047 bits with
    // it.
    const SignatureOptions how{.usePss = key.getBitLength() % 2 != 0};
    const auto signature = key.signData(message, how, log);
    // A key that cannot sign still gets a verification, with the message itself passed as the
    // signature.
    ignore(key.verifyData(signature ? signature->view() : message, message, how, log));
    if (const auto block = key.encrypt(message, {}, log)) ignore(key.decrypt(*block, {}, log));
}

void keyBinary(ByteView input, LogBase& log) {
    _vnPublicKey key;
    // The loaders run in this order until one accepts the input, and all of them fill the same key
    // object.
    if (key.loadAnyDerPw(input, kPassword, log) || loadOpenSshKeyV1(input, kPassword, key, log) ||
        key.loadPrivateKey(input, kPassword, log)) {
        useKey(key, log);
    }
}

void keyText(ByteView input, LogBase& log) {
    _vnPublicKey key;
    // The private form is tried first, because only a key with a private half gives useKey
    // something to sign with.
    if (key.loadPrivateKey(input, kPassword, log) || key.loadAnyFormat(KeyWanted::Public, input, log)) useKey(key, log);
}

/// A card module's public key, or a card's container map.
void cardKeyBlob(ByteView input, LogBase& log) {
    if (const auto key = decodeCardPublicKeyBlob(input, log)) useKey(*key, log);
    // The map works on a buffer of its own, as setName below changes records while the input is
    // read-only. The buffer is declared first and so outlives the map.
    DataBuffer bytes(input);
    ContainerMap map(bytes);
    for (size_t i = 0; i < map.size(); ++i) {
        ContainerRecord record = map.record(i);
        ignore(record.name(), record.signatureKeyBits() + record.exchangeKeyBits(), record.isValid());
        record.setName(record.name());
    }
}

}  // namespace

Entries keyEntries() {
    return {{"asn1", asn1}, {"card_key_blob", cardKeyBlob}, {"key_binary", keyBinary}, {"key_text", keyText}};
}

}  // namespace vantrel::fuzz
