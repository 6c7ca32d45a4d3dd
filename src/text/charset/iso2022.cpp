/*
 * Converts between ISO 2022 text, where shifts and escapes change what 7-bit codes mean, and the
 * stateless Shift_JIS and EUC-KR. The Japanese half reads and writes through small state machines
 * and maps codes by arithmetic, with a range table for the extension characters; the Korean half
 * only adds or removes the high bit. Reading starts in the single-byte state, so the input must
 * start there too. A character cut off at the end of the input is dropped.
 */
#include "text/charset/iso2022.h"

#include <optional>

namespace vantrel {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kShiftOut = 0x0E;
constexpr uint8_t kShiftIn = 0x0F;
constexpr uint8_t kHighBit = 0x80;
constexpr std::string_view kToJis = "\x1B$B";
constexpr std::string_view kToAscii = "\x1B(B";
constexpr std::string_view kKoreanDesignator = "\x1B$)C";

constexpr uint8_t kFirstHalfWidthKana = 0xA1;
constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

#include "text/charset/full_width_kana.inc"

// The IBM extension characters, which mail programs put into the JIS rows 0x79 to 0x7C.
struct ExtensionRange {
    // No range crosses the trail byte 0x7F, which Shift_JIS skips, or the end of a JIS row, so an
    // offset within a range is the same on both sides.
    uint16_t firstSjis;
    uint16_t lastSjis;
    uint16_t firstJis;
};

constexpr ExtensionRange kExtensionRanges[] = {
    {0xFA40, 0xFA49, 0x7C71}, {0xFA55, 0xFA57, 0x7C7C}, {0xFA5C, 0xFA7E, 0x7921}, {0xFA80, 0xFABA, 0x7944},
    {0xFABB, 0xFAFC, 0x7A21}, {0xFB40, 0xFB5B, 0x7A63}, {0xFB5C, 0xFB7E, 0x7B21}, {0xFB80, 0xFBBA, 0x7B44},
    {0xFBBB, 0xFBFC, 0x7C21}, {0xFC40, 0xFC4B, 0x7C63},
};

constexpr bool between(int value, int low, int high) {
    return value >= low && value <= high;
}

uint16_t makeCode(int first, int second) {
    // The masks keep a sum that leaves the byte range, as malformed input can cause, from spilling
    // into the other byte.
    return static_cast<uint16_t>((first & 0xFF) << 8 | (second & 0xFF));
}

std::optional<uint16_t> extensionToSjis(uint16_t jis) {
    constexpr uint16_t kMiddleDot = 0x8145, kNotSign = 0x81CA;
    if (jis < 0x7921) return std::nullopt;
    if (jis == 0x7C6F || jis == 0x7C70) return kMiddleDot;  // cells without a character
    if (jis == 0x7C7B) return kNotSign;
    for (const ExtensionRange& range : kExtensionRanges) {
        // Signed, so that a code below the range gives a negative offset and does not match.
        // 0x7A22 is 1 above 0x7A21 and gives 0xFABC.
        const int offset = jis - range.firstJis;
        if (between(offset, 0, range.lastSjis - range.firstSjis)) return range.firstSjis + offset;
    }
    return std::nullopt;
}

std::optional<uint16_t> extensionToJis(uint16_t sjis) {
    for (const ExtensionRange& range : kExtensionRanges) {
        if (between(sjis, range.firstSjis, range.lastSjis)) return range.firstJis + (sjis - range.firstSjis);
    }
    return std::nullopt;
}

uint16_t jisToSjis(uint16_t jis) {
    if (const auto extension = extensionToSjis(jis)) return *extension;
    // Two rows share a lead byte: the odd one has the trail bytes 0x40 to 0x9E without 0x7F, the
    // even one 0x9F to 0xFC. For 0x2560 the lead is 0x26 / 2 + 0x70 = 0x83 and the trail 0x60 +
    // 0x20 = 0x80.
    const int row = jis >> 8, cell = jis & 0xFF;
    const int trailOffset = row % 2 == 0 ? 0x7E : cell > 0x5F ? 0x20 : 0x1F;
    return makeCode((row + 1) / 2 + (row < 0x5F ? 0x70 : 0xB0), cell + trailOffset);
}

uint16_t sjisToJis(uint16_t sjis) {
    // The inverse: a trail byte below 0x9F means the odd row, so 0x8380 gives row 0x13 * 2 - 1 =
    // 0x25 and cell 0x80 - 0x20 = 0x60.
    const int lead = sjis >> 8, trail = sjis & 0xFF;
    const int trailOffset = trail >= 0x9F ? 0x7E : trail > 0x7F ? 0x20 : 0x1F;
    return makeCode((lead - (lead < 0xA0 ? 0x70 : 0xB0)) * 2 - (trail < 0x9F ? 1 : 0), trail - trailOffset);
}

// Takes a half-width letter off the input, with the sound mark after it when the two make one full-width letter.
uint16_t takeKanaAsFullWidth(ByteView& in) {
    constexpr uint8_t kLetterU = 0xB3;
    constexpr uint16_t kLetterVu = 0x8394;
    // Has to be from 0xA1 to 0xDF, since it becomes the index into the table.
    const uint8_t letter = in[0];
    const uint8_t mark = in.size() > 1 ? in[1] : 0;
    const bool takesBothMarks = between(letter, 0xCA, 0xCE);
    const uint16_t plain = kFullWidthKana[letter - kFirstHalfWidthKana];

    // A code other than the plain one means that the mark was used, and then two bytes are taken:
    // 0xB6 0xDE gives the code of 0xB6 plus 1. A mark that does not combine stays for the next
    // call.
    uint16_t code = plain;
    if (mark == kVoicedMark && letter == kLetterU) code = kLetterVu;
    if (mark == kVoicedMark && (takesBothMarks || between(letter, 0xB6, 0xC4))) code = plain + 1;
    if (mark == kSemiVoicedMark && takesBothMarks) code = plain + 2;
    in = in.subspan(code == plain ? 1 : 2);
    return code;
}

// Walks ISO-2022-JP text character by character, following its escape sequences.
class JisReader {
public:
    explicit JisReader(ByteView in) : in_(in) {}

    // The Shift_JIS code of the next character.
    std::optional<uint16_t> next() {
        // Shift bytes are obeyed only in the states tested here; elsewhere they are read as
        // characters. A NUL is a character too, since callers test the optional and not the code.
        while (at_ < in_.size()) {
            const uint8_t byte = in_[at_++];
            if (byte == kEscape) {
                readEscapeSequence();
            } else if (byte == kShiftIn && shiftedOut_) {
                mode_ = Mode::ascii;
                shiftedOut_ = false;
            } else if (byte == kShiftOut && mode_ == Mode::ascii) {
                mode_ = Mode::kana;
                shiftedOut_ = true;
            } else {
                return character(byte);
            }
        }
        return std::nullopt;
    }

    size_t position() const { return at_; }

private:
    enum class Mode { ascii, kana, doubleByte };

    // The 0 at the end of the input matches no escape sequence, so a truncated one leaves the mode
    // as it was.
    uint8_t take() { return at_ < in_.size() ? in_[at_++] : 0; }

    void readEscapeSequence() {
        uint8_t kind = take();
        while (kind == kEscape) kind = take();
        if (kind != '$' && kind != '(') return;
        const uint8_t set = take();
        if (kind == '$' && (set == '@' || set == 'B')) mode_ = Mode::doubleByte;
        if (kind == '(' && (set == 'B' || set == 'J')) mode_ = Mode::ascii;
        if (kind == '(' && set == 'I') mode_ = Mode::kana;
    }

    std::optional<uint16_t> character(uint8_t byte) {
        if (byte == '\r' || byte == '\n') {
            // A line end returns double-byte text to ASCII, so a missing escape spoils no more
            // than its line; kana mode goes on.
            if (mode_ == Mode::doubleByte) mode_ = Mode::ascii;
            return byte;
        }
        if (mode_ == Mode::ascii) return byte;
        if (mode_ == Mode::kana) return static_cast<uint8_t>(byte + kHighBit);
        if (at_ == in_.size()) return std::nullopt;
        return jisToSjis(makeCode(byte, take()));
    }

    ByteView in_;
    size_t at_ = 0;
    Mode mode_ = Mode::ascii;
    bool shiftedOut_ = false;
};

// Writes ISO-2022-JP text, with an escape sequence wherever the kind of character changes.
class JisWriter {
public:
    explicit JisWriter(DataBuffer& out) : out_(out) {}

    void writeJis(uint16_t code) {
        // The exchange returns the old state, so the escape is written only on a change: two codes
        // in a row take 3 + 2 + 2 bytes.
        if (!std::exchange(doubleByte_, true)) out_.append(kToJis);
        out_.appendUint16_be(code);
    }
    void leaveDoubleByte() {
        // Has to run before a single byte goes out directly, or a reader would pair that byte up
        // as half of a double-byte code.
        if (std::exchange(doubleByte_, false)) out_.append(kToAscii);
    }

private:
    DataBuffer& out_;
    bool doubleByte_ = false;
};

bool isEucKrByte(uint8_t byte) {
    return between(byte, 0xA1, 0xFE);
}

}  // namespace

void iso2022jpToSjis(ByteView in, DataBuffer& out) {
    JisReader reader(in);
    while (const auto code = reader.next()) {
        if (*code > 0xFF) out.appendChar(static_cast<uint8_t>(*code >> 8));
        out.appendChar(static_cast<uint8_t>(*code));
    }
}

void sjisToIso2022jp(ByteView in, DataBuffer& out) {
    JisWriter writer(out);
    while (!in.empty()) {
        const uint8_t byte = in[0];
        if (between(byte, kFirstHalfWidthKana, kSemiVoicedMark)) {
            writer.writeJis(sjisToJis(takeKanaAsFullWidth(in)));
        } else if (between(byte, 0x81, 0x9F) || between(byte, 0xE0, 0xFC)) {
            if (in.size() < 2) break;
            const uint16_t code = loadBe16(in.data());
            // 0xEF is the last lead byte with a JIS row, as (0xEF - 0xB0) * 2 = 0x7E. Above it
            // only the extension ranges can match.
            if (byte <= 0xEF && between(in[1], 0x40, 0xFC)) {
                writer.writeJis(sjisToJis(code));
            } else if (const auto extension = extensionToJis(code)) {
                writer.writeJis(*extension);
            } else {  // a user-defined character, which has no JIS code
                writer.leaveDoubleByte();
                out.appendUint16_be(code);
            }
            in = in.subspan(2);
        } else {
            writer.leaveDoubleByte();
            out.appendChar(byte);
            in = in.subspan(1);
        }
    }
    writer.leaveDoubleByte();
}

size_t findDelimiterIso2022jp(std::string_view text, char first, char second) {
    JisReader reader(asBytes(text));
    bool quoted = false;
    // Reading whole characters keeps a byte inside a double-byte code from counting: 0x252C holds
    // the 0x2C of a comma. A delimiter is a single byte, so it lies just before the reader's
    // position.
    while (const auto code = reader.next()) {
        if (*code == '"') quoted = !quoted;
        const bool isDelimiter = *code == static_cast<uint8_t>(first) || *code == static_cast<uint8_t>(second);
        if (isDelimiter && !quoted) return reader.position() - 1;
    }
    return std::string_view::npos;
}

void iso2022krToEucKr(ByteView in, DataBuffer& out) {
    bool shiftedOut = false;
    for (size_t at = 0; at < in.size(); ++at) {
        const uint8_t byte = in[at];
        if (byte == kEscape) {
            // Another escape loses only its own byte, and what follows it is read as text.
            if (!asText(in.subspan(at)).starts_with(kKoreanDesignator)) continue;
            at += kKoreanDesignator.size() - 1;
            shiftedOut = false;
        } else if (byte == kShiftOut || byte == kShiftIn) {
            shiftedOut = byte == kShiftOut;
        } else if (!shiftedOut || byte <= ' ') {  // blanks and line ends are single bytes in both states
            out.appendChar(byte);
        } else if (++at < in.size()) {
            out.appendUint16_be(makeCode(byte + kHighBit, in[at] + kHighBit));
        }
    }
}

bool eucKrToIso2022kr(ByteView in, DataBuffer& out) {
    if (in.empty()) return true;
    // Written once, ahead of everything, even when the text turns out to be all ASCII.
    out.append(kKoreanDesignator);
    bool shiftedOut = false;
    bool complete = true;
    for (size_t at = 0; at < in.size(); ++at) {
        const uint8_t byte = in[at];
        if (byte < kHighBit) {
            if (std::exchange(shiftedOut, false)) out.appendChar(kShiftIn);
            out.appendChar(byte);
        } else if (++at < in.size() && isEucKrByte(byte) && isEucKrByte(in[at])) {
            if (!std::exchange(shiftedOut, true)) out.appendChar(kShiftOut);
            out.appendUint16_be(makeCode(byte - kHighBit, in[at] - kHighBit));
        } else {
            // The condition has already stepped to the second byte, so a bad pair is dropped
            // whole.
            complete = false;
        }
    }
    return complete;
}

}  // namespace vantrel
