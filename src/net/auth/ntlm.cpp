#include "net/auth/ntlm.h"

#include "core/log_base.h"
#include "core/process_settings.h"
#include "core/vantrel_rand.h"
#include "net/auth/ntlm_responses.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

uint64_t currentFileTime() {
    constexpr uint64_t kSecondsFrom1601To1970 = 11'644'473'600;
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    return (static_cast<uint64_t>(unixTimeMs()) / 1000 + kSecondsFrom1601To1970) * kTicksPerSecond;
}

DataBuffer presetOrRandom(const DataBuffer& preset) {
    return preset.size() == kNtlmChallengeSize ? preset : VantrelRand::randomBytes(kNtlmChallengeSize);
}

void logChallenge(const NtlmChallenge& challenge, LogBase& log) {
    const NtlmServerNames names = readTargetInfo(challenge.targetInfo);
    log.LogData("TargetName", challenge.targetName);
    log.LogData("nbComputer", names.netBiosComputer);
    log.LogData("nbDomain", names.netBiosDomain);
    log.LogData("dnsComputer", names.dnsComputer);
    log.LogData("dnsDomain", names.dnsDomain);
    log.LogHex("t2_flags", challenge.flags);
}

}  // namespace

NtlmEngine NtlmEngine::forLogon(std::string_view domain, std::string_view userName, std::string_view password) {
    NtlmEngine client;
    client.domain = domain;
    client.userName = userName;
    client.password.setSecString(password);
    client.workstation = getComputerName();
    client.ntlmVersion = processSettings.defaultNtlmVersion == 2 ? 2 : 1;
    return client;
}

bool NtlmEngine::genType1Msg(std::string& out, LogBase& log) {
    flags &= ~(NtlmFlag::kDomainSupplied | NtlmFlag::kWorkstationSupplied);
    if (!domain.empty()) flags |= NtlmFlag::kDomainSupplied;
    if (!workstation.empty()) flags |= NtlmFlag::kWorkstationSupplied;
    log.LogHex("t1_flags", flags);
    return encodeMessage(writeType1Msg({flags, domain, workstation}, log), out, log);
}

bool NtlmEngine::genType2Msg(std::string_view type1, std::string& out, LogBase& log) {
    const auto negotiate = parseType1Msg(type1, log);
    if (!negotiate) return log.fail("Invalid Type1 NTLM input message.");
    if ((negotiate->flags & NtlmFlag::kRequestTarget) && targetName.empty()) {
        return log.fail("Negotiate message requires that a target name be supplied.");
    }
    const NtlmChallenge challenge{flags, targetName, presetOrRandom(serverChallenge), writeTargetInfo(serverNames)};
    if (!targetName.empty() && !(flags & NtlmFlag::kUnicode)) flags |= NtlmFlag::kOem;
    if (!challenge.targetInfo.empty() && (serverNames.netBiosComputer.empty() || serverNames.netBiosDomain.empty())) {
        return log.fail("NetBiosComputerName and NetBiosDomainName must be specified.");
    }
    return encodeMessage(writeType2Msg(challenge, log), out, log);
}

bool NtlmEngine::genType3(std::string_view type2, std::string& out, LogBase& log) {
    LogContextExitor context(log, "genType3");
    const auto challenge = parseType2Msg(type2, log);
    out.clear();
    if (!challenge) return log.fail("Failed to decode TYPE2 input message.");
    logChallenge(*challenge, log);

    const uint32_t agreed = flags & challenge->flags;
    log.LogHex("t3_flags", agreed);
    if (agreed & NtlmFlag::kVersion) log.LogInfo("Adding version structure to TYPE3 message.");
    log.LogData("ntlmDomain", domain);
    log.LogData("ntlmUsername", userName);
    log.LogData("workstation", workstation);
    auto [lm, nt] = respondTo(*challenge, log);
    const NtlmAuthenticate answer{agreed, domain, userName, workstation, std::move(lm), std::move(nt)};
    return encodeMessage(writeType3Msg(answer, oemCodePage, log), out, log);
}

// The responses stay out of the log: a password can be searched for from them.
NtlmResponses NtlmEngine::respondTo(const NtlmChallenge& challenge, LogBase& log) const {
    log.LogInfo(clientChallenge.size() == kNtlmChallengeSize ? "Using pre-set client challenge."
                                                             : "Generating random client challenge.");
    const DataBuffer own = presetOrRandom(clientChallenge);
    log.LogDataHex("ClientChallenge", own);
    log.LogDataLong("NtlmVersion", ntlmVersion);

    const NtlmChallenges challenges{challenge.serverChallenge, own};
    const XBurnAfterUsing secret = password.getSecString();
    if (ntlmVersion == 1) return computeNtlmV1Response(challenge.flags, secret, oemCodePage, challenges);
    return computeNtlmV2Response(NTOWFv2(secret, userName, domain), challenges, currentFileTime(),
                                 challenge.targetInfo);
}

std::optional<NtlmNegotiate> NtlmEngine::parseType1Msg(std::string_view text, LogBase& log) {
    return readType1Msg(decode(text, log), log);
}

std::optional<NtlmChallenge> NtlmEngine::parseType2Msg(std::string_view text, LogBase& log) {
    return readType2Msg(decode(text, log), log);
}

std::optional<NtlmAuthenticate> NtlmEngine::parseType3Msg(std::string_view text, LogBase& log) {
    return readType3Msg(decode(text, log), oemCodePage, log);
}

DataBuffer NtlmEngine::decode(std::string_view text, LogBase& log) {
    DataBuffer bytes;
    decodeToBinary(text, bytes, false, log);
    return bytes;
}

bool NtlmEngine::encodeMessage(const std::optional<DataBuffer>& message, std::string& out, LogBase& log) const {
    return message && encodeBinary(*message, out, false, log);
}

}  // namespace vantrel
