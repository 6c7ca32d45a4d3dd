#include "api/ssh/cls_ssh_key.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType sshKeyType = type<ClsSshKey>("SshKey", "One SSH user key with its comment, in the file forms of PuTTY and OpenSSH.", {logMembers(), optionMembers()}, {
    property<&ClsSshKey::get_Comment, &ClsSshKey::put_Comment>("Comment", "The comment that the key files carry."),
    property<&ClsSshKey::get_Password, &ClsSshKey::put_Password>("Password", "The password of encrypted key files, for reading and writing."),
    property<&ClsSshKey::get_IsPrivateKey>("IsPrivateKey", "Whether the private part of the key is held."),
    property<&ClsSshKey::get_IsRsaKey>("IsRsaKey", "Whether the key is an RSA key."),
    property<&ClsSshKey::get_IsDsaKey>("IsDsaKey", "Whether the key is a DSA key."),
    property<&ClsSshKey::get_KeyType>("KeyType", "\"rsa\", \"ecdsa\", \"ed25519\", \"dsa\" or \"none\"."),

    action<&ClsSshKey::FromOpenSshPrivateKey>("FromOpenSshPrivateKey(keyStr)", "Loads a private key from PEM text, a PuTTY file's text or a file named by the text."),
    action<&ClsSshKey::FromOpenSshPublicKey>("FromOpenSshPublicKey(keyStr)", "Loads a one-line OpenSSH public key and its comment."),
    action<&ClsSshKey::FromPuttyPrivateKey>("FromPuttyPrivateKey(keyStr)", "Loads the key and comment of a PuTTY private key file's text, decrypting with Password."),
    action<&ClsSshKey::FromRfc4716PublicKey>("FromRfc4716PublicKey(keyStr)", "Loads an RFC 4716 public key block and its comment."),
    action<&ClsSshKey::FromXml>("FromXml(xmlKey)", "Loads a key from its XML form or any other key text."),
    action<&ClsSshKey::GenerateDsaKey>("GenerateDsaKey(numBits)", "Makes a new DSA key pair."),
    action<&ClsSshKey::GenerateEcdsaKey>("GenerateEcdsaKey(curveName)", "Makes a new EC key pair on the named curve, such as secp256r1."),
    action<&ClsSshKey::GenerateEd25519Key>("GenerateEd25519Key()", "Makes a new Ed25519 key pair."),
    action<&ClsSshKey::GenerateRsaKey>("GenerateRsaKey(numBits, exponent)", "Makes a new RSA key pair; the exponent is always 65537."),
    action<&ClsSshKey::GenFingerprint>("GenFingerprint()", "Returns the MD5 fingerprint text of the key, such as \"ssh-rsa 2048 a1:b2:...\"."),
    action<&ClsSshKey::LoadText>("LoadText(filename)", "Returns the content of a text file."),
    action<&ClsSshKey::SaveText>("SaveText(strToSave, filename)", "Writes a text to a file that only its owner can read."),
    action<&ClsSshKey::ToOpenSshPrivateKey>("ToOpenSshPrivateKey(bEncrypt)", "Returns the private key as PEM text, encrypted with Password when asked."),
    action<&ClsSshKey::ToOpenSshPublicKey>("ToOpenSshPublicKey()", "Returns the one-line OpenSSH public key with the comment."),
    action<&ClsSshKey::ToPuttyPrivateKey>("ToPuttyPrivateKey(bEncrypt)", "Returns the key as a PuTTY private key file, encrypted with Password when asked."),
    action<&ClsSshKey::ToRfc4716PublicKey>("ToRfc4716PublicKey()", "Returns the public key as an RFC 4716 block."),
    action<&ClsSshKey::ToXml>("ToXml()", "Returns the key in its XML form: the private form when there is a private key."),
});

}  // namespace vantrel
