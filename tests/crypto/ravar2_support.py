"""What the tests of Ravar2 share."""
import vantrel2
from support import TakingBytes, configured, succeeds


def ravar(**properties):
    return configured(TakingBytes(vantrel2.Ravar2()), **properties)


def keyed(algorithm, mode, key, iv=None, **properties):
    crypt = ravar(CryptAlgorithm=algorithm, CipherMode=mode, SecretKey=key, KeyLength=8 * len(key))
    if iv is not None:
        crypt.IV = iv
    return configured(crypt, **properties)


def in_chunks(crypt, method, chunks):
    result = b""
    for index, chunk in enumerate(chunks):
        crypt.FirstChunk, crypt.LastChunk = index == 0, index == len(chunks) - 1
        result += succeeds(crypt, method(chunk))
    crypt.FirstChunk = crypt.LastChunk = True
    return result


def cut(data, *offsets):
    return [data[start:end] for start, end in zip((0, *offsets), (*offsets, None))]
