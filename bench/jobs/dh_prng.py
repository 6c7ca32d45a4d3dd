import os

from cryptography.hazmat.primitives.asymmetric import dh

import vantrel2
from harness import job


@job("Diffie-Hellman secret, 2048 bits", peer="cryptography")
def dh_secret(folder):
    ours = vantrel2.Dh()
    ours.UseKnownPrime(4)
    group = dh.DHParameterNumbers(int(ours.P[4:], 16), ours.G)
    theirs = group.parameters().generate_private_key()
    our_e = int(ours.CreateE(theirs.private_numbers().x.bit_length())[4:], 16)
    our_key = dh.DHPublicNumbers(our_e, group).public_key()
    their_e = f"0800{theirs.public_key().public_numbers().y:0512X}"
    return lambda: int(ours.FindK(their_e)[4:], 16), lambda: int.from_bytes(theirs.exchange(our_key), "big")


@job("1 MiB of random bytes", peer="os.urandom")
def random_bytes(folder):
    prng = vantrel2.Prng()
    return lambda: prng.GenRandomBytes(1 << 20), lambda: os.urandom(1 << 20), len
