// One side of an NTLM logon: its settings, and the messages that follow from them.
#pragma once

#include "crypto/secure_holders.h"
#include "net/auth/ntlm_messages.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"

namespace vantrel {

struct NtlmResponses;

/// Messages go in and out as text in the EncodingMode, which is base64 at first. Outputs are replaced.
class NtlmEngine : public _clsEncode {
public:
    /// A client as HTTP, proxies and mail use it: on this computer, with the process's default NTLM version.
    static NtlmEngine forLogon(std::string_view domain, std::string_view userName, std::string_view password);

    /// The client's opening. Sets or clears the flags that say whether it names a domain and a workstation.
    [[nodiscard]] bool genType1Msg(std::string& out, LogBase& log);
    /// The server's challenge.
    [[nodiscard]] bool genType2Msg(std::string_view type1, std::string& out, LogBase& log);
    /// The client's answer to the challenge.
    [[nodiscard]] bool genType3(std::string_view type2, std::string& out, LogBase& log);

    std::optional<NtlmNegotiate> parseType1Msg(std::string_view text, LogBase& log);
    std::optional<NtlmChallenge> parseType2Msg(std::string_view text, LogBase& log);
    std::optional<NtlmAuthenticate> parseType3Msg(std::string_view text, LogBase& log);

    uint32_t flags = NtlmFlag::kDefaults;
    int ntlmVersion = 1;
    int oemCodePage = kCodePageOem;

    // The client's settings
    std::string domain;
    std::string workstation;
    std::string userName;
    vnSecureString password;
    DataBuffer clientChallenge;  ///< random unless it has eight bytes

    // The server's settings
    std::string targetName;
    NtlmServerNames serverNames;
    DataBuffer serverChallenge;  ///< random unless it has eight bytes

protected:
    DataBuffer decode(std::string_view text, LogBase& log);

private:
    bool encodeMessage(const std::optional<DataBuffer>& message, std::string& out, LogBase& log) const;
    NtlmResponses respondTo(const NtlmChallenge& challenge, LogBase& log) const;
};

}  // namespace vantrel
