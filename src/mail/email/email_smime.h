// The protected forms of an e-mail for sending: opaque signed (application/pkcs7-mime, signed-data), clear-signed
// (multipart/signed) and encrypted (application/pkcs7-mime, enveloped-data). Each is a new tree on the source's
// settings; the source is not changed.
#pragma once

#include "crypto/cipher/cipher_id.h"
#include "crypto/hash/hash_id.h"
#include "mail/email/email2.h"

namespace vantrel {

class ProgressMonitor;
class SystemCerts;
class _clsCades;

struct SmimeSigning {
    bool embedCertChain = true;
    bool includeRootCert = true;
    bool usePss = false;
    const _clsCades& cades;
    std::string_view attachFilename;  ///< "smime.p7m" or "smime.p7s" by default
    SystemCerts& certs;
    ProgressMonitor& progress;
};

struct SmimeEncryption {
    CipherId cipher = CipherId::Aes;
    int keyLength = 128;
    HashId oaepHash = HashId::Sha256;
    HashId oaepMgfHash = HashId::Sha1;
    bool usePkcs1v15 = true;
    std::string_view attachFilename;  ///< "smime.p7m" by default
    SystemCerts& certs;
};

Email2Ptr createSignedData(Email2& source, const SmimeSigning& how, LogBase& log);
Email2Ptr createMultipartSigned(Email2& source, const SmimeSigning& how, LogBase& log);
Email2Ptr createPkcs7Mime(Email2& source, const SmimeEncryption& how, LogBase& log);

/// What a load's unwrapping met: the counts only grow, and the flags can only turn false once set.
void setSecurityResults(EmailCommon& common, bool securitySeen, bool signaturesValid, bool decrypted, int signedCount,
                        int encryptedCount);

}  // namespace vantrel
