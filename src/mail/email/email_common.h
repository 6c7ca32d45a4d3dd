// The settings that every part of one e-mail shares: its charset, a few switches, and what S/MIME found on loading.
#pragma once

#include <memory>
#include <string>

#include "pki/pkcs/signed_data.h"
#include "pki/x509/certificate.h"
#include "text/charset/code_pages.h"

namespace vantrel {

struct EmailCommon {
    /// Text bodies and encoded header words are written in this one; code page 0 until a body or a load chooses.
    _vnCharset charset;
    /// Tried first when a charset is chosen for 8-bit text.
    std::string preferredCharset;
    /// On the POP3 server the message came from; -1 otherwise.
    int pop3MessageNumber = -1;
    bool overwriteExisting = true;

    // What the last load found
    bool secureReceived = false;
    bool signaturesValid = false;
    bool decrypted = false;
    int numSigned = 0;
    int numEncrypted = 0;
    std::vector<FoundSigner> signers;
    CertList encrypterCerts;

    // How the e-mail is to be sent
    bool sendSigned = false;
    bool sendEncrypted = false;
    Ref<Certificate> signingCert;
    CertList encryptCerts;

    int codePage() const { return charset.getCodePage(); }
};

using EmailCommonPtr = std::shared_ptr<EmailCommon>;

}  // namespace vantrel
