#pragma once

namespace vantrel {

/// The numbers by which the library names its ciphers.
enum class CipherId : int {
    Pki = 1,  // Pki, Pbes1 and Pbes2 only mark a choice in Ravar2; there is no cipher object for them
    Aes = 2,
    OldBlowfish = 3,
    Twofish = 4,
    None = 5,
    Blowfish = 6,
    Des = 7,  // single or triple, by the key length
    Rc2 = 8,
    Arc4 = 9,
    Pbes1 = 10,
    Pbes2 = 11,
    ChaCha20 = 12,
    BlowfishByName = 13,  // the name "blowfish", which Ravar2 resolves to one of the two variants
    AesKeyWrap = 333,     // only in PBES2
    Rc5 = 555,            // only in PBES2
    ChaCha20Alias = 444,
    TripleDes = 777,
};

/// Stream ciphers ignore every mode but Aead.
enum class CipherMode : int {
    Cbc = 0,
    Ecb = 1,
    Cfb = 2,
    Ctr = 3,
    Unsupported = 4,
    Ofb = 5,
    Gcm = 6,
    Aead = 7,  // ChaCha20-Poly1305
    Stream = 99,
};

}  // namespace vantrel
