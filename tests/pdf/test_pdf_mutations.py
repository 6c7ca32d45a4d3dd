"""Damaged copies of signed files: loading and verifying must fail cleanly, and a changed signed byte never verifies."""
import random
import re

import pytest
import vantrel2
from pdf_tools import qpdf_form, reportlab_pdf, sign
from support import bin_data


@pytest.fixture(scope="module")
def signed_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("mutations")
    source = reportlab_pdf(folder / "in.pdf", pages=2)
    files = []
    for form in ("object-streams", "aes-128"):
        first, second = folder / f"{form}-1.pdf", folder / f"{form}-2.pdf"
        sign(qpdf_form(source, folder / f"{form}.pdf", form), first)
        sign(first, second, appearance__image="document-check")
        files.append(second.read_bytes())
    return files


def signed_ranges(data):
    start, end = (int(number) for number in re.findall(rb"/ByteRange\[0 (\d+) (\d+)", data)[-1])
    return start, end


@pytest.mark.parametrize("seed", range(4))
def test_mutated_signed_files(signed_files, seed):
    chance = random.Random(seed)
    for original in signed_files:
        start, end = signed_ranges(original)
        for _ in range(60):
            data = bytearray(original)
            if chance.random() < 0.15:
                del data[chance.randrange(len(data)):]
            else:
                for _ in range(chance.randint(1, 6)):
                    data[chance.randrange(len(data))] = chance.randrange(256)
            pdf = vantrel2.Pdf()
            if not pdf.LoadBd(bin_data(bytes(data))):
                continue
            assert pdf.NumPages >= 0
            report = vantrel2.JsonObject()
            index = pdf.NumSignatures - 1
            valid = pdf.VerifySignature(index, report) if index >= 0 else False
            changed = [at for at in range(min(len(data), len(original))) if data[at] != original[at]]
            signed_change = len(data) < len(original) or any(at < start or at >= end for at in changed)
            if signed_change and index == 1:
                assert not valid, changed
            pdf.GetDss(report)
