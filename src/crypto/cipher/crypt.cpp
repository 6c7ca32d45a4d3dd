// Whole-buffer, chunked and streamed encryption: padding, tags and the cutting of input into whole units.
#include "crypto/cipher/crypt.h"

#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

// Part of the format: it decides where the tag of a streamed ChaCha20-Poly1305 message goes.
constexpr size_t kSourceChunkSize = 64000;

// Hands out a source chunk by chunk, reading one ahead to know which is the last.
class ChunkReader {
public:
    // `remaining_` counts the bytes that may still be asked of the source, so UINT64_MAX simply
    // means reading until the source runs dry.
    ChunkReader(_vnDataSource& source, uint64_t byteCount) : source_(source), remaining_(byteCount) {}

    // The view points into a buffer that the next advance() hands over for reading, so it must be
    // used up before then.
    ByteView chunk() const { return current_; }
    bool isLast() const { return next_.empty(); }

    // The first advance fills `next_`; the second moves that data to `current_` and reads the
    // chunk after it. Until both have run, chunk() and isLast() mean nothing. An empty source ends
    // up as one empty chunk that is also the last.
    bool start(LogBase& log) { return advance(log) && advance(log); }

    bool advance(LogBase& log) {
        std::swap(current_, next_);
        next_.clear();
        if (remaining_ == 0) return true;
        const size_t wanted = std::min<uint64_t>(remaining_, kSourceChunkSize);
        const std::optional<size_t> count = source_.readFully(next_.extend(wanted), log);
        if (!count) return log.fail("Failed to read next chunk from data source");
        next_.truncate(*count);
        // A short read counts as the end of the source, so nothing more is asked of it. With a
        // limit of 150,000 and a source of 100,000 bytes, the first read takes 64,000 and leaves
        // 86,000; the second gets 36,000 of the 64,000 wanted and sets the rest to 0.
        remaining_ = *count < wanted ? 0 : remaining_ - wanted;
        return true;
    }

private:
    _vnDataSource& source_;
    uint64_t remaining_;
    DataBuffer current_;
    DataBuffer next_;
};

}  // namespace

// Holds references and a direction but no progress of its own. The chunk functions build a new Run
// for each call, so whatever must survive between calls belongs in the context.
class _vnCrypt::Run {
public:
    Run(_vnCrypt& crypt, Direction direction, _vnCryptContext& context, _vnSymSettings& settings, LogBase& log)
        : crypt_(crypt), direction_(direction), context_(context), settings_(settings), log_(log) {}

    bool start();
    bool all(ByteView in, DataBuffer& out);
    bool chunk(bool isFinal, ByteView in, DataBuffer& out);
    bool sourceToOutput(_vnDataSource& source, uint64_t byteCount, _vnOutput& output);

private:
    bool encrypting() const { return direction_ == Direction::Encrypt; }
    bool isStream() const { return crypt_.blockSize_ < 2; }
    // The "none" cipher counts as being in no mode at all, so it neither sets up nor expects a
    // tag, whatever the settings say.
    bool inMode(CipherMode mode) const { return settings_.cipherMode == mode && crypt_.id_ != CipherId::None; }
    bool tagFollowsInput() const { return !encrypting() && inMode(CipherMode::Aead); }
    bool failStep(std::string_view prefix, std::string_view step);

    bool startKey();
    bool startAuthentication(std::string_view aeadPrefix);
    bool transform(ByteView in, DataBuffer& out);
    size_t paddingBlockSize(size_t dataSize) const;
    bool transformFeedbackEnd(ByteView in, DataBuffer& out);
    bool padAndEncrypt(ByteView in, DataBuffer& out);
    bool transformEnd(ByteView in, DataBuffer& out);
    bool checkTag(bool matches, std::string_view mode);
    bool finishTag(std::string_view aeadPrefix);
    bool middleChunk(ByteView in, DataBuffer& out);
    bool finalChunk(ByteView in, DataBuffer& out);

    _vnCrypt& crypt_;
    Direction direction_;
    _vnCryptContext& context_;
    _vnSymSettings& settings_;
    LogBase& log_;
};

// Logs a line such as "gcm_encrypt_setup failed."
bool _vnCrypt::Run::failStep(std::string_view prefix, std::string_view step) {
    return log_.fail(std::string(prefix) + (encrypting() ? "_encrypt_" : "_decrypt_") + std::string(step) + " failed.");
}

// Assigning a fresh context drops the held-back input, the counters and the authenticators of an
// earlier message, which lets a caller start again with the same context.
bool _vnCrypt::Run::startKey() {
    context_ = {};
    return crypt_.startMessage(settings_, context_, log_);
}

bool _vnCrypt::Run::startAuthentication(std::string_view aeadPrefix) {
    if (inMode(CipherMode::Aead)) return crypt_.aeadSetup(settings_, context_, log_) || failStep(aeadPrefix, "setup");
    // Both directions fail when the GCM setup fails; encryption just logs one more line. Modes
    // without a tag need no setup and succeed.
    if (!inMode(CipherMode::Gcm) || crypt_.gcmSetup(settings_, context_, log_)) return true;
    return encrypting() && failStep("gcm", "setup");
}

bool _vnCrypt::Run::start() {
    // The key comes first because the GCM setup computes its hash key with the cipher that
    // startKey() has made.
    return startKey() && startAuthentication("aead");
}

bool _vnCrypt::Run::transform(ByteView in, DataBuffer& out) {
    // Empty input succeeds without reaching the cipher, so a mode the cipher would refuse goes
    // unnoticed until there is data.
    return in.empty() || crypt_.transform(direction_, context_, settings_.cipherMode, in, out, log_);
}

// The old Blowfish pads data that already fills its blocks to a multiple of 16.
size_t _vnCrypt::Run::paddingBlockSize(size_t dataSize) const {
    const bool counted =
        settings_.paddingScheme == PaddingScheme::Pkcs7 || settings_.paddingScheme == PaddingScheme::Iso10126;
    // 24 bytes under PKCS7 get a block size of 16, so the last 8 are padded to 16; 20 bytes keep
    // the size of 8 and are padded to 24. When decrypting, the size is that of the ciphertext,
    // which is whole 8-byte blocks, so these schemes get 16 there.
    return crypt_.id_ == CipherId::OldBlowfish && counted && dataSize % 8 == 0 ? 16 : crypt_.blockSize_;
}

// CFB and OFB may end inside a block.
bool _vnCrypt::Run::transformFeedbackEnd(ByteView in, DataBuffer& out) {
    const ByteView tail = in.last(in.size() % crypt_.blockSize_);
    // Fixed before anything is appended, since `out` may already hold earlier output. For 20 bytes
    // and 16-byte blocks, 16 go through as they are, the last 4 are widened to a block, and the 32
    // bytes produced are cut back to 20.
    const size_t end = out.size() + in.size();
    if (!transform(in.first(in.size() - tail.size()), out)) return false;
    // The widened copy lives until the call returns. The feedback it leaves in the context is of
    // no further use, which is why this may happen only at the end of a message.
    if (!tail.empty() && !transform(SecretBytes<kMaxCipherBlockSize>(tail).first(crypt_.blockSize_), out)) return false;
    out.truncate(end);
    return true;
}

// Whole blocks go straight from the input and just the remainder is copied for padding. The two
// transforms form one message because the chaining state stays in the context. With AES and PKCS7,
// 20 bytes become 16 taken directly and 4 padded to 16.
bool _vnCrypt::Run::padAndEncrypt(ByteView in, DataBuffer& out) {
    const size_t blockSize = paddingBlockSize(in.size());
    const size_t wholeSize = in.size() - in.size() % blockSize;
    DataBuffer tail;
    // Set before the append, because the buffer is about to hold plaintext.
    tail.setSecure();
    tail.append(in.subspan(wholeSize));
    padForEncryption(tail, settings_.paddingScheme, blockSize);
    return transform(in.first(wholeSize), out) && transform(tail, out);
}

// The last data of a message, where the padding goes on or comes off.
bool _vnCrypt::Run::transformEnd(ByteView in, DataBuffer& out) {
    // One allocation for the data and whatever follows it.
    const size_t start = out.size();
    out.extend(in.size() + 2 * kMaxCipherBlockSize);
    out.truncate(start);

    const bool feedsBack = inMode(CipherMode::Cfb) || inMode(CipherMode::Ofb);
    // The old Blowfish is left out because its transform runs as ECB in every mode. With CFB or
    // OFB set it falls through to the next line and needs whole blocks.
    if (feedsBack && !isStream() && crypt_.id_ != CipherId::OldBlowfish) return transformFeedbackEnd(in, out);
    // The test for AEAD modes is needed besides usesPadding(), which gives true for a block cipher
    // in GCM.
    if (settings_.isAeadMode() || !crypt_.usesPadding(settings_)) return transform(in, out);
    if (encrypting()) return padAndEncrypt(in, out);
    if (!transform(in, out)) return false;
    // Without input no block was appended, and unpadding would eat into whatever `out` held before
    // the call.
    if (!in.empty()) unpadAfterDecryption(out, settings_.paddingScheme, paddingBlockSize(in.size()));
    return true;
}

// The computed tag stays out of the log: it would authenticate whatever ciphertext was offered.
bool _vnCrypt::Run::checkTag(bool matches, std::string_view mode) {
    if (matches) return true;
    log_.LogError(std::string(mode) + " decrypt authentication tag not equal to the expected value.");
    log_.LogDataHex("expectedTag", settings_.authTag);
    return false;
}

// Stores the tag in the settings, or checks it against them.
bool _vnCrypt::Run::finishTag(std::string_view aeadPrefix) {
    // Neither authenticator is present in the modes without a tag, nor for a stream cipher that
    // all() runs with GCM set.
    if (!context_.gcm && !context_.authenticator) return true;
    const DigestValue tag = context_.gcm ? context_.gcm->gcmComputeTag() : context_.authenticator->finalize();
    if (encrypting()) {
        // finalChunk() relies on finding the tag here when it appends it to the ciphertext.
        settings_.authTag.assign(tag);
        return true;
    }
    if (context_.gcm) return checkTag(settings_.noTagKnown || gcmTagMatches(tag, settings_.authTag), "GCM");
    return checkTag(constantTimeEqual(tag, settings_.authTag), "AEAD chacha20_poly1305") ||
           failStep(aeadPrefix, "finalize");
}

bool _vnCrypt::Run::all(ByteView in, DataBuffer& out) {
    // Outside the AEAD modes an empty ciphertext is an empty message and needs no key. In an AEAD
    // mode there is still a tag to check.
    if (!encrypting() && in.empty() && !settings_.isAeadMode()) return true;
    if (!startKey()) return !encrypting() && !isStream() && log_.fail("initCrypt failed.");
    const std::string_view aeadPrefix = isStream() ? "stream aead" : "aead";
    // A stream cipher with GCM set skips the setup, which would fail for it, and runs as the plain
    // cipher without a tag.
    if (!(isStream() && inMode(CipherMode::Gcm)) && !startAuthentication(aeadPrefix)) return false;

    const size_t start = out.size();
    if (!transformEnd(in, out)) {
        log_.LogError(encrypting() ? "encrypt segment failed." : "decryptSegment failed.");
    } else if (finishTag(aeadPrefix)) {
        return true;
    }
    // Takes back this call's output, so that a decryption whose tag does not match leaves no
    // plaintext behind.
    out.truncate(start);
    return false;
}

// Passes on whole units and keeps the rest, and with it whatever may turn out to be the tag.
bool _vnCrypt::Run::middleChunk(ByteView in, DataBuffer& out) {
    DataBuffer& pending = context_.pendingInput;
    const size_t unit = crypt_.chunkUnit_;
    const size_t available = pending.size() + in.size();
    // The last 16 bytes seen so far could be the tag, which is recognised as such when the final
    // piece comes, so they must not be decrypted yet.
    const size_t heldBack = tagFollowsInput() ? std::min(Aead::kTagSize, available) : 0;
    const size_t ready = (available - heldBack) / unit * unit;
    if (ready == 0 && !encrypting() && !in.empty() && log_.verbose()) {
        log_.LogInfo("Not enough accumulated input for a single block...");
    }

    // Pending data can exceed one unit because of the held-back tag, hence the rounding up: 70
    // pending bytes with a unit of 64 ask for 128, if that many are ready.
    const size_t viaPending = std::min(ready, (pending.size() + unit - 1) / unit * unit);
    // The inner minimum keeps the unsigned subtraction from wrapping when more is pending than is
    // ready.
    const size_t topUp = viaPending - std::min(viaPending, pending.size());
    pending.append(in.first(topUp));
    if (!transform(pending.view().first(viaPending), out)) return false;
    pending.removeChunk(0, viaPending);

    const size_t direct = ready - viaPending;
    pending.append(in.subspan(topUp + direct));
    return transform(in.subspan(topUp, direct), out);
}

bool _vnCrypt::Run::finalChunk(ByteView in, DataBuffer& out) {
    LogContextExitor logContext(log_, "decryptFinalChunk", !encrypting() && log_.verbose());
    // A message that never received a byte ends without output, not even padding, whereas
    // encryptAll() does pad an empty message.
    if (!context_.anyInput && !settings_.isAeadMode()) return true;
    if (tagFollowsInput()) {
        // `in` includes the bytes held back by middleChunk(), so the tag is complete here even if
        // it was split between pieces.
        if (in.size() < Aead::kTagSize)
            return log_.fail("The encrypted data is too short to end in an authentication tag.");
        settings_.authTag.assign(in.last(Aead::kTagSize));
        in = in.first(in.size() - Aead::kTagSize);
    }
    if (!transformEnd(in, out) || !finishTag("aead")) return false;
    // finishTag() has just stored this tag. A GCM tag stays in the settings and is not appended.
    if (encrypting() && context_.authenticator) out.append(settings_.authTag.view());
    return true;
}

bool _vnCrypt::Run::chunk(bool isFinal, ByteView in, DataBuffer& out) {
    LogContextExitor logContext(log_, "decryptChunk", !encrypting() && log_.verbose());
    // Catches a context that initCrypt has not prepared, and also one whose message has ended,
    // since the final chunk resets both authenticators.
    if ((inMode(CipherMode::Gcm) && !context_.gcm) || (inMode(CipherMode::Aead) && !context_.authenticator)) {
        return log_.fail("The message was not started in this cipher mode.");
    }
    context_.anyInput |= !in.empty();
    if (!isFinal) return middleChunk(in, out);

    DataBuffer& pending = context_.pendingInput;
    // With nothing pending, the input is used where it lies and the copy is saved.
    if (!pending.empty()) pending.append(in);
    const size_t start = out.size();
    const bool succeeded = finalChunk(pending.empty() ? in : pending.view(), out);
    // Removes the output of this call alone. Plaintext from earlier chunks is already with the
    // caller, who must not rely on it until the final chunk has succeeded.
    if (!succeeded) out.truncate(start);
    pending.clear();
    context_.anyInput = false;
    context_.gcm.reset();
    context_.authenticator.reset();
    return succeeded;
}

bool _vnCrypt::Run::sourceToOutput(_vnDataSource& source, uint64_t byteCount, _vnOutput& output) {
    ChunkReader reader(source, byteCount);
    if (!reader.start(log_)) return false;
    DataBuffer result;
    // A source of up to 64,000 bytes is one chunk and goes through all(), which leaves a
    // ChaCha20-Poly1305 tag in the settings. From 64,001 bytes on, the chunk path writes the tag
    // after the ciphertext.
    if (reader.isLast()) {
        if (reader.chunk().empty() && !settings_.isAeadMode()) return true;
        return all(reader.chunk(), result) && output.writeBytes(result, log_);
    }
    if (!start()) return false;
    while (true) {
        result.clear();
        if (!chunk(reader.isLast(), reader.chunk(), result)) {
            return log_.fail(encrypting() ? "Failed to encrypt data source to output..."
                                          : "Failed to decrypt data source to output...");
        }
        // When decrypting, this hands out plaintext before the tag at the end has been checked;
        // decryptSourceToOutput() deals with the failure.
        if (!output.writeBytes(result, log_)) return false;
        if (reader.isLast()) return true;
        if (!reader.advance(log_)) return false;
    }
}

bool _vnCrypt::usesPadding(const _vnSymSettings& settings) const {
    using enum CipherMode;
    const CipherMode mode = settings.cipherMode;
    // GCM gives true here for a block cipher, so callers must rule out the AEAD modes themselves.
    return blockSize_ > 1 && mode != Cfb && mode != Ctr && mode != Unsupported && mode != Ofb;
}

bool _vnCrypt::gcmSetup(const _vnSymSettings&, _vnCryptContext&, LogBase& log) {
    return log.fail("Incompatible encryption algorithm");
}

bool _vnCrypt::aeadSetup(const _vnSymSettings&, _vnCryptContext&, LogBase&) {
    // Logs nothing, because startAuthentication() adds the line about the failed setup.
    return false;
}

bool _vnCrypt::initCrypt(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log) {
    // The direction affects nothing but the wording of a failure, so the same start serves
    // messages to be decrypted.
    return Run(*this, Direction::Encrypt, context, settings, log).start();
}

bool _vnCrypt::encryptAll(_vnSymSettings& settings, ByteView in, DataBuffer& out, LogBase& log) {
    _vnCryptContext context;
    return Run(*this, Direction::Encrypt, context, settings, log).all(in, out);
}

bool _vnCrypt::decryptAll(_vnSymSettings& settings, ByteView in, DataBuffer& out, LogBase& log) {
    _vnCryptContext context;
    return Run(*this, Direction::Decrypt, context, settings, log).all(in, out);
}

bool _vnCrypt::encryptChunk(_vnCryptContext& context, _vnSymSettings& settings, bool isFinal, ByteView in,
                            DataBuffer& out, LogBase& log) {
    return Run(*this, Direction::Encrypt, context, settings, log).chunk(isFinal, in, out);
}

bool _vnCrypt::decryptChunk(_vnCryptContext& context, _vnSymSettings& settings, bool isFinal, ByteView in,
                            DataBuffer& out, LogBase& log) {
    return Run(*this, Direction::Decrypt, context, settings, log).chunk(isFinal, in, out);
}

bool _vnCrypt::encryptSourceToOutput(_vnSymSettings& settings, _vnDataSource& source, uint64_t byteCount,
                                     _vnOutput& output, LogBase& log) {
    LogContextExitor logContext(log, "encryptSourceToOutput");
    _vnCryptContext context;
    return Run(*this, Direction::Encrypt, context, settings, log).sourceToOutput(source, byteCount, output);
}

bool _vnCrypt::decryptSourceToOutput(_vnSymSettings& settings, _vnDataSource& source, uint64_t byteCount,
                                     _vnOutput& output, LogBase& log) {
    LogContextExitor logContext(log, "decryptSourceToOutput");
    // Resetting the output would also discard what was there before, so it is tried only if this
    // call wrote the first bytes.
    const bool outputWasUnused = output.totalWritten() == 0;
    _vnCryptContext context;
    if (Run(*this, Direction::Decrypt, context, settings, log).sourceToOutput(source, byteCount, output)) return true;
    if (outputWasUnused && output.totalWritten() > 0 && !output.resetOutput(log)) {
        log.LogError("The output holds part of the data, which must not be trusted.");
    }
    return false;
}

bool _vnCrypt::encryptByMode(_vnCryptContext& context, const _vnSymSettings& settings, ByteView in, DataBuffer& out,
                             LogBase& log) {
    // Goes past Run, so input that does not fill its blocks is refused, not held back, in the
    // modes that need whole ones.
    return in.empty() || transform(Direction::Encrypt, context, settings.cipherMode, in, out, log);
}

bool _vnCrypt::decryptByMode(_vnCryptContext& context, const _vnSymSettings& settings, ByteView in, DataBuffer& out,
                             LogBase& log) {
    return in.empty() || transform(Direction::Decrypt, context, settings.cipherMode, in, out, log);
}

}  // namespace vantrel
