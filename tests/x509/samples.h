// Samples made with the Python package `cryptography`, as base64.
#pragma once

#include "pki/x509/certificate.h"

namespace vantrel::samples {

/// "C=US, CN=Root", self-signed.
inline constexpr std::string_view kRoot =
    "MIIBezCCASKgAwIBAgIBATAKBggqhkjOPQQDAjAcMQswCQYDVQQGEwJVUzENMAsGA1UEAwwEUm9vdDAgFw0yMDAxMDEwMDAwMDBaGA8yOTk5MDEw"
    "MTAwMDAwMFowHDELMAkGA1UEBhMCVVMxDTALBgNVBAMMBFJvb3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARN7gpGT81M9ZfV7k60yuAvQbRK"
    "HasVcWhZUfz6zsX1CkJfCIAcYcfuqr3D8WiY/o35F5OyFe7DT+Ep+k8fLKrKo1MwUTAPBgNVHRMBAf8EBTADAQH/MB0GA1UdDgQWBBSoyEUVMU/8"
    "AlM/Pxh9ruj0JEzSHTAfBgNVHSMEGDAWgBSoyEUVMU/8AlM/Pxh9ruj0JEzSHTAKBggqhkjOPQQDAgNHADBEAiB0WFICK9SCcsQwrsQW4sXcuvDW"
    "QHGQ+kgvISpuhrwSJgIgGFZJfVujTmXSalBi41xK+CbMGPxICLdJ5mfHxil0Oic=";

/// The same name with another key.
inline constexpr std::string_view kImpostor =
    "MIIBfDCCASKgAwIBAgIBAjAKBggqhkjOPQQDAjAcMQswCQYDVQQGEwJVUzENMAsGA1UEAwwEUm9vdDAgFw0yMDAxMDEwMDAwMDBaGA8yOTk5MDEw"
    "MTAwMDAwMFowHDELMAkGA1UEBhMCVVMxDTALBgNVBAMMBFJvb3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAATtj48c3VJAqUgrFzoCLXpo+W4J"
    "C8EAhKzGGpghmb2P06qojHJYHK3urhCtO98uTJw+x/rhEL7xf8/k+cQY7Juko1MwUTAPBgNVHRMBAf8EBTADAQH/MB0GA1UdDgQWBBQR/BZz/nS9"
    "HsBI1udL3Qim65JE4TAfBgNVHSMEGDAWgBQR/BZz/nS9HsBI1udL3Qim65JE4TAKBggqhkjOPQQDAgNIADBFAiEA3Bh4cBIs5a/lmPIl2tOYCQj+"
    "6pkz/m+BapZ2MRtD+l4CIEq43j5uE7PU8CHAlyUU8dRyYykhLwoO/aExsbAj1egy";

/// "CN=Leaf, E=Ann@Example.com" with serial 00C5, issued by the root.
inline constexpr std::string_view kLeaf =
    "MIIBqTCCAU+gAwIBAgICAMUwCgYIKoZIzj0EAwIwHDELMAkGA1UEBhMCVVMxDTALBgNVBAMMBFJvb3QwIBcNMjAwMTAxMDAwMDAwWhgPMjk5OTAx"
    "MDEwMDAwMDBaMC8xDTALBgNVBAMMBExlYWYxHjAcBgkqhkiG9w0BCQEWD0FubkBFeGFtcGxlLmNvbTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IA"
    "BA63xAemf3nA6bsZLrjkidoXbWHl+zTs/GRX+CSLBhJjmKOtWD7RLF1bi+a6CkqC3Usq4WFJHjJPUugHA6F3LjKjbDBqMAwGA1UdEwEB/wQCMAAw"
    "HQYDVR0OBBYEFKrkkQxGGtiIuvQheMz6UMAJyFIVMB8GA1UdIwQYMBaAFKjIRRUxT/wCUz8/GH2u6PQkTNIdMBoGA1UdEQQTMBGBD0FubkBFeGFt"
    "cGxlLmNvbTAKBggqhkjOPQQDAgNIADBFAiAzh6RnF8k5yF6RLdR/qlxLSj5Fcdh8fRcFnk5aDMeUBQIhALjwSZ10uptBGkKWgvDVTctqtUGzEf3L"
    "qo23VqewcdaY";

/// The leaf's key.
inline constexpr std::string_view kLeafKey =
    "MHcCAQEEIKkZaGUnKftYTuZnwOHjVYz/t+KSIxBG23iNCg1rakLeoAoGCCqGSM49AwEHoUQDQgAEDrfEB6Z/ecDpuxkuuOSJ2hdtYeX7NOz8ZFf4"
    "JIsGEmOYo61YPtEsXVuL5roKSoLdSyrhYUkeMk9S6AcDoXcuMg==";

/// The SHA-256 of the leaf's SubjectPublicKeyInfo.
inline constexpr std::string_view kLeafPin = "SvzXg00WUf+nKMzB2pbnHn9vJbBDKUoHs70t2wrccSc=";

/// The requestList of an OCSP request about the leaf.
inline constexpr std::string_view kRequestList =
    "MD8wPTA7MAkGBSsOAwIaBQAEFMcZa5SqWwnl6lld+Uwx0Tk3T/XhBBSoyEUVMU/8AlM/Pxh9ruj0JEzSHQICAMU=";

/// The leaf is revoked for reason 1; no next update; the root is enclosed.
inline constexpr std::string_view kOcspReply =
    "MIICkgoBAKCCAoswggKHBgkrBgEFBQcwAQEEggJ4MIICdDCBk6IWBBSoyEUVMU/8AlM/Pxh9ruj0JEzSHRgPMjAyNjEyMjYxNzQyMzhaMGgwZjA7"
    "MAkGBSsOAwIaBQAEFMcZa5SqWwnl6lld+Uwx0Tk3T/XhBBSoyEUVMU/8AlM/Pxh9ruj0JEzSHQICAMWhFhgPMjAyNDAxMDIwMDAwMDBaoAMKAQEY"
    "DzIwMjQwMzA1MTMwMzA5WjAKBggqhkjOPQQDAgNJADBGAiEAo0RPaAshqrRnqqVwkCMTbdo4vt0aBd8/mDPQ9j/iL2cCIQDKDHsMksKXeRRN55J9"
    "I0FDT9SrhghldOuzYZf4mvG+EaCCAYMwggF/MIIBezCCASKgAwIBAgIBATAKBggqhkjOPQQDAjAcMQswCQYDVQQGEwJVUzENMAsGA1UEAwwEUm9v"
    "dDAgFw0yMDAxMDEwMDAwMDBaGA8yOTk5MDEwMTAwMDAwMFowHDELMAkGA1UEBhMCVVMxDTALBgNVBAMMBFJvb3QwWTATBgcqhkjOPQIBBggqhkjO"
    "PQMBBwNCAARN7gpGT81M9ZfV7k60yuAvQbRKHasVcWhZUfz6zsX1CkJfCIAcYcfuqr3D8WiY/o35F5OyFe7DT+Ep+k8fLKrKo1MwUTAPBgNVHRMB"
    "Af8EBTADAQH/MB0GA1UdDgQWBBSoyEUVMU/8AlM/Pxh9ruj0JEzSHTAfBgNVHSMEGDAWgBSoyEUVMU/8AlM/Pxh9ruj0JEzSHTAKBggqhkjOPQQD"
    "AgNHADBEAiB0WFICK9SCcsQwrsQW4sXcuvDWQHGQ+kgvISpuhrwSJgIgGFZJfVujTmXSalBi41xK+CbMGPxICLdJ5mfHxil0Oic=";

/// The root's list number 2^64 + 5.
inline constexpr std::string_view kCrl =
    "MIHQMHkCAQEwCgYIKoZIzj0EAwIwHDELMAkGA1UEBhMCVVMxDTALBgNVBAMMBFJvb3QXDTI0MDMwNTEzMDMwOVoXDTI1MDEwMTAwMDAwMFowFDAS"
    "AgEFFw0yNDAzMDUxMzAzMDlaoBYwFDASBgNVHRQECwIJAQAAAAAAAAAFMAoGCCqGSM49BAMCA0cAMEQCIDoT3QlyXYjG09k1etzGcZDYrTr/p/Ll"
    "DoaVH17LFW7YAiBwBQvlKKSInavWI8HZ5fCGJmmChhl9tSP9yAAr4Dqqjg==";

// Parses one of the certificate constants above into a Certificate. The text is parsed again at
// each call, which is how the finder test gets several copies of kLeaf to add side by side. The
// result is passed on unchecked and the tests dereference it at once, so a certificate constant
// that no longer decodes would break them at that first use. Use it for kRoot, kImpostor and
// kLeaf; kLeafKey and kLeafPin are not certificates and go through decodeBase64 instead. It is
// inline because a header may be included by more than one test program source.
inline Ref<Certificate> load(std::string_view base64) {
    // Lives just for this call, so a caller needs no log of its own. A parse error written here is
    // not shown, and shows up as a failing test instead.
    LogNull log;
    // The constants are split into adjacent literals, which the language joins into one, so the
    // parser receives a single unbroken line of base64. The certificate comes without a private
    // key: the finder test attaches kLeafKey to one copy with setPrivateKeyFromDer and leaves the
    // others without, and it depends on that difference.
    return Certificate::createFromEncodedText(base64, nullptr, log);
}

}  // namespace vantrel::samples
