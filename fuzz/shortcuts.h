// An attacker signs, encrypts and authenticates his own malformed messages; a fuzzer cannot. So in these programs the
// linker puts stand-ins before some of the library's functions, which itself has no switch that weakens a check:
// - wrong MACs and signatures may be accepted;
// - TLS records travel in the clear;
// - key derivations cost little, whatever the input asks for;
// - the system's resolver does not ask a name server, but gives the answer that an entry recorded.
#pragma once

#include "net/tls/cipher_suites.h"
#include "net/tls/record_protection.h"

namespace vantrel::fuzz {

void acceptForgeries(bool accept);

/// What every DNS query is answered with, until the next call.
void recordNameServerAnswer(ByteView answer);

/// What TlsSecurityParams::create gives outside these programs.
std::unique_ptr<tls::TlsSecurityParams> createRealProtection(const tls::CipherSuite& suite, tls::Version version,
                                                             const tls::TrafficKeys& keys);

}  // namespace vantrel::fuzz
