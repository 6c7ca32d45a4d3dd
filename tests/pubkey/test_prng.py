"""Prng, against a model of Fortuna built on hashlib and OpenSSL's AES."""
import base64
import hashlib
import os
import re
import time

import pytest
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import vantrel2
from support import noise, succeeds


class Fortuna:
    def __init__(self):
        self.pools, self.key = [b""] * 32, bytes(32)
        self.events = self.counter = self.reseeds = self.requests = self.fresh = 0

    def add(self, entropy):
        pool, entropy = self.events % 32, entropy[:32]
        self.pools[pool] += bytes([0, len(entropy)]) + entropy
        self.fresh += len(entropy) * (pool == 0)
        self.events += 1

    def drain(self, pools):
        used = [pool for pool in pools if self.pools[pool]]
        for pool in used:
            self.pools[pool] = hashlib.sha256(self.pools[pool]).digest()
        return b"".join(self.pools[pool] for pool in used)

    def reseed(self):
        self.reseeds += 1
        self.key = hashlib.sha256(self.key + self.drain(i for i in range(32) if self.reseeds % 2**i == 0)).digest()
        self.counter += 1
        self.requests = self.fresh = 0

    def generate(self, count):
        if not self.reseeds:
            self.reseed()
        self.requests += 1
        if self.requests == 10 or self.fresh >= 64:
            self.reseed()
        first, self.counter = self.counter, self.counter + (count + 15) // 16 + 2
        blocks = b"".join(n.to_bytes(16, "little") for n in range(first, self.counter))
        stream = Cipher(algorithms.AES(self.key), modes.ECB()).encryptor().update(blocks)
        self.key = stream[-32:]
        return stream[:count]


@pytest.fixture
def seeded():
    prng, model = vantrel2.Prng(), Fortuna()
    succeeds(prng, prng.AddEntropy(b"seed".hex(), "hex"))
    model.add(b"seed")
    return prng, model


def test_a_seeded_generator_is_exactly_fortuna(seeded):
    prng, model = seeded
    for step in range(1, 120):
        for size in [100, 7, 32, 32, 32, 32, 32, 32][: step % 9]:
            succeeds(prng, prng.AddEntropyBytes(memoryview(noise(size, step))))
            model.add(noise(size, step))
        assert bytes(prng.GenRandomBytes(step)) == model.generate(step)
    exported = prng.ExportEntropy()
    digests = model.drain(range(32))
    assert base64.b64decode(exported) == digests
    succeeds(prng, prng.ImportEntropy(base64.b64encode(digests[:-1]).decode()))
    for start in range(0, 31 * 32, 32):
        model.add(digests[start : start + 32])
    assert prng.ExportEntropy() == base64.b64encode(model.drain(range(32))).decode()


def test_every_form_of_output_draws_from_the_same_stream(seeded):
    prng, model = seeded
    assert prng.GenRandom(17, "hex") == model.generate(17).hex().upper()
    assert prng.RandomInt(7, 7) == 7
    for low, high in [(1, 10), (-(2**31), 2**31 - 1), (-5, -4)]:
        assert prng.RandomInt(high, low) == low + (int.from_bytes(model.generate(4), "big") * (high - low + 1) >> 32)
    data = vantrel2.BinData()
    assert prng.GenRandomBd(3, data) and prng.GenRandomBd(5, data)
    assert bytes(data.GetBinary()) == model.generate(3) + model.generate(5)
    text = b""
    while len(text) < 200:
        text += re.sub(rb"[^0-9A-Z]", b"", model.generate(128))
    assert prng.RandomString(200, True, False, True) == text[:200].decode()


def test_a_new_generator_seeds_itself():
    first, second = vantrel2.Prng(), vantrel2.Prng()
    assert first.GenRandom(16, "base64") != second.GenRandom(16, "base64")
    assert "Automatically adding 32 bytes of entropy..." in first.LastErrorText
    assert len(first.GetEntropy(20, "hex")) == 40 and len(first.GetEntropyBytes(20)) == 20


def test_passwords_follow_their_rules():
    prng = vantrel2.Prng()
    for length in [6, 6, 6, 7, 512]:
        password = succeeds(prng, prng.RandomPassword(length, True, True, "!é", "01lO"))
        assert re.fullmatch(rf"(?=.*\d)(?=.*[a-z])(?=.*[A-Z])(?=.*[!é])[2-9a-km-zA-NP-Z!é]{{{length}}}", password)
    assert succeeds(prng, prng.RandomPassword(512, True, False, "", "0123456789")).isalpha()


def test_push_ids_hold_the_time_and_sort_in_order():
    alphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"
    prng = vantrel2.Prng()
    before = time.time_ns() // 10**6
    ids = [prng.FirebasePushId() for _ in range(500)]
    stamp = sum(alphabet.index(digit) * 64**place for place, digit in enumerate(reversed(ids[0][:8])))
    assert before <= stamp <= time.time_ns() // 10**6
    assert ids == sorted(set(ids)) and {len(push_id) for push_id in ids} == {20}


@pytest.mark.parametrize("method, arguments", [
    ("GetEntropy", (0, "hex")),
    ("GenRandomBytes", (-1,)),
    ("AddEntropy", ("", "hex")),
    ("RandomString", (10_000_001, True, True, True)),
    ("RandomString", (5, False, False, False)),
    ("RandomPassword", (5, False, False, "", "")),
    ("RandomPassword", (513, False, False, "", "")),
])
def test_requests_that_cannot_be_met_fail(method, arguments):
    prng = vantrel2.Prng()
    assert not getattr(prng, method)(*arguments) and not prng.LastMethodSuccess


def test_the_child_of_a_fork_draws_other_bytes():
    prng, (reader, writer) = vantrel2.Prng(), os.pipe()
    assert not prng.AddEntropy("no hex", "hex") and prng.GenRandomBytes(1)
    child = os.fork()
    drawn = bytes(prng.GenRandomBytes(16))
    if child == 0:
        os._exit(os.write(writer, drawn))
    os.close(writer)
    os.waitpid(child, 0)
    with open(reader, "rb") as pipe:
        assert pipe.read() not in (b"", drawn)
