// The message authentication codes of Ravar2.
#include "api/crypto/cls_ravar2.h"
#include "api/text/cls_bin_data.h"
#include "crypto/hash/hmac.h"
#include "crypto/hash/poly1305.h"
#include "frame/method_frame.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr auto kLight = MethodFrame::Header::VersionOnly;
constexpr size_t kMaxLoggedBytes = 400;

}  // namespace

DataBuffer& ClsRavar2::emptiedMacKey() {
    macKey_.secureClear();
    return macKey_;
}

bool ClsRavar2::macBuffer(MacId algorithm, ByteView data, DataBuffer& out) {
    if (algorithm == MacId::Umac) return false;
    if (algorithm == MacId::Hmac) return Hmac::doHmacToDb(data, macKey_, hashId_, out, log());
    if (macKey_.size() != _vnPoly1305::kKeySize) return log().fail("Poly1305 mac key must be 32 bytes (256 bits)");
    out.append(_vnPoly1305::computeMac(_vnPoly1305::Key(macKey_.view()), data).view());
    return true;
}

bool ClsRavar2::macEncoded(MacId algorithm, ByteView data, std::string& out) {
    DataBuffer mac;
    return macBuffer(algorithm, data, mac) && render(mac, out);
}

void ClsRavar2::SetHmacKeyBytes(ByteView key) {
    const MethodFrame call(*this, "SetHmacKeyBytes", kLight);
    emptiedMacKey().append(key);
}

void ClsRavar2::SetHmacKeyString(Text key) {
    const MethodFrame call(*this, "SetHmacKeyString", kLight);
    getConvertedCp(key, charset_.getCodePage(), emptiedMacKey());
}

void ClsRavar2::SetHmacKeyEncoded(Text key, Text encoding) {
    const MethodFrame call(*this, "SetHmacKeyEncoded", kLight);
    _clsEncode(encoding).decodeToBinary(key, emptiedMacKey(), true, log());
}

bool ClsRavar2::SetMacKeyBytes(ByteView key) {
    MethodFrame call(*this, "SetMacKeyBytes", kLight);
    emptiedMacKey().append(key);
    return finishVerbosely(call, true);
}

bool ClsRavar2::SetMacKeyString(Text key) {
    MethodFrame call(*this, "SetMacKeyString", kLight);
    return finishVerbosely(call, getConvertedCp(key, charset_.getCodePage(), emptiedMacKey()));
}

bool ClsRavar2::SetMacKeyEncoded(Text key, Text encoding) {
    MethodFrame call(*this, "SetMacKeyEncoded", kLight);
    return finishVerbosely(call, _clsEncode(encoding).decodeToBinary(key, emptiedMacKey(), true, log()));
}

bool ClsRavar2::HmacBytes(ByteView data, DataBuffer& out) {
    const MethodFrame call(*this, "HmacBytes", kLight);
    return macBuffer(MacId::Hmac, data, out);
}

bool ClsRavar2::HmacBytesENC(ByteView data, std::string& out) {
    const MethodFrame call(*this, "HmacBytesENC");
    return macEncoded(MacId::Hmac, data, out);
}

bool ClsRavar2::HmacString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "HmacString");
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(macBuffer(MacId::Hmac, bytes, out));
}

bool ClsRavar2::HmacStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "HmacStringENC");
    log().LogData("Charset", get_Charset());
    DataBuffer bytes;
    if (!textToBytes(text, bytes)) return false;
    log().LogData("hashAlg", get_HashAlgorithm());
    log().LogDataLong("hmacKeySize", macKey_.size());
    log().LogDataLong("numBytesToHash", bytes.size());
    if (log().verbose()) {
        const ByteView shown = bytes.view().first(std::min(bytes.size(), kMaxLoggedBytes));
        if (!shown.empty()) log().LogDataHex("dataBytesHex", shown);
        log().LogDataLong("hmacKeyLen", std::min(macKey_.size(), kMaxLoggedBytes));
    }
    if (!macEncoded(MacId::Hmac, bytes, out)) return call.finish(false);
    if (log().verbose()) {
        log().LogData("encodingMode", get_EncodingMode());
        log().LogData("result", out);
    }
    return call.finish(true);
}

bool ClsRavar2::MacBytes(ByteView data, DataBuffer& out) {
    const MethodFrame call(*this, "MacBytes", kLight);
    return macBuffer(macId_, data, out);
}

bool ClsRavar2::MacBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "MacBytesENC", kLight);
    return call.finish(macEncoded(macId_, data, out));
}

bool ClsRavar2::MacString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "MacString");
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(macBuffer(macId_, bytes, out));
}

bool ClsRavar2::MacStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "MacStringENC", kLight);
    if (log().verbose()) log().LogData("charset", get_Charset());
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(macEncoded(macId_, bytes, out));
}

bool ClsRavar2::MacBdENC(ClsBinData& binData, std::string& out) {
    MethodFrame call(*this, "MacBdENC");
    return call.finish(macEncoded(macId_, binData.data, out));
}

}  // namespace vantrel
