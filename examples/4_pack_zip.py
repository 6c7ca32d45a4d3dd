"""Packs a folder into an AES-encrypted ZIP archive, lists it and extracts it again."""
from pathlib import Path

import vantrel2
from stage import scratch_folder

EXAMPLES = Path(__file__).resolve().parent
AES = 4

with scratch_folder():
    archive = vantrel2.Zip()
    archive.NewZip("examples.zip")
    archive.Encryption = AES
    archive.EncryptKeyLength = 256
    archive.EncryptPassword = "correct horse"
    if not (archive.AppendFiles(f"{EXAMPLES}/*.py", False) and archive.WriteZipAndClose()):
        raise SystemExit(archive.LastErrorText)

    archive = vantrel2.Zip()
    if not archive.OpenZip("examples.zip"):
        raise SystemExit(archive.LastErrorText)
    for index in range(archive.NumEntries):
        entry = archive.GetEntryByIndex(index)
        print(f"  {entry.FileName:24} {entry.UncompressedLength:5} bytes, stored in {entry.CompressedLength}")

    archive.DecryptPassword = "correct horse"
    count = archive.Unzip("unpacked")
    if count < 0:
        raise SystemExit(archive.LastErrorText)
    print(f"Extracted {count} files with the password.")
