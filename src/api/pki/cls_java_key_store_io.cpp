// The forms that a whole JavaKeyStore is loaded from and converted to.
#include <functional>

#include "api/json/cls_json_object.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pem.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "pki/pkcs/jwk_set.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

// Keys that the password does not open are passed over. One that is refused ends the conversion.
template <class Target, auto addKey, auto addCertificate>
Ref<Target> convert(const JksStore& store, std::string_view password, LogBase& log) {
    auto target = makeRef<Target>();
    for (const JksPrivateKey& entry : store.privateKeys) {
        const auto key = entry.getPrivateKey(password, log);
        const auto chain = key ? entry.getCertChain(log) : std::nullopt;
        if (chain && !std::invoke(addKey, *target, *key, *chain, log)) return target;
    }
    for (const JksTrustedCert& entry : store.trustedCerts) {
        if (entry.certificate) std::invoke(addCertificate, *target, entry.certificate, log);
    }
    return target;
}

}  // namespace

bool ClsJavaKeyStore::load(Text method, Text password, ByteView data) {
    MethodFrame call(*this, method);
    log().LogDataLong("dataLen", data.size());
    return call.finish(store.loadJksBinary(password, data, log()));
}

bool ClsJavaKeyStore::LoadBd(Text password, ClsBinData& data) {
    return load("LoadBd", password, data.data);
}

bool ClsJavaKeyStore::LoadBinary(Text password, ByteView data) {
    return load("LoadBinary", password, data);
}

bool ClsJavaKeyStore::LoadEncoded(Text password, Text encodedData, Text encoding) {
    MethodFrame call(*this, "LoadEncoded");
    log().LogDataLong("encodedStrLen", encodedData.size());
    log().LogData("encoding", encoding);
    DataBuffer data;
    if (!appendEncoded(data, encodedData, encoding)) return call.fail("Invalid encoded data.");
    return call.finish(store.loadJksBinary(password, data, log()));
}

bool ClsJavaKeyStore::LoadFile(Text password, Text path) {
    MethodFrame call(*this, "LoadFile");
    log().LogData("path", path);
    DataBuffer data;
    return call.finish(loadFileUtf8(path, data, log()) && store.loadJksBinary(password, data, log()));
}

bool ClsJavaKeyStore::LoadJwkSet(Text password, ClsJsonObject& set) {
    MethodFrame call(*this, "LoadJwkSet");
    return call.finish(loadJwkSet(set, password, store, log()));
}

bool ClsJavaKeyStore::ToBinary(Text password, DataBuffer& out) {
    MethodFrame call(*this, "ToBinary");
    return call.finish(deliver(store.jksToDb(password, log()), out));
}

bool ClsJavaKeyStore::ToEncodedString(Text password, Text encoding, std::string& out) {
    MethodFrame call(*this, "ToEncodedString");
    log().LogData("encoding", encoding);
    const auto file = store.jksToDb(password, log());
    return call.finish(file && encodeBytesByName(encoding, *file, out));
}

bool ClsJavaKeyStore::ToFile(Text password, Text path) {
    MethodFrame call(*this, "ToFile");
    log().LogData("outPath", path);
    const auto file = store.jksToDb(password, log());
    // A store of trusted certificates is meant for others to read.
    const bool hasKeys = !store.privateKeys.empty() || !store.secretKeys.empty();
    return call.finish(file && (hasKeys ? writeSecretFile : writeFileUtf8)(path, *file, log()));
}

bool ClsJavaKeyStore::ToJwkSet(Text password, ClsStringBuilder& out) {
    MethodFrame call(*this, "ToJwkSet");
    out.text.appendUtf8(toJwkSet(store, password, log()));
    return call.finish(true);
}

Ref<ClsPem> ClsJavaKeyStore::ToPem(Text password) {
    MethodFrame call(*this, "ToPem");
    return call.finish(convert<ClsPem, &ClsPem::addPrivateKey2, &ClsPem::addCertificate>(store, password, log()));
}

Ref<ClsPfx> ClsJavaKeyStore::ToPfx(Text password) {
    MethodFrame call(*this, "ToPfx");
    return call.finish(convert<ClsPfx, &ClsPfx::addPfxPrivateKey, &ClsPfx::addCertWithoutKey>(store, password, log()));
}

}  // namespace vantrel
