#include "api/net/cls_ntlm.h"

#include "core/hex.h"
#include "core/param_set.h"
#include "core/string_number.h"
#include "core/xml_escape.h"
#include "frame/method_frame.h"

namespace vantrel {
namespace {

std::string dumpAsXml(const std::string& root, uint32_t flags, std::initializer_list<StringPair> values) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<" + root + ">\r\n";
    const auto addLine = [&xml](const std::string& tag, std::string_view value) {
        xml += "\t<" + tag + '>';
        appendXmlEscaped(xml, value);
        xml += "</" + tag + ">\r\n";
    };
    addLine("flags", zeroPadded(flags, 8, 16));
    addLine("flagChars", NtlmFlag::toLetters(flags));
    for (const auto& [tag, value] : values) addLine(tag, value);
    return xml + "</" + root + ">\r\n";
}

}  // namespace

bool ClsNtlm::GenType1(std::string& out) {
    MethodFrame call(*this, "GenType1");
    if (!genType1Msg(out, call.log())) return call.finish(false);
    call.log().LogData("msg", out);
    return call.finish(true);
}

bool ClsNtlm::GenType2(std::string_view type1, std::string& out) {
    MethodFrame call(*this, "GenType2");
    return call.finish(genType2Msg(type1, out, call.log()));
}

bool ClsNtlm::GenType3(std::string_view type2, std::string& out) {
    MethodFrame call(*this, "GenType3");
    return call.finish(genType3(type2, out, call.log()));
}

bool ClsNtlm::ParseType1(std::string_view message, std::string& xml) {
    MethodFrame call(*this, "ParseType1");
    const auto parsed = parseType1Msg(message, call.log());
    if (!parsed) return call.finish(false);
    xml = dumpAsXml("ntmlType1", parsed->flags, {{"domain", parsed->domain}, {"workstation", parsed->workstation}});
    return call.finish(true);
}

bool ClsNtlm::ParseType2(std::string_view message, std::string& xml) {
    MethodFrame call(*this, "ParseType2");
    const auto parsed = parseType2Msg(message, call.log());
    if (!parsed) return call.finish(false);
    const NtlmServerNames names = readTargetInfo(parsed->targetInfo);
    xml = dumpAsXml("ntmlType2", parsed->flags,
                    {{"targetName", parsed->targetName},
                     {"netBiosComputerName", names.netBiosComputer},
                     {"netBiosDomainName", names.netBiosDomain},
                     {"dnsComputerName", names.dnsComputer},
                     {"dnsDomainName", names.dnsDomain},
                     {"serverChallenge", toHex(parsed->serverChallenge)},
                     {"targetInfo", toHex(parsed->targetInfo)}});
    return call.finish(true);
}

bool ClsNtlm::ParseType3(std::string_view message, std::string& xml) {
    MethodFrame call(*this, "ParseType3");
    const auto parsed = parseType3Msg(message, call.log());
    if (!parsed) return call.finish(false);
    xml = dumpAsXml("ntmlType3", parsed->flags,
                    {{"domain", parsed->domain},
                     {"username", parsed->userName},
                     {"workstation", parsed->workstation},
                     {"lmChallengeResponse", toHex(parsed->lmResponse)},
                     {"ntChallengeResponse", toHex(parsed->ntResponse)}});
    return call.finish(true);
}

bool ClsNtlm::LoadType3(std::string_view message) {
    MethodFrame call(*this, "LoadType3");
    const auto parsed = parseType3Msg(message, call.log());
    if (!parsed) return call.finish(false);
    put_Flags(NtlmFlag::toLetters(parsed->flags));
    domain = parsed->domain;
    userName = parsed->userName;
    workstation = parsed->workstation;
    call.log().LogData("flags", get_Flags());
    call.log().LogData("domain", domain);
    call.log().LogData("username", userName);
    call.log().LogData("workstation", workstation);

    if (parsed->lmResponse.size() < kNtlmChallengeSize) return call.fail("LM Challenge Response not large enough.");
    clientChallenge.assign(parsed->lmResponse.view().first(kNtlmChallengeSize));
    call.log().LogDataHex("clientChallenge", clientChallenge);
    return call.finish(true);
}

std::optional<NtlmAuthenticate> ClsNtlm::extractType3Hashes(std::string_view message, std::string_view contextName) {
    LogContextExitor context(log(), contextName);
    return parseType3Msg(message, log());
}

bool ClsNtlm::CompareType3(std::string_view first, std::string_view second) {
    MethodFrame call(*this, "CompareType3");
    const auto one = extractType3Hashes(first, "extractType3Hashes_1");
    const auto other = one ? extractType3Hashes(second, "extractType3Hashes_2") : std::nullopt;
    if (!other) return call.fail("Failed to extract LM and NT responses.");
    const bool sameLm = constantTimeEqual(one->lmResponse, other->lmResponse);
    const bool sameNt = constantTimeEqual(one->ntResponse, other->ntResponse);
    if (!sameLm || !sameNt) return call.fail("LM and/or NT responses do not match.");
    call.log().LogInfo("LM and NT responses match.");
    return call.finish(true);
}

bool ClsNtlm::SetFlag(std::string_view letter, bool on) {
    MethodFrame call(*this, "SetFlag");
    const uint32_t bit = NtlmFlag::fromLetters(letter.substr(0, 1));
    flags = on ? flags | bit : flags & ~bit;
    return true;
}

DataBuffer ClsNtlm::decodeChallenge(std::string_view text) {
    if (text.empty()) return {};
    LogNull quiet;
    DataBuffer challenge = decode(text, quiet);
    challenge.resize(kNtlmChallengeSize);
    return challenge;
}

}  // namespace vantrel
