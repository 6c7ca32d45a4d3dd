"""Diffie-Hellman, against Python's integers and OpenSSL's groups."""
import pytest
from cryptography.hazmat.primitives.serialization import load_pem_parameters

import vantrel2
from support import noise, run, succeeds


def encoded(number):
    return f"{number.bit_length() or 1:04X}" + number.to_bytes((number.bit_length() + 7) // 8 or 1, "big").hex().upper()


def decoded(text):
    number = int(text[4:], 16)
    assert text == encoded(number)
    return number


def is_prime(number):
    return run("openssl", "prime", number).endswith(b" is prime\n")


def on_known_prime(index):
    dh = vantrel2.Dh()
    dh.UseKnownPrime(index)
    return dh


def assert_agrees(dh, bits):
    p, ours = decoded(dh.P), int.from_bytes(noise(32), "big")
    theirs = decoded(succeeds(dh, dh.CreateE(bits)))
    assert decoded(succeeds(dh, dh.FindK(encoded(pow(dh.G, ours, p))))) == pow(theirs, ours, p)


@pytest.mark.parametrize("index, bits", list(enumerate([1536, 2048, 3072, 4096, 6144, 8192], 3)))
def test_known_primes_are_those_of_rfc_3526(index, bits):
    pem = run("openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", f"group:modp_{bits}")
    dh = on_known_prime(index)
    assert (decoded(dh.P), dh.G) == (load_pem_parameters(pem).parameter_numbers().p, 2)
    assert_agrees(dh, 256)


def pi_times_power_of_two(bits):
    """floor(pi * 2^bits), by Machin's formula."""
    one = 1 << (bits + 64)

    def arctan_of_inverse(x):
        total, term, n = 0, one // x, 1
        while term:
            total += term // n if n % 4 == 1 else -(term // n)
            term, n = term // (x * x), n + 2
        return total

    return (16 * arctan_of_inverse(5) - 4 * arctan_of_inverse(239)) >> 64


def oakley_prime(bits, offset):
    """The published form of the MODP primes of RFC 2409."""
    return 2**bits - 2**(bits - 64) - 1 + 2**64 * (pi_times_power_of_two(bits - 130) + offset)


@pytest.mark.parametrize("index, bits", [(1, 768), (2, 1024), (0, 1024), (9, 1024)])
def test_small_known_primes_with_exponents_around_their_size(index, bits):
    dh = on_known_prime(index)
    p = decoded(dh.P)
    assert p == oakley_prime(bits, {768: 149686, 1024: 129093}[bits])
    assert is_prime(p) and is_prime(p // 2)
    for exponent_bits in [1, bits - 2, bits - 1, bits, 60000]:
        assert_agrees(dh, exponent_bits)


@pytest.mark.parametrize("asked, g, step, remainder", [(2, 2, 24, 11), (3, 2, 24, 11), (5, 5, 10, 3)])
def test_generated_primes_are_safe(asked, g, step, remainder):
    dh = vantrel2.Dh()
    for bits in [8, 64, 257]:
        succeeds(dh, dh.GenPG(bits, asked))
        p = decoded(dh.P)
        assert (dh.G, p % step) == (g, remainder) and is_prime(p) and is_prime(p // 2)
        assert p.bit_length() == bits or bits == 8
    other = vantrel2.Dh()
    succeeds(other, other.SetPG(dh.P.lower(), g))
    assert_agrees(other, 128)


def test_values_that_fix_the_secret_are_refused():
    dh = on_known_prime(2)
    p = decoded(dh.P)
    assert dh.FindK(encoded(5)) == ""
    succeeds(dh, dh.CreateE(160))
    for value in [0, 1, p - 1, p, p + 2]:
        assert dh.FindK(encoded(value)) == "" and "Failed to find K." in dh.LastErrorText


def test_bad_arguments():
    dh = vantrel2.Dh()
    assert (dh.P, dh.G, dh.CreateE(160)) == ("000100", 0, "")
    assert not dh.GenPG(7, 2) and not dh.GenPG(32001, 2)
    for p, g, error in [("xyz", 2, "Invalid hex input."), ("000901", 2, "Invalid P."), ("000517", 0, "Invalid G.")]:
        assert not dh.SetPG(p, g) and error in dh.LastErrorText
    assert dh.FindK("") == "" and "Input is not a bignum." in dh.LastErrorText
    dh.UseKnownPrime(2)
    assert dh.CreateE(0) == dh.CreateE(60001) == ""
