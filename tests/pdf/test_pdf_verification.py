"""Verifying signatures made elsewhere, and refusing what has been changed or covers too little."""
import json
import re

import pytest
import vantrel2
from pdf_tools import foreign_signed, hand_made, loaded, pdfsig, reportlab_pdf, simple_objects, verified
from peers.cms import person
from support import fails, succeeds


@pytest.fixture
def signer():
    return person("rsa")


@pytest.mark.parametrize("sub_filter", ["adbe.pkcs7.detached", "adbe.x509.rsa_sha1"])
def test_signatures_made_by_another_signer_verify(tmp_path, signer, sub_filter):
    signed = foreign_signed(reportlab_pdf(tmp_path / "in.pdf"), tmp_path / "signed.pdf", signer, sub_filter)
    if sub_filter == "adbe.pkcs7.detached":
        assert pdfsig(signed)[0] == ["Signature is Valid."]
    pdf = loaded(signed)
    report = vantrel2.JsonObject()
    assert pdf.NumSignatures == 1
    succeeds(pdf, pdf.VerifySignature(0, report))
    found = json.loads(report.Emit())
    assert found["validated"] is True
    assert found["signatureDictionary"]["/SubFilter"] == "/" + sub_filter
    assert found["signatureDictionary"]["/Contents"] == "<hex_data>"
    cert = vantrel2.Cert()
    if sub_filter == "adbe.pkcs7.detached":
        assert "pkcs7" in found
        succeeds(pdf, pdf.GetSignerCert(0, cert))
        assert cert.SubjectCN == "Alice rsa"
    else:
        fails(pdf, pdf.GetSignerCert(0, cert), "Invalid index.")


def changed(path, find, replace, target):
    data = path.read_bytes()
    assert find in data
    target.write_bytes(data.replace(find, replace, 1))
    return target


@pytest.mark.parametrize("sub_filter", ["adbe.pkcs7.detached", "adbe.x509.rsa_sha1"])
def test_a_changed_byte_fails_the_signature(tmp_path, signer, sub_filter):
    signed = foreign_signed(reportlab_pdf(tmp_path / "in.pdf", lines=("Pay 100",), compress=False), tmp_path / "signed.pdf", signer, sub_filter)
    assert verified(signed) == [True]
    assert verified(changed(signed, b"Pay 100", b"Pay 900", tmp_path / "forged.pdf")) == [False]


def test_a_byte_range_that_leaves_bytes_unsigned_is_refused(tmp_path, signer):
    signed = foreign_signed(reportlab_pdf(tmp_path / "in.pdf"), tmp_path / "signed.pdf", signer)
    data = signed.read_bytes()
    found = re.search(rb"/ByteRange(\[0 (\d+) (\d+) (\d+)\] *)", data)
    start, end, rest = map(int, found.groups()[1:])
    # The same signature over a range that now starts later: the bytes between are covered by nothing.
    moved = data.replace(found.group(1), (b"[0 %d %d %d]" % (start, end + 20, rest - 20)).ljust(len(found.group(1))), 1)
    path = tmp_path / "gap.pdf"
    path.write_bytes(moved)
    pdf = loaded(path)
    report = vantrel2.JsonObject()
    fails(pdf, pdf.VerifySignature(0, report), "does not leave out exactly this signature's /Contents")
    assert json.loads(report.Emit())["validated"] is False


@pytest.mark.parametrize("index", [-1, 1])
def test_an_index_out_of_range_reports_no_dictionary(tmp_path, signer, index):
    pdf = loaded(foreign_signed(reportlab_pdf(tmp_path / "in.pdf"), tmp_path / "signed.pdf", signer))
    report = vantrel2.JsonObject()
    fails(pdf, pdf.VerifySignature(index, report), "sigIndex out of range.")
    assert json.loads(report.Emit()) == {"validated": False, "signatureDictionary": None}
    fails(pdf, pdf.GetSignerCert(0, vantrel2.Cert()), "No last signer certs object found.")


def test_unsigned_fields_are_listed_by_their_decoded_names(tmp_path):
    name = "Zeichnung Ä".encode("utf-16-be")
    objects = simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Annots[5 0 R 6 0 R]>>")
    objects[1] = b"<</Type/Catalog/Pages 2 0 R/AcroForm 4 0 R>>"
    objects[4] = b"<</Fields[5 0 R 6 0 R 7 0 R]>>"
    objects[5] = b"<</FT/Sig/T<FEFF" + name.hex().encode() + b">/P 3 0 R/Rect[0 0 0 0]>>"
    objects[6] = b"<</FT/Sig/T(NoPage)/Rect[0 0 0 0]>>"
    objects[7] = b"<</T(Parent)/Kids[8 0 R]>>"
    objects[8] = b"<</FT/Sig/T(Kid)/P 3 0 R/Parent 7 0 R>>"
    path = tmp_path / "fields.pdf"
    path.write_bytes(hand_made(objects))
    pdf = loaded(path)
    result = vantrel2.JsonObject()
    pdf.GetUnsignedSigFields(result)
    assert json.loads(result.Emit()) == {"unsignedSigField": ["Zeichnung Ä"]}
    assert pdf.NumSignatures == 0
    plain = loaded(reportlab_pdf(tmp_path / "plain.pdf"))
    plain.GetUnsignedSigFields(result)
    assert json.loads(result.Emit()) == {}


def test_the_report_of_a_shared_reference_graph_stays_bounded(tmp_path):
    # Each array names the next one twice: a rendering that followed every path would double at every level.
    objects = simple_objects()
    objects[1] = b"<</Type/Catalog/Pages 2 0 R/DSS<</VRI 10 0 R>>>>"
    for number in range(10, 70):
        objects[number] = b"[%d 0 R %d 0 R]" % (number + 1, number + 1)
    objects[70] = b"(leaf)"
    path = tmp_path / "graph.pdf"
    path.write_bytes(hand_made(objects))
    pdf = loaded(path)
    result = vantrel2.JsonObject()
    assert pdf.GetDss(result) is not None
    assert len(result.Emit()) < 50_000_000


def test_a_field_listed_twice_or_sharing_a_value_is_one_signature(tmp_path):
    import pikepdf
    from pdf_tools import _append_update, foreign_signed
    source = reportlab_pdf(tmp_path / "in.pdf")
    with pikepdf.open(source) as pdf:
        field = int(pdf.trailer.Size) + 1
    signed = foreign_signed(source, tmp_path / "s.pdf", person("rsa"), fields=b" %d 0 R %d 0 R" % (field, field))
    with pikepdf.open(signed) as pdf:
        root = pdf.Root.objgen[0]
        size = int(pdf.trailer.Size)
        catalog = pdf.Root.unparse(resolved=True)
        widget = pdf.get_object(field, 0).unparse(resolved=True)
    # A second field object whose value is the same signature dictionary.
    catalog = catalog.replace(b"/Fields [", b"/Fields [ %d 0 R " % size)
    shared = tmp_path / "shared.pdf"
    shared.write_bytes(bytes(_append_update(signed.read_bytes(), {size: widget, root: catalog}, root)))
    for path in (signed, shared):
        pdf = loaded(path)
        assert pdf.NumSignatures == 1, path
        assert pdf.VerifySignature(0, vantrel2.JsonObject())
