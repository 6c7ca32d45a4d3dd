#include "api/net/cls_ntlm.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType ntlmType = type<ClsNtlm>("Ntlm", "Makes and reads the three messages of an NTLM logon, as the client or as the server.", {logMembers()}, {
    action<&ClsNtlm::GenType1>("GenType1()", "Returns the client's opening message."),
    action<&ClsNtlm::GenType2>("GenType2(type1Msg)", "Returns the server's challenge to an opening message."),
    action<&ClsNtlm::GenType3>("GenType3(type2Msg)", "Returns the client's answer to a challenge."),
    action<&ClsNtlm::ParseType1>("ParseType1(type1Msg)", "Returns the fields of an opening message as XML."),
    action<&ClsNtlm::ParseType2>("ParseType2(type2Msg)", "Returns the fields of a challenge as XML."),
    action<&ClsNtlm::ParseType3>("ParseType3(type3Msg)", "Returns the fields of an answer as XML."),
    action<&ClsNtlm::LoadType3>("LoadType3(type3Msg)", "Takes the flags, names and client challenge of an answer, so that a server can compute the one it expects."),
    action<&ClsNtlm::CompareType3>("CompareType3(msg1, msg2)", "Tells whether two answers hold the same LM and NT responses."),
    action<&ClsNtlm::SetFlag>("SetFlag(flagLetter, onOrOff)", "Sets or clears the flag with this letter, A to X."),

    property<&ClsNtlm::get_Flags, &ClsNtlm::put_Flags>("Flags", "The letters of the negotiate flags that are set; ABCHMQ at first."),
    property<&ClsNtlm::get_NtlmVersion, &ClsNtlm::put_NtlmVersion>("NtlmVersion", "1 or 2."),
    field<&ClsNtlm::oemCodePage>("OemCodePage", "The code page of the LM hash, and of names when Unicode is not agreed; 437 at first."),
    property<&ClsNtlm::get_EncodingMode, &ClsNtlm::put_EncodingMode>("EncodingMode", "How messages and challenges are written as text; base64 at first."),
    field<&ClsNtlm::domain>("Domain", "The user's domain."),
    field<&ClsNtlm::userName>("UserName", "The name of the user."),
    property<&ClsNtlm::get_Password, &ClsNtlm::put_Password>("Password", "The user's password."),
    field<&ClsNtlm::workstation>("Workstation", "The name of the client's computer."),
    property<&ClsNtlm::get_ClientChallenge, &ClsNtlm::put_ClientChallenge>("ClientChallenge", "Eight bytes; when empty, each answer gets random ones."),
    property<&ClsNtlm::get_ServerChallenge, &ClsNtlm::put_ServerChallenge>("ServerChallenge", "Eight bytes; when empty, each challenge gets random ones."),
    field<&ClsNtlm::targetName>("TargetName", "The name of the server or its domain, which a client may ask for."),
    field<&ClsNtlm::serverNames, &NtlmServerNames::netBiosComputer>("NetBiosComputerName", "The server's NetBIOS name, for the target information."),
    field<&ClsNtlm::serverNames, &NtlmServerNames::netBiosDomain>("NetBiosDomainName", "The server's NetBIOS domain, for the target information."),
    field<&ClsNtlm::serverNames, &NtlmServerNames::dnsComputer>("DnsComputerName", "The server's DNS name, for the target information."),
    field<&ClsNtlm::serverNames, &NtlmServerNames::dnsDomain>("DnsDomainName", "The server's DNS domain, for the target information."),
});

}  // namespace vantrel
