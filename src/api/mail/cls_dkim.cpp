#include "api/mail/cls_dkim.h"

#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"

namespace vantrel {

void ClsDkim::put_DkimCanon(Text canon) {
    CritSecExitor lock(objectLock());
    dkim.canon = lowerAscii(trimmed(canon)) == "simple" ? "simple" : "relaxed";
}

bool ClsDkim::sign(Scheme scheme, DataBuffer& message, DataBuffer& out, LogBase& log) {
    return scheme == Scheme::Dkim ? addDkimSig(message, dkim, dkimKey_, out, log)
                                  : addDomainKeySig(message, domainKey, domainKeyKey_, out, log);
}

bool ClsDkim::AddDkimSignature(ByteView mime, DataBuffer& out) {
    MethodFrame call(*this, "AddDkimSignature");
    out.clear();
    DataBuffer message(mime);
    return call.finish(sign(Scheme::Dkim, message, out, call.log()));
}

bool ClsDkim::AddDomainKeySignature(ByteView mime, DataBuffer& out) {
    MethodFrame call(*this, "AddDomainKeySignature");
    out.clear();
    DataBuffer message(mime);
    return call.finish(sign(Scheme::DomainKeys, message, out, call.log()));
}

bool ClsDkim::signBinData(Text method, Scheme scheme, ClsBinData& binData) {
    MethodFrame call(*this, method);
    DataBuffer signedMime;
    if (!sign(scheme, binData.data, signedMime, call.log())) return call.finish(false);
    binData.data = std::move(signedMime);
    return call.finish(true);
}

bool ClsDkim::DkimSign(ClsBinData& binData) {
    return signBinData("DkimSign", Scheme::Dkim, binData);
}

bool ClsDkim::DomainKeySign(ClsBinData& binData) {
    return signBinData("DomainKeySign", Scheme::DomainKeys, binData);
}

bool ClsDkim::loadKey(Text method, Scheme scheme, Text keyText, Text password) {
    MethodFrame call(*this, method);
    return call.finish(keyOf(scheme).loadAnyStringPw(KeyWanted::Private, keyText, password, call.log()));
}

bool ClsDkim::loadKeyBytes(Text method, Scheme scheme, ByteView keyBytes, Text password, Text pathTag, Text path) {
    MethodFrame call(*this, method);
    DataBuffer fromFile;
    fromFile.setSecure();
    if (!pathTag.empty()) {
        call.log().LogData(pathTag, path);
        if (!loadFileUtf8(path, fromFile, call.log())) return call.finish(false);
        keyBytes = fromFile.view();
    }
    return call.finish(keyOf(scheme).loadAnyOptionalPw(KeyWanted::Private, keyBytes, password, call.log()));
}

bool ClsDkim::LoadDkimPk(Text keyText, Text password) {
    return loadKey("LoadDkimPk", Scheme::Dkim, keyText, password);
}

bool ClsDkim::LoadDkimPkBytes(ByteView keyBytes, Text password) {
    return loadKeyBytes("LoadDkimPkBytes", Scheme::Dkim, keyBytes, password);
}

bool ClsDkim::LoadDkimPkFile(Text path, Text password) {
    return loadKeyBytes("LoadDkimPkFile", Scheme::Dkim, {}, password, "filePath", path);
}

bool ClsDkim::LoadDomainKeyPk(Text keyText, Text password) {
    return loadKey("LoadDomainKeyPk", Scheme::DomainKeys, keyText, password);
}

bool ClsDkim::LoadDomainKeyPkBytes(ByteView keyBytes, Text password) {
    return loadKeyBytes("LoadDomainKeyPkBytes", Scheme::DomainKeys, keyBytes, password);
}

bool ClsDkim::LoadDomainKeyPkFile(Text path, Text password) {
    return loadKeyBytes("LoadDomainKeyPkFile", Scheme::DomainKeys, {}, password, "path", path);
}

bool ClsDkim::setKey(Text method, Scheme scheme, ClsPrivateKey& key) {
    MethodFrame call(*this, method);
    return call.finish(keyOf(scheme).copyFrom(key.key, call.log()));
}

bool ClsDkim::SetDkimPrivateKey(ClsPrivateKey& key) {
    return setKey("SetDkimPrivateKey", Scheme::Dkim, key);
}

bool ClsDkim::SetDomainKeyPrivateKey(ClsPrivateKey& key) {
    return setKey("SetDomainKeyPrivateKey", Scheme::DomainKeys, key);
}

}  // namespace vantrel
