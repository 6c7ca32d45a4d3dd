"""The programs of the tour do what they say."""
from pathlib import Path

import pytest
from support import run_python

EXAMPLES = sorted((Path(__file__).parents[2] / "examples").glob("[0-9]*.py"))
EXPECTED = {
    "1_fetch_json": ["is refused", "status 200", "Zürich on Tue: 17"],
    "2_signed_token": ["fresh token is for: ann", "expired one is for: None", "forged one is for: None"],
    "3_encrypt_and_sign": ["reads: The figures are good."],
    "4_pack_zip": ["stage.py", "Extracted"],
    "5_sftp_upload": ["Connected to the host key ssh-ed25519", "Uploaded 27000 bytes", "same, byte for byte"],
}


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda path: path.stem)
def test_example(example):
    printed = " ".join(run_python(example).split())
    assert [text for text in EXPECTED[example.stem] if text not in printed] == []
