// What a PKCS#11 module answers. The module of modules/pkcs11_answers.cpp reads its answers from a file.
#include "api/card/cls_pkcs11.h"
#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "entry.h"
#include "fixtures.h"
#include "pki/x509/certificate.h"

namespace vantrel::fuzz {

namespace {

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

    const auto module = makeRef<ClsPkcs11>();
    module->put_SharedLibPath(PKCS11_ANSWERS_MODULE);
    if (!module->Initialize() || !module->OpenSession(-1, 1)) return;
    ignore(module->Login(1, "0000"));
    if (!module->FindAllCerts()) return;
    for (int i = 0; i < module->get_NumCerts() && i < 4; ++i) {
        const auto cert = makeRef<ClsCert>();
        if (module->GetCert(i, *cert)) signWithCardKey(*cert, log);
    }
    ignore(module->FindCert("subjectCN", "localhost", *makeRef<ClsCert>()));
    ignore(module->Logout(), module->CloseSession());
}

}  // namespace

Entries cardEntries() {
    return {{"pkcs11_answers", pkcs11Answers}};
}

}  // namespace vantrel::fuzz
