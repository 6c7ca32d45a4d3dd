#!/usr/bin/python3
"""Writes the parameters of the named curves, which it asks OpenSSL for, and computes the Diffie-Hellman primes."""
import re
import subprocess
import textwrap
from pathlib import Path

FOLDER = Path(__file__).resolve().parent.parent / "src/crypto/pubkey"
BANNER = "// Written by tools/make_public_key_tables.py.\n"

# Canonical name, OID, the end of the PuTTY key type, and the aliases.
CURVES = [
    ("secp256r1", "1.2.840.10045.3.1.7", "nistp256", "p-256 prime256v1 ecdsa-sha2-nistp256 nistp256"),
    ("secp384r1", "1.3.132.0.34", "nistp384", "p-384 ecdsa-sha2-nistp384 nistp384"),
    ("secp521r1", "1.3.132.0.35", "nistp521", "p-521 ecdsa-sha2-nistp521 nistp521"),
    ("secp256k1", "1.3.132.0.10", "secp256k1", ""),
    ("secp192r1", "1.2.840.10045.3.1.1", "nistp192", "p-192 prime192v1"),
    ("secp224r1", "1.3.132.0.33", "nistp224", "p-224 prime224v1 ecdsa-sha2-nistp224 nistp224"),
] + [
    (f"brainpoolP{bits}r1", f"1.3.36.3.3.2.8.1.1.{arc}", f"brainpoolP{bits}r1", f"bp-{bits}")
    for bits, arc in [(256, 7), (160, 1), (192, 3), (224, 5), (320, 9), (384, 11), (512, 13)]
]

# The sizes and offsets of RFC 2409 and RFC 3526.
MODP_GROUPS = [(768, 149686), (1024, 129093), (1536, 741804), (2048, 124476), (3072, 1690314), (4096, 240904),
               (6144, 929484), (8192, 4743158)]


def literal(digits):
    return "\n".join(f'    "{line}"' for line in textwrap.wrap(digits, 96) or [""])


def curve_row(name, oid, ppk_type, aliases):
    parameters = subprocess.check_output(["openssl", "ecparam", "-name", name, "-param_enc", "explicit", "-text",
                                          "-noout"], stderr=subprocess.DEVNULL, text=True)

    def field(label):
        found = re.search(rf"^{label}[^:\n]*: *(\d+)?.*((?:\n +[0-9a-f:]+)*)", parameters, re.MULTILINE)
        return "" if not found else found[1] or re.sub(r"[\s:]", "", found[2]).upper()

    point = field("Generator")[2:]
    half = len(point) // 2
    numbers = [field("Prime"), field("A"), field("B"), field("Order"), point[:half], point[half:]]
    fragment = name.replace("brainpoolP", "bp") if name.startswith("brainpool") else ""
    names = ", ".join(f'"{alias}"' for alias in aliases.split())
    head = f'{{"{name.lower()}", "{oid}", "ecdsa-sha2-{ppk_type}",\n    {{{names}}}, "{fragment}",\n'
    values = [number.lstrip("0") or "0" for number in numbers] + [field("Seed")]
    return head + ",\n".join(map(literal, values)) + "},\n"


def scaled_pi(bits):
    """floor(pi * 2^bits), by Machin's formula."""
    guard = 64

    def arctan_of_inverse(x):
        total, term, n = 0, (1 << (bits + guard)) // x, 0
        while term:
            total += (-1) ** n * (term // (2 * n + 1))
            term //= x * x
            n += 1
        return total

    return (16 * arctan_of_inverse(5) - 4 * arctan_of_inverse(239)) >> guard


def modp_row(bits, offset):
    prime = 2**bits - 2 ** (bits - 64) - 1 + 2**64 * (scaled_pi(bits - 130) + offset)
    return f"// {bits} bits\n{literal(f'{prime:X}')},\n"


if __name__ == "__main__":
    (FOLDER / "ecc/curves.inc").write_text(BANNER + "".join(curve_row(*curve) for curve in CURVES))
    (FOLDER / "dh/modp_primes.inc").write_text(BANNER + "".join(modp_row(*group) for group in MODP_GROUPS))
