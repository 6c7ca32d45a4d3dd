// The OpenSSH, RFC 4716 and XML texts of an SshKey.
#include "api/ssh/cls_ssh_key.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/secret_buffer.h"
#include "core/string_edit.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/openssl_key.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/pem_armour.h"
#include "crypto/keys/putty_key.h"
#include "crypto/keys/ssh_key_blobs.h"
#include "frame/method_frame.h"
#include "platform/entropy.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {
namespace {

constexpr size_t kPemLine = 64;
constexpr size_t kAesBlock = 16;
constexpr size_t kAes128Key = 16;
constexpr size_t kOpenSslSaltBytes = 8;

// The word before the blob of a one-line public key.
std::string_view publicKeyWord(const _vnPublicKey& key) {
    if (key.isRsa()) return "ssh-rsa";
    if (key.isEd25519()) return "ssh-ed25519";
    if (key.isEcc()) {
        const int bits = key.getBitLength();
        return bits <= 256 ? "ecdsa-sha2-nistp256" : bits <= 384 ? "ecdsa-sha2-nistp384" : "ecdsa-sha2-nistp521";
    }
    return "ssh-dss";
}

std::string_view traditionalLabel(const _vnPublicKey& key) {
    if (key.isRsa()) return "RSA PRIVATE KEY";
    if (key.isDsa()) return "DSA PRIVATE KEY";
    return "ECDSA PRIVATE KEY";
}

bool isPuttyText(std::string_view text) {
    return text.find(kPuttyFileMarker) != std::string_view::npos;
}

// AES-128-CBC with PKCS#7 padding under the key that OpenSSL derives from the password and the first 8 bytes of the IV.
DataBuffer encryptTraditional(ByteView der, std::string_view password, ByteView iv) {
    const DataBuffer key = deriveOpenSslKeyIv(HashId::Md5, kAes128Key, iv.first(kOpenSslSaltBytes), asBytes(password));
    DataBuffer padded = secretBuffer(der);
    const size_t pad = kAesBlock - der.size() % kAesBlock;
    for (size_t i = 0; i < pad; ++i) padded.appendChar(static_cast<uint8_t>(pad));
    DataBuffer chain(iv);
    DataBuffer encrypted;
    encrypted.extend(padded.size());
    Aes(key.view().first(kAes128Key)).cbcEncrypt(chain.data(), padded.view(), encrypted.data());
    return encrypted;
}

}  // namespace

bool ClsSshKey::ToOpenSshPublicKey(std::string& out) {
    MethodFrame call(*this, "ToOpenSshPublicKey");
    out.clear();
    DataBuffer blob;
    if (!SshMessage::keyToPublicKeyBlob(key_, blob, log())) return call.finish(false);
    out.append(publicKeyWord(key_)).append(" ");
    encodeBase64(blob.view(), out);
    out.append(" ").append(comment_);
    return call.finish(true);
}

bool ClsSshKey::ToRfc4716PublicKey(std::string& out) {
    MethodFrame call(*this, "ToRfc4716PublicKey");
    out.clear();
    DataBuffer blob;
    if (!SshMessage::keyToPublicKeyBlob(key_, blob, log())) return call.finish(false);
    out = "---- BEGIN SSH2 PUBLIC KEY ----\r\nComment: \"" + comment_ + "\"\r\n";
    encodeBase64Lines(blob.view(), out, kPemLine);
    out += "---- END SSH2 PUBLIC KEY ----\r\n";
    return call.finish(true);
}

bool ClsSshKey::FromOpenSshPublicKey(Text text) {
    MethodFrame call(*this, "FromOpenSshPublicKey");
    if (isPuttyText(text)) return call.finish(fromPuttyText(text, log()));
    comment_.clear();
    return call.finish(loadOpenSshPublicKey(text, key_, comment_, log()));
}

bool ClsSshKey::FromRfc4716PublicKey(Text text) {
    MethodFrame call(*this, "FromRfc4716PublicKey");
    if (isPuttyText(text)) return call.finish(fromPuttyText(text, log()));
    comment_.clear();
    if (containsSubstringNoCase(text, "COMMENT:"))
        return call.finish(loadRfc4716PublicKey(text, key_, comment_, log()));
    return call.finish(key_.loadAnyString(KeyWanted::Public, text, log()));
}

bool ClsSshKey::toTraditionalPem(bool encrypt, std::string& out, LogBase& log) {
    const auto der = key_.toPrivKeyDer(KeyForm::Traditional, log);
    if (!der) return false;
    const std::string_view label = traditionalLabel(key_);
    if (!encrypt) {
        appendPemBlock(label, der->view(), out);
        return true;
    }
    DataBuffer iv;
    fillRandom(iv.extend(kAesBlock));
    const XBurnAfterUsing password = password_.getSecString();
    const DataBuffer encrypted = encryptTraditional(der->view(), password, iv.view());
    const std::string fields = "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-128-CBC," + toHex(iv.view()) + "\r\n";
    appendPemBlock(label, encrypted.view(), out, fields);
    return true;
}

bool ClsSshKey::ToOpenSshPrivateKey(bool encrypt, std::string& out) {
    MethodFrame call(*this, "ToOpenSshPrivateKey");
    secureClear(out);
    if (!key_.isPrivateKey()) return call.fail("This is a public key.  A private key is required.");
    if (!key_.isEd25519()) return call.finish(toTraditionalPem(encrypt, out, log()));
    const XBurnAfterUsing password = password_.getSecString();
    const auto blob = toOpenSshKeyV1(key_, comment_, encrypt ? "aes256-ctr" : "none", password, log());
    if (!blob) return call.fail("failed to serialize to OpenSSH v1 key format.");
    appendPemBlock("OPENSSH PRIVATE KEY", blob->view(), out);
    // OpenSSH reads this form only with bare line feeds.
    std::erase(out, '\r');
    return call.finish(true);
}

bool ClsSshKey::fromOpenSshPrivateKey(Text text, LogBase& log) {
    if (isPuttyText(text)) return fromPuttyText(text, log);
    if (text.find("PUBLIC KEY") != Text::npos) {
        log.LogInfo("This is actually a public key and not a private key.");
        return false;
    }
    std::string fromFile;
    if (text.find("BEGIN") == Text::npos) {
        log.LogInfo("Did not find the word BEGIN in the private key content.");
        log.LogInfo("Perhaps a file path was passed.  Trying to load a file...");
        DataBuffer bytes = secretBuffer();
        if (!loadFileUtf8(text, bytes, log)) return log.fail("Failed to load file.");
        fromFile = ansiToUtf8(bytes.text());
        text = fromFile;
    }
    clearKey();
    const XBurnAfterUsing password = password_.getSecString();
    const bool loaded = key_.loadPem2(KeyWanted::Private, password, text, log);
    secureClear(fromFile);
    if (!loaded) {
        log.LogInfo(password.isEmpty()
                        ? "Did you forget to set the Password property on this SshKey object prior to loading this "
                          "private key?"
                        : "Check the password, it may be incorrect.");
    }
    return loaded;
}

bool ClsSshKey::FromOpenSshPrivateKey(Text text) {
    MethodFrame call(*this, "FromOpenSshPrivateKey");
    return call.finish(fromOpenSshPrivateKey(text, log()));
}

bool ClsSshKey::ToXml(std::string& out) {
    MethodFrame call(*this, "ToXml");
    out.clear();
    auto xml = key_.toXml(log());
    if (!xml) return call.finish(false);
    out = std::move(*xml);
    return call.finish(true);
}

bool ClsSshKey::FromXml(Text text) {
    MethodFrame call(*this, "FromXml");
    if (isPuttyText(text)) return call.finish(fromPuttyText(text, log()));
    return call.finish(key_.loadAnyString(KeyWanted::Private, text, log()));
}

}  // namespace vantrel
