// Ntlm: an NTLM logon driven by hand, as the client or as the server.
#pragma once

#include "frame/cls_base.h"
#include "net/auth/ntlm.h"

namespace vantrel {

class ClsNtlm final : public ClsBase, public NtlmEngine {
public:
    bool GenType1(std::string& out);
    bool GenType2(std::string_view type1, std::string& out);
    bool GenType3(std::string_view type2, std::string& out);
    bool ParseType1(std::string_view message, std::string& xml);
    bool ParseType2(std::string_view message, std::string& xml);
    bool ParseType3(std::string_view message, std::string& xml);
    bool LoadType3(std::string_view message);
    bool CompareType3(std::string_view first, std::string_view second);
    bool SetFlag(std::string_view letter, bool on);

    std::string get_Flags() const { return NtlmFlag::toLetters(flags); }
    void put_Flags(std::string_view letters) { flags = NtlmFlag::fromLetters(letters); }
    int get_NtlmVersion() const { return ntlmVersion; }
    void put_NtlmVersion(int version) { ntlmVersion = version == 2 ? 2 : 1; }
    XBurnAfterUsing get_Password() const { return password.getSecString(); }
    void put_Password(std::string_view text) { password.setSecString(text); }
    std::string get_ClientChallenge() const { return encode(clientChallenge); }
    void put_ClientChallenge(std::string_view text) { clientChallenge = decodeChallenge(text); }
    std::string get_ServerChallenge() const { return encode(serverChallenge); }
    void put_ServerChallenge(std::string_view text) { serverChallenge = decodeChallenge(text); }

private:
    DataBuffer decodeChallenge(std::string_view text);
    std::optional<NtlmAuthenticate> extractType3Hashes(std::string_view message, std::string_view contextName);
};

}  // namespace vantrel
