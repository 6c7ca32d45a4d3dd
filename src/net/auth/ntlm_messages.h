// The three messages of an NTLM logon (MS-NLMP, section 2.2.1), to and from bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

namespace NtlmFlag {

constexpr uint32_t kUnicode = 0x00000001;
constexpr uint32_t kOem = 0x00000002;
constexpr uint32_t kRequestTarget = 0x00000004;
constexpr uint32_t kNtlm = 0x00000200;
constexpr uint32_t kNtOnly = 0x00000400;
constexpr uint32_t kDomainSupplied = 0x00001000;
constexpr uint32_t kWorkstationSupplied = 0x00002000;
constexpr uint32_t kAlwaysSign = 0x00008000;
constexpr uint32_t kExtendedSecurity = 0x00080000;
constexpr uint32_t kVersion = 0x02000000;
constexpr uint32_t kDefaults = kUnicode | kOem | kRequestTarget | kNtlm | kAlwaysSign | kExtendedSecurity;

/// Users know the flags by the letters A to X. Other characters, and bits without a letter, are ignored.
std::string toLetters(uint32_t flags);
uint32_t fromLetters(std::string_view letters);

}  // namespace NtlmFlag

constexpr size_t kNtlmChallengeSize = 8;

struct NtlmNegotiate {
    uint32_t flags = 0;
    std::string domain;
    std::string workstation;
};

/// What a server says about itself in the target information.
struct NtlmServerNames {
    std::string netBiosComputer;
    std::string netBiosDomain;
    std::string dnsComputer;
    std::string dnsDomain;
};

struct NtlmChallenge {
    uint32_t flags = 0;
    std::string targetName;
    DataBuffer serverChallenge;
    DataBuffer targetInfo;
};

struct NtlmAuthenticate {
    uint32_t flags = 0;
    std::string domain;
    std::string userName;
    std::string workstation;
    DataBuffer lmResponse;
    DataBuffer ntResponse;
};

// Each of these fails only when a field is too long for its 16-bit length.
std::optional<DataBuffer> writeType1Msg(const NtlmNegotiate& message, LogBase& log);
std::optional<DataBuffer> writeType2Msg(const NtlmChallenge& message, LogBase& log);
std::optional<DataBuffer> writeType3Msg(const NtlmAuthenticate& message, int oemCodePage, LogBase& log);

std::optional<NtlmNegotiate> readType1Msg(ByteView bytes, LogBase& log);
std::optional<NtlmChallenge> readType2Msg(ByteView bytes, LogBase& log);
std::optional<NtlmAuthenticate> readType3Msg(ByteView bytes, int oemCodePage, LogBase& log);

DataBuffer writeTargetInfo(const NtlmServerNames& names);
/// Reads as far as the list is sound.
NtlmServerNames readTargetInfo(ByteView targetInfo);

}  // namespace vantrel
