"""Loading documents: the forms qpdf writes, hand-made files with the edge cases, and hostile files."""
import subprocess
import zlib

import pytest
import vantrel2
from pdf_tools import QPDF_FORMS, hand_made, loaded, pdfsig, qpdf_check, qpdf_form, reportlab_pdf, sign, simple_objects
from support import bin_data, fails, peak_growth, run, succeeds


@pytest.mark.parametrize("form", QPDF_FORMS)
def test_every_qpdf_form_loads_with_its_pages(tmp_path, form):
    source = reportlab_pdf(tmp_path / "in.pdf", pages=3)
    pdf = loaded(qpdf_form(source, tmp_path / f"{form}.pdf", form))
    if "aes" in form or "rc4" in form:
        assert "User password is correct." in pdf.LastErrorText or "seems to be valid" in pdf.LastErrorText
    assert pdf.NumPages == 3 and pdf.NumSignatures == 0


def test_a_second_load_replaces_the_first_document(tmp_path):
    pdf = loaded(reportlab_pdf(tmp_path / "three.pdf", pages=3))
    assert pdf.NumPages == 3
    succeeds(pdf, pdf.LoadFile(str(reportlab_pdf(tmp_path / "one.pdf", pages=1))))
    assert pdf.NumPages == 1


def test_load_bd_takes_the_bytes_over(tmp_path):
    data = bin_data(reportlab_pdf(tmp_path / "in.pdf", pages=2).read_bytes())
    pdf = vantrel2.Pdf()
    assert pdf.NumPages == 0
    succeeds(pdf, pdf.LoadBd(data))
    assert data.NumBytes == 0 and pdf.NumPages == 2
    fails(pdf, pdf.LoadBd(vantrel2.BinData()), "Empty PDF")


@pytest.mark.parametrize("content, message", [
    (b"%PDF-", "pdfParseError: 100"),
    (b"Hello, world\n", "PDF does not begin with %PDF-"),
    (b"%PDF-1.4\nstartxref\n99999\n%%EOF\n", "pdfParseError: 104"),
    (b"%PDF-1.4\nstartxref\nxx\n%%EOF\n", "pdfParseError: 103"),
    (hand_made(simple_objects()).replace(b"00000 n", b"00000 x", 1), "pdfParseError: 203"),
    (hand_made({**simple_objects(), 1: b"<</Type/Catalog/Pages 2 0 R>"}), "pdfParseError: 1041"),
    (hand_made({**simple_objects(), 1: b"<<Type/Catalog/Pages 2 0 R>>"}), "pdfParseError: 1042"),
    (hand_made({**simple_objects(), 1: b"<</Type/Catalog/Pages 2 0 R/Title(open>>"}), "pdfParseError: 3451"),
])
def test_damaged_files_fail_with_the_check_that_failed(tmp_path, content, message):
    path = tmp_path / "bad.pdf"
    path.write_bytes(content)
    pdf = vantrel2.Pdf()
    fails(pdf, pdf.LoadFile(str(path)), message)


def test_a_document_without_pages_fails_to_load_its_first_page(tmp_path):
    path = tmp_path / "nopages.pdf"
    path.write_bytes(hand_made({1: b"<</Type/Catalog>>"}))
    pdf = vantrel2.Pdf()
    fails(pdf, pdf.LoadFile(str(path)), "Failed to get 1st page object.")


@pytest.mark.parametrize("kids, node, count", [
    (b"[3 0 R 3 0 R]", None, 2),
    (b"[3 0 R 4 0 R 4 0 R]", b"[3 0 R]", 3),
    # A node that lists itself or its parent closes a cycle, which is not followed.
    (b"[3 0 R 4 0 R 2 0 R 4 0 R]", b"[3 0 R 2 0 R]", 3),
])
def test_a_page_listed_twice_counts_twice(tmp_path, kids, node, count):
    objects = simple_objects(kids=kids, count=count)
    if node:
        objects[4] = b"<</Type/Pages/Parent 2 0 R/Kids" + node + b"/Count 1>>"
    path = tmp_path / "twice.pdf"
    path.write_bytes(hand_made(objects))
    assert run("qpdf", "--show-npages", path).decode().strip() == str(count)
    assert f"Pages:           {count}" in run("pdfinfo", path).decode()
    assert loaded(path).NumPages == count


def test_a_page_tree_of_many_shared_nodes_fails_instead_of_walking_on(tmp_path):
    # Each level lists the next twice: 2 ** 40 leaves from a few hundred bytes.
    objects = {1: b"<</Type/Catalog/Pages 2 0 R>>"}
    for level in range(2, 42):
        objects[level] = b"<</Type/Pages/Kids[%d 0 R %d 0 R]/Count 1>>" % (level + 1, level + 1)
    objects[42] = b"<</Type/Page/MediaBox[0 0 612 792]>>"
    path = tmp_path / "shared.pdf"
    path.write_bytes(hand_made(objects))
    assert loaded(path).NumPages == 0


def test_stream_data_may_begin_with_white_space(tmp_path):
    # Only one end of line follows "stream"; the LF after it is the first byte of the data.
    content = b"\nBT /F1 12 Tf 72 700 Td (Hi) Tj ET"
    objects = simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>")
    objects[4] = b"<</Length %d>>\nstream\r\n" % len(content) + content + b"\nendstream"
    path = tmp_path / "white.pdf"
    path.write_bytes(hand_made(objects))
    assert loaded(path).NumPages == 1


@pytest.mark.parametrize("name, objects", [
    ("length refers to its own stream", {4: b"<</Length 4 0 R>>\nstream\nabc\nendstream"}),
    ("length beyond the file", {4: b"<</Length 99999999>>\nstream\nabc\nendstream"}),
    ("nesting without end", {4: b"[" * 5000}),
    ("unclosed string", {4: b"(abc"}),
])
def test_hostile_objects_fail_alone(tmp_path, name, objects):
    # The page refers to the bad object; loading still finds the page, and reading the object fails cleanly.
    page = b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>"
    path = tmp_path / "hostile.pdf"
    path.write_bytes(hand_made({**simple_objects(page=page), **objects}))
    assert loaded(path).NumPages == 1


def xref_stream_file(entries, extra=b"", objects=(), index=None):
    """A file whose only section is a cross-reference stream with /W [1 4 2]; `entries` are (type, field, third)."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    rows = b"".join(bytes([kind]) + field.to_bytes(4, "big") + third.to_bytes(2, "big") for kind, field, third in entries)
    data = zlib.compress(rows)
    start = len(out)
    index_text = b"/Index[%s]" % index if index else b""
    out += (b"9 0 obj\n<</Type/XRef/Size 10/W[1 4 2]/Root 1 0 R/Filter/FlateDecode/Length %d%s%s>>\nstream\n"
            % (len(data), index_text, extra) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % start)
    return bytes(out), offsets


def test_an_object_stream_that_contains_itself_is_refused(tmp_path):
    header = b"5 0 "
    member = header + b"<</Type/ObjStm/N 1/First 4>>"
    objects = [(5, b"<</Type/ObjStm/N 1/First %d/Length %d>>\nstream\n" % (len(header), len(member)) + member + b"\nendstream")]
    # Object 1 lives in stream 5, and stream 5 claims to live in itself.
    text, offsets = xref_stream_file([(0, 0, 65535), (2, 5, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (2, 5, 0)], objects=objects)
    path = tmp_path / "self.pdf"
    path.write_bytes(text)
    pdf = vantrel2.Pdf()
    fails(pdf, pdf.LoadFile(str(path)), "An object names itself as its object stream.")


def test_an_object_stream_with_a_filter_not_decoded_here_fails(tmp_path):
    members = b"<</Type/Pages/Kids[3 0 R]/Count 1>> <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"
    header = b"2 0 3 36 "
    encoded = (header + members).hex().encode() + b">"
    catalog = (1, b"<</Type/Catalog/Pages 2 0 R>>")
    stream = (4, b"<</Type/ObjStm/N 2/First %d/Filter/ASCIIHexDecode/Length %d>>\nstream\n" % (len(header), len(encoded))
              + encoded + b"\nendstream")
    text, offsets = xref_stream_file([], objects=[catalog, stream])
    entries = [(0, 0, 65535), (1, offsets[1], 0), (2, 4, 0), (2, 4, 1), (1, offsets[4], 0)]
    text, _ = xref_stream_file(entries, objects=[catalog, stream], index=b"0 5")
    path = tmp_path / "hex.pdf"
    path.write_bytes(text)
    # qpdf decodes the filter (and only warns of the helper's generous /Size); the members of data left as stored
    # would be garbage, so loading fails and says why.
    shown = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    assert shown.returncode in (0, 3) and shown.stdout.strip() == "1", shown.stderr
    pdf = vantrel2.Pdf()
    fails(pdf, pdf.LoadFile(str(path)), "pdfParseError: 41964")
    assert "/ASCIIHexDecode" in pdf.LastErrorText and "pdfParseError: 6831" in pdf.LastErrorText


def test_cross_reference_stream_entry_of_unknown_type(tmp_path):
    text, _ = xref_stream_file([(0, 0, 65535), (3, 0, 0)])
    path = tmp_path / "type3.pdf"
    path.write_bytes(text)
    pdf = vantrel2.Pdf()
    fails(pdf, pdf.LoadFile(str(path)), "pdfParseError: 9118")


def test_a_hybrid_file_finds_the_objects_of_its_hidden_stream(tmp_path):
    # The table lists only the catalog; pages and page sit in an object stream that /XRefStm describes.
    out = bytearray(b"%PDF-1.5\n")
    catalog_at = len(out)
    out += b"1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
    members = b"<</Type/Pages/Kids[3 0 R]/Count 1>> <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"
    header = b"2 0 3 36 "
    body = header + members
    stream_at = len(out)
    out += b"4 0 obj\n<</Type/ObjStm/N 2/First %d/Length %d>>\nstream\n" % (len(header), len(body)) + body + b"\nendstream\nendobj\n"
    rows = bytes([2]) + (4).to_bytes(4, "big") + (0).to_bytes(2, "big") + bytes([2]) + (4).to_bytes(4, "big") + (1).to_bytes(2, "big")
    data = zlib.compress(rows)
    hidden_at = len(out)
    out += (b"5 0 obj\n<</Type/XRef/Size 6/W[1 4 2]/Index[2 2]/Filter/FlateDecode/Length %d>>\nstream\n" % len(data)
            + data + b"\nendstream\nendobj\n")
    table_at = len(out)
    out += b"xref\n0 6\n0000000000 65535 f \n%010d 00000 n \n0000000000 00000 f \n0000000000 00000 f \n" % catalog_at
    out += b"%010d 00000 n \n%010d 00000 n \n" % (stream_at, hidden_at)
    out += b"trailer\n<</Size 6/Root 1 0 R/XRefStm %d>>\nstartxref\n%d\n%%%%EOF\n" % (hidden_at, table_at)
    path = tmp_path / "hybrid.pdf"
    path.write_bytes(bytes(out))
    assert loaded(path).NumPages == 1
    # The rewrite of the first signature keeps the hidden objects, and its trailer no longer names the old stream.
    signed = tmp_path / "signed.pdf"
    sign(path, signed)
    assert pdfsig(signed)[0] == ["Signature is Valid."] and b"/XRefStm" not in signed.read_bytes()
    qpdf_check(signed)


def test_a_user_password_leaves_the_document_encrypted_and_unsignable(tmp_path):
    source = reportlab_pdf(tmp_path / "in.pdf")
    locked = tmp_path / "locked.pdf"
    from support import run
    run("qpdf", "--encrypt", "user", "owner", "256", "--", source, locked)
    pdf = loaded(locked)
    assert "The user password is incorrect." in pdf.LastErrorText
    from peers.cms import person
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(vantrel2.JsonObject(), str(tmp_path / "out.pdf")), "cannot be signed")
    assert not (tmp_path / "out.pdf").exists()


def test_a_long_chain_of_lengths_is_refused_not_followed(tmp_path):
    # Each stream's /Length names the next stream, so reading one would read them all.
    page = b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>"
    objects = simple_objects(page=page)
    for number in range(4, 2004):
        objects[number] = b"<</Length %d 0 R>>\nstream\nabc\nendstream" % (number + 1)
    objects[2004] = b"3"
    path = tmp_path / "chain.pdf"
    path.write_bytes(hand_made(objects))
    pdf = loaded(path)
    from peers.cms import person
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(vantrel2.JsonObject(), str(tmp_path / "out.pdf")), "too deeply")


def test_a_store_naming_one_large_stream_many_times_is_read_in_bounded_memory(tmp_path):
    # Each of the 2000 references inflates the same stream to 1 MiB; holding them all would take 2 GiB.
    data = zlib.compress(bytes(1 << 20), 9)
    objects = simple_objects()
    objects[1] = b"<</Type/Catalog/Pages 2 0 R/DSS<</OCSPs[" + b"4 0 R " * 2000 + b"]>>>>"
    objects[4] = b"<</Length %d/Filter/FlateDecode>>\nstream\n" % len(data) + data + b"\nendstream"
    path = tmp_path / "store.pdf"
    path.write_bytes(hand_made(objects))
    grown, _ = peak_growth("import sys, vantrel2", "pdf = vantrel2.Pdf()\n"
                           "assert pdf.LoadFile(sys.argv[1])\n"
                           "pdf.GetDss(vantrel2.JsonObject())\n", path)
    assert grown < 700 << 20, grown
