// What a PKCS#11 module and the smart-card reader service answer. The stand-ins of modules/ read their answers from
// a file that the entry writes.
#include "api/card/cls_pkcs11.h"
#include "api/card/cls_scard.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_table.h"
#include "entry.h"
#include "fixtures.h"
#include "pki/x509/certificate.h"

namespace vantrel::fuzz {

namespace {

// Plays recorded answers against the PKCS#11 and smart-card classes. Each entry first writes the
// input to card-answers and only then points its class at the answering library, because the file
// has to exist before the library is asked anything. The calls then follow the order of a real
// session: open, log in, list and use, close. Certificates found on the token end up here, where
// their key signs one fixed digest twice, the second time with PSS; a certificate without a
// private key is passed over.
void signWithCardKey(const ClsCert& cert, LogBase& log) {
    const auto key = cert.certificate() ? cert.certificate()->privateKey() : nullptr;
    if (!key) return;
    const uint8_t digest[32] = {1, 2, 3};
    ignore(key->signHash(digest, {}, log));
    ignore(key->signHash(digest, {.usePss = true}, log));
}

void pkcs11Answers(ByteView input, LogBase& log) {
    asFile(input, "card-answers");
    const auto discovered = makeRef<ClsJsonObject>();
    const auto tokens = makeRef<ClsPkcs11>();
    tokens->put_SharedLibPath(PKCS11_ANSWERS_MODULE);
    ignore(tokens->Discover(1, *discovered), discovered->Emit());

    // A second object, so that the session does not start from whatever state discovery left
    // behind.
    const auto module = makeRef<ClsPkcs11>();
    module->put_SharedLibPath(PKCS11_ANSWERS_MODULE);
    if (!module->Initialize() || !module->OpenSession(-1, 1)) return;
    // The result is dropped on purpose of coverage: the certificate search below also runs after a
    // refused login.
    ignore(module->Login(1, "0000"));
    if (!module->FindAllCerts()) return;
    // The count comes from the answers, so it is capped: a token that claims 500 certificates
    // still costs four rounds.
    for (int i = 0; i < module->get_NumCerts() && i < 4; ++i) {
        const auto cert = makeRef<ClsCert>();
        if (module->GetCert(i, *cert)) signWithCardKey(*cert, log);
    }
    ignore(module->FindCert("subjectCN", "localhost", *makeRef<ClsCert>()));
    ignore(module->Logout(), module->CloseSession());
}

void pcscAnswers(ByteView input, LogBase&) {
    asFile(input, "card-answers");
    const auto scard = makeRef<ClsSCard>();
    scard->put_PcscLibPath(PCSC_ANSWERS_MODULE);
    if (!scard->EstablishContext("user")) return;
    const auto readers = makeRef<ClsStringTable>();
    ignore(scard->ListReaders(*readers), scard->ListReaderGroups(*makeRef<ClsStringTable>()));
    ignore(scard->FindSmartcards(*makeRef<ClsJsonObject>()));
    ignore(scard->GetStatusChange(0, *readers, *makeRef<ClsJsonObject>()));
    // Gives Connect a name to try when the reader list has no first item.
    std::string reader = "Reader 0";
    ignore(readers->StringAt(0, reader));
    if (scard->Connect(reader, "shared", "no_preference")) {
        const auto response = makeRef<ClsBinData>();
        ignore(scard->CheckStatus(), scard->get_CardAtr(), scard->get_ReaderStatus());
        ignore(scard->TransmitHex("T1", "00A4040007A0000000041010", *response, 258));
        ignore(scard->TransmitHex("T1", "00C0000000", *response, 0), scard->BeginTransaction());
        ignore(scard->GetAttrib("ATR_STRING", *response), scard->GetAttribStr("VENDOR_NAME"));
        ignore(scard->GetAttribUint("CHANNEL_ID"), scard->SendControlHex(0x42000D48, "", *response));
        ignore(scard->EndTransaction("leave"), scard->Reconnect("shared", "t0", "reset"));
        ignore(scard->Disconnect("unpower"));
    }
    // Reached whether or not Connect succeeded, so each established context is released.
    ignore(scard->ReleaseContext());
}

}  // namespace

Entries cardEntries() {
    return {{"pkcs11_answers", pkcs11Answers}, {"pcsc_answers", pcscAnswers}};
}

}  // namespace vantrel::fuzz
