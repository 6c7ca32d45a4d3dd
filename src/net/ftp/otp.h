// The one-time password of RFC 2289, which S/KEY servers ask for in place of the password.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// The response to the challenge "otp-<hash> <sequence> <seed>", in the hexadecimal form of RFC 2289 section 6:
/// four groups of four upper-case digits, each followed by a blank. `hashName` is "md4", "md5" or else SHA-1.
std::string computeOtpResponse(std::string_view password, std::string_view seed, int sequence,
                               std::string_view hashName);

/// A challenge found in a reply to USER.
struct OtpChallenge {
    std::string algorithm;
    int sequence = 0;
    std::string seed;
};

/// Reads "otp-md5 499 ke1234" wherever it stands in the reply, in any case, when the reply also says that it
/// requires it.
bool findOtpChallenge(std::string_view reply, OtpChallenge& challenge);

}  // namespace vantrel
