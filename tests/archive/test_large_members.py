"""A member that goes from file to file is streamed, whatever its size."""
from support import peak_growth

SETUP = """
import os, sys, vantrel2
folder = sys.argv[1]
source, zip_path, tar_path = (os.path.join(folder, name) for name in ("in/big", "big.zip", "big.tar.gz"))
"""

SCRIPT = """
archive = vantrel2.Zip()
archive.NewZip(zip_path)
archive.Encryption, archive.EncryptKeyLength, archive.EncryptPassword = 4, 256, "secret"
assert archive.AppendOneFileOrDir(source, False)
archive.SetCompressionLevel(0)
assert archive.WriteZipAndClose(), archive.LastErrorText
archive = vantrel2.Zip()
assert archive.OpenZip(zip_path)
archive.DecryptPassword = "secret"
assert archive.Unzip(os.path.join(folder, "unzipped")) == 1, archive.LastErrorText

tar = vantrel2.Tar()
assert tar.AddFile(source) and tar.WriteTarGz(tar_path), tar.LastErrorText
tar = vantrel2.Tar()
tar.UntarFromDir = os.path.join(folder, "untarred")
assert tar.UntarGz(tar_path), tar.LastErrorText
"""


def test_a_large_member_is_streamed_both_ways(tmp_path):
    size = 128 << 20
    (tmp_path / "in").mkdir()
    with open(tmp_path / "in" / "big", "wb") as sparse:
        sparse.truncate(size)
    grown, _ = peak_growth(SETUP, SCRIPT, tmp_path)
    assert grown < 32 << 20, grown
    assert (tmp_path / "big.zip").stat().st_size > size
    for copy in tmp_path / "unzipped" / "big", *(tmp_path / "untarred").rglob("big"):
        assert copy.stat().st_size == size
