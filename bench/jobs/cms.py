"""CMS signatures of large files, from file to file as the peer works."""
import vantrel2
from harness import job
from peers.cms import OpenSslCms, person
from support import configured, noise, run

SIZE = 32 << 20


@job("CMS signing of 32 MiB", peer="openssl cms", floor=1.0)
def sign(folder):
    openssl = OpenSslCms(folder)
    content, credentials = openssl.file(noise(SIZE)), openssl.file(person().pem + person().key_pem)
    crypt = configured(vantrel2.Ravar2(), HashAlgorithm="sha256")
    assert crypt.SetSigningCert(person().load())

    def ours():
        assert crypt.CreateP7M(str(content), str(folder / "ours"))
        return folder / "ours"

    def theirs():
        run("openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-signer", credentials, "-in", content,
            "-out", folder / "theirs")
        return folder / "theirs"

    return ours, theirs, lambda path: openssl.verify(path.read_bytes(), "-noverify")


@job("CMS verification of 32 MiB", peer="openssl cms", floor=1.0)
def verify(folder):
    openssl = OpenSslCms(folder)
    message = openssl.file(openssl.sign(noise(SIZE), person(), "-nodetach"))

    def ours():
        assert vantrel2.Ravar2().VerifyP7M(str(message), str(folder / "ours"))
        return folder / "ours"

    def theirs():
        run("openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", message, "-out",
            folder / "theirs")
        return folder / "theirs"

    return ours, theirs, lambda path: path.read_bytes()
