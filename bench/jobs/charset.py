import binascii

from harness import job
from support import configured, noise
from vantrel2 import BinData, Charset

JAPANESE = "吾輩は猫である。名前はまだ無い。Chapter 1: どこで生れたかとんと見当がつかぬ。\n" * 12_000
FRENCH = "Le cœur a ses raisons que la raison ne connaît point ; on le sait en mille choses.\n" * 12_000


def conversion(text, source, target):
    data = text.encode(source)
    charset = configured(Charset(), FromCharset=source, ToCharset=target)
    return lambda: charset.ConvertData(memoryview(data)), lambda: data.decode(source).encode(target)


@job("Shift_JIS to UTF-8", peer="codecs", floor=1.0)
def from_shift_jis(folder):
    return conversion(JAPANESE, "shift_jis", "utf-8")


@job("UTF-8 to Shift_JIS", peer="codecs")
def to_shift_jis(folder):
    return conversion(JAPANESE, "utf-8", "shift_jis")


@job("Windows-1252 to UTF-8", peer="codecs")
def from_windows_1252(folder):
    return conversion(FRENCH, "cp1252", "utf-8")


def encoding(name, peer):
    data, holder = noise(1 << 20), BinData()
    holder.AppendBinary(memoryview(data))
    return lambda: holder.GetEncoded(name), lambda: peer(data).decode()


def decoding(name, text, peer):
    holder = BinData()

    def ours():
        holder.Clear()
        holder.AppendEncoded(text, name)
        return holder.NumBytes

    return ours, lambda: len(peer(text))


@job("Base64 of 1 MiB, encoding", peer="binascii", floor=1.5)
def to_base64(folder):
    return encoding("base64", lambda data: binascii.b2a_base64(data, newline=False))


@job("Base64 of 1 MiB, decoding", peer="binascii", floor=1.5)
def from_base64(folder):
    return decoding("base64", binascii.b2a_base64(noise(1 << 20), newline=False).decode(), binascii.a2b_base64)


@job("Hex of 1 MiB, encoding", peer="binascii")
def to_hex(folder):
    return encoding("hexlower", binascii.b2a_hex)


@job("Hex of 1 MiB, decoding", peer="binascii")
def from_hex(folder):
    return decoding("hex", noise(1 << 20).hex(), binascii.a2b_hex)
