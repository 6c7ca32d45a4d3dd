// The signatures of Rsa that hold the data itself, as those of `openssl pkeyutl -sign` do.
#include "api/pubkey/cls_public_key.h"
#include "api/pubkey/cls_rsa.h"
#include "api/text/cls_bin_data.h"
#include "frame/method_frame.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {

// Signs the caller's bytes themselves, with no digest computed from them, and recovers them from a
// signature with the public half of the key. The public methods wrap openSslPadAndSign and
// openSslUnsignBytes, adding conversion of text, encoding of the signature or replacement of a
// binary object's content. Signing prefers the certificate key, while recovery works with key_.
// Byte order is settled here and not in the RSA calls: a signature is reversed after it is made
// and reversed back before it is opened.
bool ClsRsa::openSslPadAndSign(ByteView data, DataBuffer& out) {
    LogContextExitor context(log(), "openSslPadAndSign");
    log().LogDataLong("inputNumBytes", data.size());
    if (!checkSignatureKey()) return false;
    // A certificate key can sign while key_ is empty, so the modulus length is logged only when
    // key_ does the work.
    if (!certificateKey_) log().LogDataLong("modulusBitlen", get_NumBits());
    const bool isSigned = deliver(certificateKey_ ? certificateKey_->signHash(data, {HashId::None}, log())
                                                  : Rsa2::rsa_pad_and_sign(data, key_, KeyHalf::Private, log()),
                                  out);
    if (isSigned && LittleEndian) {
        if (log().verbose()) log().LogInfo("Byte swapping to produce little-endian output.");
        // The whole signature is reversed as one number: 01 02 03 becomes 03 02 01.
        std::reverse(out.begin(), out.end());
    }
    log().LogDataLong("signatureNumBytes", out.size());
    return isSigned;
}

bool ClsRsa::openSslUnsignBytes(ByteView signature, DataBuffer& out) {
    LogContextExitor context(log(), "openSslUnsignBytes");
    // The signature comes as a view of the caller's bytes, so the reversal is done on a copy.
    DataBuffer bigEndian(signature);
    if (LittleEndian) {
        if (log().verbose()) log().LogInfo("Byte swapping to little-endian.");
        std::reverse(bigEndian.begin(), bigEndian.end());
    }
    return deliver(Rsa2::rsa_unsign(bigEndian, key_, KeyHalf::Public, log()), out);
}

bool ClsRsa::unsignToText(ByteView signature, std::string& out) {
    // Limits the log entry alone: 255 recovered bytes are logged and 256 are not, but both are
    // returned in full.
    constexpr size_t kMaxLoggedBytes = 255;
    DataBuffer data;
    if (!openSslUnsignBytes(signature, data)) return false;
    if (!data.empty() && data.size() <= kMaxLoggedBytes) LogDataQP(log(), "qpResult", data);
    charsetBytesToString(data, out);
    return true;
}

bool ClsRsa::OpenSslSignBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "OpenSslSignBytes");
    return call.finish(openSslPadAndSign(data, out));
}

bool ClsRsa::OpenSslSignBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "OpenSslSignBytesENC");
    DataBuffer signature;
    return call.finish(openSslPadAndSign(data, signature) && render(signature, out));
}

bool ClsRsa::OpenSslSignString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "OpenSslSignString");
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(openSslPadAndSign(bytes, out));
}

bool ClsRsa::OpenSslSignStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "OpenSslSignStringENC");
    DataBuffer bytes, signature;
    // The steps run from left to right and stop at the first failure, so nothing is encoded unless
    // there is a signature.
    return textToBytes(text, bytes) && call.finish(openSslPadAndSign(bytes, signature) && render(signature, out));
}

bool ClsRsa::OpenSslSignBd(ClsBinData& binData) {
    MethodFrame call(*this, "OpenSslSignBd");
    DataBuffer signature;
    const bool succeeded = openSslPadAndSign(binData.data, signature);
    if (succeeded) binData.data = std::move(signature);
    return call.finish(succeeded);
}

// Yields the recovered data and has no expected value to compare it with. A caller who knows what
// should have been signed must compare out with it.
bool ClsRsa::OpenSslVerifyBytes(ByteView signature, DataBuffer& out) {
    MethodFrame call(*this, "OpenSslVerifyBytes");
    return call.finish(openSslUnsignBytes(signature, out));
}

bool ClsRsa::OpenSslVerifyBytesENC(Text encodedSignature, DataBuffer& out) {
    MethodFrame call(*this, "OpenSslVerifyBytesENC");
    return call.finish(openSslUnsignBytes(decoded(encodedSignature), out));
}

bool ClsRsa::OpenSslVerifyString(ByteView signature, std::string& out) {
    MethodFrame call(*this, "OpenSslVerifyString");
    return call.finish(unsignToText(signature, out));
}

bool ClsRsa::OpenSslVerifyStringENC(Text encodedSignature, std::string& out) {
    MethodFrame call(*this, "OpenSslVerifyStringENC");
    return call.finish(unsignToText(decoded(encodedSignature), out));
}

bool ClsRsa::OpenSslVerifyBd(ClsBinData& binData) {
    MethodFrame call(*this, "OpenSslVerifyBd");
    DataBuffer data;
    const bool succeeded = openSslUnsignBytes(binData.data, data);
    // On success the signature in the object gives way to the data it held; on failure the
    // signature stays.
    if (succeeded) binData.data = std::move(data);
    return call.finish(succeeded);
}

}  // namespace vantrel
