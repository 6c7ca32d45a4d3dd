/*
 * Builds the Python type for Diffie-Hellman key agreement. Both sides first need the same group,
 * from UseKnownPrime, or from GenPG on one side and SetPG on the other. Each then calls CreateE,
 * sends its E across and passes the one received to FindK.
 */
#include "api/pubkey/cls_dh.h"
#include "frame/binding.h"

namespace vantrel {

// CreateE must come before FindK, which needs the private exponent drawn there. The count ahead of
// a number is in bits: 5 is binary 101, so its count is 3.
const PythonType dhType = type<ClsDh>("Dh", "Diffie-Hellman key agreement. Numbers are hexadecimal: a 16-bit count of bits, then the value.", {logMembers()}, {
    query<&ClsDh::UseKnownPrime>("UseKnownPrime(index)", "Chooses a standard group: 1 to 8 for 768, 1024, 1536, 2048, 3072, 4096, 6144 and 8192 bits."),
    action<&ClsDh::GenPG>("GenPG(numBits, g)", "Generates a safe prime for the generator 2 or 5."),
    action<&ClsDh::SetPG>("SetPG(p, g)", "Takes the group of the other side."),
    action<&ClsDh::CreateE>("CreateE(numBits)", "Draws a private exponent of about this size and returns the public value E."),
    action<&ClsDh::FindK>("FindK(e)", "Returns the shared secret, given the other side's E."),
    property<&ClsDh::get_P>("P", "The prime of the group."),
    property<&ClsDh::get_G>("G", "The generator of the group."),
});

}  // namespace vantrel
