#include "net/auth/ntlm_messages.h"

#include "core/byte_reader.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kSignature = "NTLMSSP";
constexpr size_t kSecurityBufferSize = 8;
constexpr size_t kLeastType1Size = 32;
constexpr size_t kType2HeaderSize = 48;
constexpr size_t kLeastType3Size = 60;
// Major, minor, build 7601, three reserved bytes and the protocol revision. Peers use it for debugging only.
constexpr uint8_t kVersionStructure[] = {6, 1, 0xB1, 0x1D, 0, 0, 0, 15};
// One bit for each letter, from A upwards.
constexpr uint32_t kLetteredFlags = 0xE2DFBEF7;

struct TargetInfoName {
    uint16_t id;
    std::string NtlmServerNames::*name;
};

constexpr TargetInfoName kTargetInfoNames[] = {
    {2, &NtlmServerNames::netBiosDomain},
    {1, &NtlmServerNames::netBiosComputer},
    {4, &NtlmServerNames::dnsDomain},
    {3, &NtlmServerNames::dnsComputer},
};

template <class Visit>
void forEachLetter(Visit visit) {
    char letter = 'A';
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (kLetteredFlags & bit) visit(letter++, bit);
    }
}

int codePageOfStrings(uint32_t flags, int withoutUnicode) {
    return flags & NtlmFlag::kUnicode ? kCodePageUtf16Le : withoutUnicode;
}

DataBuffer toBytes(std::string_view text, int codePage) {
    DataBuffer bytes;
    getConvertedCp(text, codePage, bytes);
    return bytes;
}

std::string toText(ByteView bytes, int codePage) {
    if (codePage == kCodePageUtf16Le) return utf16BytesToUtf8(bytes, std::endian::little);
    LogNull log;
    std::string text(asText(bytes));
    convertEncoding(text, codePage, kCodePageUtf8, log);
    return text;
}

// A message is a fixed header, whose security buffers each name a range of the payload behind it.
class MessageWriter {
public:
    explicit MessageWriter(uint32_t type) {
        bytes.append(kSignature);
        bytes.appendChar(0);
        bytes.appendUint32_le(type);
    }

    /// Gives the place to hand to fill().
    size_t reserveBuffer() {
        bytes.appendCharN(0, kSecurityBufferSize);
        return bytes.size() - kSecurityBufferSize;
    }

    void endHeader(uint32_t flags) {
        if (flags & NtlmFlag::kVersion) bytes.append(kVersionStructure);
    }

    void fill(size_t place, ByteView value) {
        if (value.empty()) return;
        tooLong_ |= value.size() > UINT16_MAX;
        DataBuffer buffer;
        buffer.appendUint16_le(static_cast<uint16_t>(value.size()));
        buffer.appendUint16_le(static_cast<uint16_t>(value.size()));
        buffer.appendUint32_le(static_cast<uint32_t>(bytes.size()));
        std::copy(buffer.begin(), buffer.end(), bytes.data() + place);
        bytes.append(value);
    }

    std::optional<DataBuffer> finish(LogBase& log) {
        if (tooLong_) return log.fail("A field is too long for an NTLM message.");
        return std::move(bytes);
    }

    DataBuffer bytes;

private:
    bool tooLong_ = false;
};

// Reads the header in order. Only the first failure is logged.
class MessageReader {
public:
    MessageReader(ByteView message, uint32_t type, LogBase& log)
        : header(message), message_(message), name_("TYPE" + std::to_string(type)), log_(log) {
        if (!asText(header.bytes(kSignature.size() + 1)).starts_with(kSignature)) {
            fail("Expected " + name_ + " message to begin with NTLMSSP.");
        }
        if (header.u32le() != type) fail(name_ + " message type not equal to " + std::to_string(type));
    }

    ByteView buffer(std::string_view what) {
        const size_t length = header.u16le();
        header.skip(sizeof(uint16_t));  // the allocated length
        ByteReader payload(message_);
        payload.skip(header.u32le());
        const ByteView value = payload.bytes(length);
        if (!payload.ok()) fail("Failed to get " + std::string(what) + " from " + name_ + " message.");
        return value;
    }

    bool ok() const { return ok_; }

    ByteReader header;

private:
    void fail(std::string_view reason) {
        if (std::exchange(ok_, false)) log_.LogError(reason);
    }

    ByteView message_;
    std::string name_;
    LogBase& log_;
    bool ok_ = true;
};

}  // namespace

std::string NtlmFlag::toLetters(uint32_t flags) {
    std::string letters;
    forEachLetter([&](char letter, uint32_t bit) {
        if (flags & bit) letters += letter;
    });
    return letters;
}

uint32_t NtlmFlag::fromLetters(std::string_view letters) {
    uint32_t flags = 0;
    forEachLetter([&](char letter, uint32_t bit) {
        if (letters.find(letter) != std::string_view::npos) flags |= bit;
    });
    return flags;
}

std::optional<DataBuffer> writeType1Msg(const NtlmNegotiate& message, LogBase& log) {
    MessageWriter out(1);
    out.bytes.appendUint32_le(message.flags);
    const size_t domain = out.reserveBuffer();
    const size_t workstation = out.reserveBuffer();
    out.endHeader(message.flags);
    out.fill(domain, toBytes(message.domain, kCodePageAnsi));
    out.fill(workstation, toBytes(message.workstation, kCodePageAnsi));
    return out.finish(log);
}

std::optional<DataBuffer> writeType2Msg(const NtlmChallenge& message, LogBase& log) {
    MessageWriter out(2);
    const size_t targetName = out.reserveBuffer();
    out.bytes.appendUint32_le(message.flags);
    out.bytes.append(message.serverChallenge);
    out.bytes.appendUint64_le(0);  // reserved
    const size_t targetInfo = out.reserveBuffer();
    out.endHeader(message.flags);
    out.fill(targetName, toBytes(message.targetName, codePageOfStrings(message.flags, kCodePageAnsi)));
    out.fill(targetInfo, message.targetInfo);
    return out.finish(log);
}

std::optional<DataBuffer> writeType3Msg(const NtlmAuthenticate& message, int oemCodePage, LogBase& log) {
    MessageWriter out(3);
    const size_t lmResponse = out.reserveBuffer();
    const size_t ntResponse = out.reserveBuffer();
    const size_t domain = out.reserveBuffer();
    const size_t userName = out.reserveBuffer();
    const size_t workstation = out.reserveBuffer();
    out.reserveBuffer();  // no session key is sent
    out.bytes.appendUint32_le(message.flags);
    out.endHeader(message.flags);

    const int codePage = codePageOfStrings(message.flags, oemCodePage);
    out.fill(domain, toBytes(message.domain, codePage));
    out.fill(userName, toBytes(message.userName, codePage));
    out.fill(workstation, toBytes(message.workstation, codePage));
    out.fill(lmResponse, message.lmResponse);
    out.fill(ntResponse, message.ntResponse);
    return out.finish(log);
}

std::optional<NtlmNegotiate> readType1Msg(ByteView bytes, LogBase& log) {
    if (bytes.size() < kLeastType1Size) return log.fail("TYPE1 message is not long enough.");
    MessageReader in(bytes, 1, log);
    NtlmNegotiate message;
    message.flags = in.header.u32le();
    message.domain = toText(in.buffer("domain name"), kCodePageAnsi);
    message.workstation = toText(in.buffer("workstation name"), kCodePageAnsi);
    if (!in.ok()) return std::nullopt;
    return message;
}

std::optional<NtlmChallenge> readType2Msg(ByteView bytes, LogBase& log) {
    DataBuffer padded(bytes);  // old servers end the header after the challenge
    padded.appendCharN(0, kType2HeaderSize);
    MessageReader in(padded.view(), 2, log);
    NtlmChallenge message;
    const ByteView targetName = in.buffer("target name");
    message.flags = in.header.u32le();
    message.targetName = toText(targetName, codePageOfStrings(message.flags, kCodePageAnsi));
    message.serverChallenge.assign(in.header.bytes(kNtlmChallengeSize));
    in.header.skip(sizeof(uint64_t));  // reserved
    message.targetInfo.assign(in.buffer("target info data"));
    if (!in.ok()) return std::nullopt;
    return message;
}

std::optional<NtlmAuthenticate> readType3Msg(ByteView bytes, int oemCodePage, LogBase& log) {
    if (bytes.size() < kLeastType3Size) return log.fail("TYPE3 message is not long enough.");
    MessageReader in(bytes, 3, log);
    NtlmAuthenticate message;
    message.lmResponse.assign(in.buffer("LM Challenge Reponse"));
    message.ntResponse.assign(in.buffer("NT Challenge Reponse"));
    const ByteView domain = in.buffer("Domain Name");
    const ByteView userName = in.buffer("Username");
    const ByteView workstation = in.buffer("Workstation name");
    in.buffer("encrypted random session key");
    message.flags = in.header.u32le();
    if (!in.ok()) return std::nullopt;

    const int codePage = codePageOfStrings(message.flags, oemCodePage);
    message.domain = toText(domain, codePage);
    message.userName = toText(userName, codePage);
    message.workstation = toText(workstation, codePage);
    return message;
}

DataBuffer writeTargetInfo(const NtlmServerNames& names) {
    DataBuffer list;
    for (const auto& [id, name] : kTargetInfoNames) {
        const DataBuffer value = toBytes(names.*name, kCodePageUtf16Le);
        if (value.empty()) continue;
        list.appendUint16_le(id);
        list.appendUint16_le(static_cast<uint16_t>(value.size()));
        list.append(value);
    }
    if (!list.empty()) list.appendUint32_le(0);
    return list;
}

NtlmServerNames readTargetInfo(ByteView targetInfo) {
    NtlmServerNames names;
    ByteReader in(targetInfo);
    while (const uint16_t id = in.u16le()) {
        const ByteView value = in.bytes(in.u16le());
        for (const TargetInfoName& known : kTargetInfoNames) {
            if (in.ok() && known.id == id) names.*known.name = toText(value, kCodePageUtf16Le);
        }
    }
    return names;
}

}  // namespace vantrel
