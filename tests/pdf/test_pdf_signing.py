"""Signing: every output must satisfy pdfsig and qpdf, up to three signatures deep, and show what it was asked to."""
import json
import re
import subprocess
import zlib
from pathlib import Path

import pikepdf
import pytest
import vantrel2
from pdf_tools import (QPDF_FORMS, _append_update, foreign_signed, hand_made, loaded, options, pdfsig, qpdf_check, qpdf_form,
                       reportlab_form, reportlab_pdf, reused_xref_stream_number, sign, simple_objects, verified)
from peers.cms import authority, person
from support import bin_data, fails, succeeds

VALID = "Signature is Valid."


def text_of(path):
    return subprocess.run(["mutool", "draw", "-F", "txt", str(path)], capture_output=True, text=True).stdout


def signature_fields(path):
    with pikepdf.open(path) as pdf:
        return [(str(field.T), field) for field in pdf.Root.AcroForm.Fields] and [
            {"T": str(field.T), "Rect": [float(n) for n in field.Rect], "F": int(field.F), "AP": "/AP" in field,
             "V": {key: str(value) for key, value in field.V.items() if key in ("/Name", "/Reason", "/Location", "/SubFilter", "/M")}}
            for field in pdf.Root.AcroForm.Fields]


@pytest.mark.parametrize("form", ["plain", "object-streams", "linearized", "rc4-40", "aes-128-clear-metadata", "aes-256"])
def test_three_signatures_deep_pass_the_peers(tmp_path, document, form):
    source = document if form == "plain" else qpdf_form(document, tmp_path / "in.pdf", form)
    first = tmp_path / "one.pdf"
    sign(source, first, appearance__text=["Signed by cert_cn", "cert_issuer_cn"], appearance__image="green-check-grey-circle")
    second = tmp_path / "two.pdf"
    sign(first, second, person("p256", "Bob"), invisibleSignature=True, reason="Zweite Prüfung")
    third = tmp_path / "three.pdf"
    sign(second, third, person("rsa", "Carol"), page=2, appearance__x="right", appearance__y="bottom",
         appearance__text=["Carol was here"], hashAlgorithm="sha384", signingAlgorithm="rsassa-pss")
    for path, count in ((first, 1), (second, 2), (third, 3)):
        verdicts, names = pdfsig(path)
        assert verdicts == [VALID] * count and names == [f"Signature{n}" for n in range(2, 2 + count)]
        qpdf_check(path)
        assert verified(path) == [True] * count
    assert "Signed by Alice rsa" in text_of(first) and "Carol was here" in text_of(third)
    fields = signature_fields(third)
    assert fields[1]["Rect"] == [0, 0, 0, 0] and not fields[1]["AP"] and fields[1]["F"] == 132
    assert fields[1]["V"]["/Reason"] == "Zweite Prüfung"
    top, bottom = fields[2]["Rect"][1], fields[2]["Rect"][3]
    assert top > bottom  # the rectangle runs from the top edge downwards


def shared_form(number):
    """A file whose /AcroForm names the catalog (1) or the page (3) instead of a form dictionary of its own."""
    def make(folder):
        objects = simple_objects()
        objects[1] = b"<</Type/Catalog/Pages 2 0 R/AcroForm %d 0 R>>" % number
        (folder / "shared.pdf").write_bytes(hand_made(objects))
        return folder / "shared.pdf"
    return make


SOURCES = {
    "reportlab": lambda folder: reportlab_pdf(folder / "in.pdf", pages=2),
    "uncompressed": lambda folder: reportlab_pdf(folder / "in.pdf", compress=False),
    **{form: lambda folder, form=form: qpdf_form(reportlab_pdf(folder / "in.pdf", pages=2), folder / "q.pdf", form)
       for form in QPDF_FORMS},
    "hand-made": lambda folder: (folder / "in.pdf").write_bytes(hand_made(simple_objects())) and folder / "in.pdf",
    "reused cross-reference stream number": lambda folder: reused_xref_stream_number(
        reportlab_pdf(folder / "in.pdf", pages=2), folder / "reused.pdf"),
    "reportlab form": lambda folder: reportlab_form(folder / "form.pdf"),
    "form is the catalog": shared_form(1),
    "form is the page": shared_form(3),
    "signed by another": lambda folder: foreign_signed(reportlab_pdf(folder / "in.pdf"), folder / "foreign.pdf",
                                                       person("p256", "Erin")),
}


@pytest.mark.parametrize("invisible", [False, True], ids=["visible", "invisible"])
@pytest.mark.parametrize("source", SOURCES)
def test_every_kind_of_file_loads_again_once_signed(tmp_path, source, invisible):
    path = SOURCES[source](tmp_path)
    before = loaded(path)
    earlier, pages = before.NumSignatures, before.NumPages
    target = tmp_path / "signed.pdf"
    sign(path, target, invisibleSignature=invisible)
    qpdf_check(target)
    verdicts, _ = pdfsig(target)
    assert verdicts == [VALID] * (earlier + 1)
    after = loaded(target)
    assert (after.NumSignatures, after.NumPages) == (earlier + 1, pages)
    assert verified(target) == [True] * (earlier + 1)
    with pikepdf.open(target) as pdf:
        field = pdf.Root.AcroForm.Fields[-1]
        assert field.FT == "/Sig" and field.objgen in [annot.objgen for annot in pdf.pages[0].Annots]


def test_the_documented_option_names_are_those_read_and_others_are_named(document):
    guide = (Path(__file__).parents[2] / "docs" / "pdf-signing.md").read_text()
    names = [name for cell in re.findall(r"^\| ([^|]+) \|", guide, re.MULTILINE)
             for name in re.findall(r"`([A-Za-z_.]+)`", cell)]
    assert len(names) > 50 and "appearance.text" in names and "timestampToken.tsaUrl" in names
    values = vantrel2.JsonObject()
    for name in names:
        values.UpdateString(name, "x")
    pdf = loaded(document)
    # Without a signing certificate the signing fails, after the names were checked.
    assert not pdf.SignPdf(values, "unused.pdf")
    assert "unknownSignPdfOption" not in pdf.LastErrorText
    values.UpdateString("apperance.x", "right")
    values.UpdateString("appearance.colour", "red")
    values.UpdateString("Reason", "typo")
    assert not pdf.SignPdf(values, "unused.pdf")
    named = re.findall(r"unknownSignPdfOption: (\S+)", pdf.LastErrorText)
    assert sorted(named) == ["Reason", "appearance.colour", "apperance"]


def test_the_first_signature_rewrites_the_file_and_later_ones_append(tmp_path):
    # An uncompressed content stream that holds the word "endobj" must be copied whole.
    source = reportlab_pdf(tmp_path / "in.pdf", lines=("endobj stream endstream",), compress=False)
    first, second = tmp_path / "one.pdf", tmp_path / "two.pdf"
    sign(source, first)
    sign(first, second)
    assert first.read_bytes().startswith(b"%PDF-1.6") and source.read_bytes().startswith(b"%PDF-1.3")
    assert second.read_bytes().startswith(first.read_bytes())
    # The first signature rewrote the file with a cross-reference stream, so the update appends one too.
    assert b"/Type/XRef" in second.read_bytes()[len(first.read_bytes()):]
    qpdf_check(second)
    assert "endobj stream endstream" in text_of(first)
    with pikepdf.open(first) as pdf:
        assert pdf.trailer.Size == max(obj.objgen[0] for obj in pdf.objects if obj.objgen != (0, 0)) + 1
        assert "/XRefStm" not in pdf.trailer


def test_options_reach_the_signature_dictionary_and_the_field(tmp_path, document):
    signer = authority().issue("Dana (QA) Örn", key="p256")
    target = tmp_path / "out.pdf"
    sign(document, target, signer, sigTextLabel="Freigabe Ä", reason="Geprüft", location="Zürich", contactInfo="x@example.com",
         subFilter="ETSI.CAdES.detached", noPropBuild=True, lockAfterSigning=True, info__Author="Jörg", info__ModDate="never",
         annotReadOnly=True, annotLockedContents=True, legalAttestation="Für (alle) Zwecke", **{"info__My Key": "v"})
    assert pdfsig(target)[0] == [VALID]
    with pikepdf.open(target) as pdf:
        field = pdf.Root.AcroForm.Fields[0]
        value = field.V
        assert str(field.T) == "Freigabe Ä" and field.Ff == 1 and field.Lock.Action == "/All"
        assert (str(value.Name), str(value.Reason), str(value.Location)) == ("Dana (QA) Örn", "Geprüft", "Zürich")
        assert value.SubFilter == "/ETSI.CAdES.detached" and "/Prop_Build" not in value
        assert str(pdf.docinfo.Author) == "Jörg" and str(pdf.docinfo["/My Key"]) == "v"
        assert str(pdf.docinfo.ModDate).startswith("D:20")
        assert pdf.Root.AcroForm.SigFlags == 3 and field.F == 196 + 512
        assert bytes(pdf.Root.Legal.Attestation) == "Für (alle) Zwecke".encode("cp1252")


def test_options_whose_object_was_deleted_still_sign_the_content_type_and_digest(tmp_path, document):
    """Options whose object went away through another handle read as empty; the signature keeps its two attributes."""
    parent = vantrel2.JsonObject()
    assert parent.Load('{"options": {"signingTime": 1}}')
    gone = parent.ObjectOf("options")
    assert parent.Delete("options")
    pdf = loaded(document)
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    target = tmp_path / "signed.pdf"
    succeeds(pdf, pdf.SignPdf(gone, str(target)))
    assert pdfsig(target)[0] == [VALID]
    with pikepdf.open(target) as signed:
        (tmp_path / "cms.der").write_bytes(bytes(signed.Root.AcroForm.Fields[0].V.Contents))
    printed = subprocess.run(["openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", str(tmp_path / "cms.der")],
                             capture_output=True, text=True, check=True).stdout
    signed_attributes = printed.split("signedAttrs:")[1].split("signatureAlgorithm:")[0]
    assert "contentType (1.2.840.113549.1.9.3)" in signed_attributes
    assert "messageDigest (1.2.840.113549.1.9.4)" in signed_attributes


def test_a_signature_may_lock_only_its_own_field(tmp_path, document):
    target = tmp_path / "locked.pdf"
    sign(document, target, lockSigAfterSigning=True, sigTextLabel="Mine")
    with pikepdf.open(target) as pdf:
        lock = pdf.Root.AcroForm.Fields[0].Lock
        assert lock.Action == "/Include" and [str(name) for name in lock.Fields] == ["Mine"]


def test_a_certification_signature_adds_doc_mdp(tmp_path, document):
    target = tmp_path / "certified.pdf"
    sign(document, target, docMDP__add=True, docMDP__accessPermissions=1)
    with pikepdf.open(target) as pdf:
        signature = pdf.Root.Perms.DocMDP
        assert signature.Reference[0].TransformParams.P == 1
    assert pdfsig(target)[0] == [VALID]


def test_signing_twice_from_one_load_writes_each_signing_alone(tmp_path, document):
    pdf = loaded(document)
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    first, second = tmp_path / "a.pdf", tmp_path / "b.pdf"
    succeeds(pdf, pdf.SignPdf(options(), str(first)))
    succeeds(pdf, pdf.SignPdf(options(), str(second)))
    assert abs(first.stat().st_size - second.stat().st_size) < 64
    assert pdfsig(second)[0] == [VALID]


def test_an_unsigned_field_is_filled(tmp_path):
    objects = simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Annots[5 0 R 6 0 R]>>")
    objects[1] = b"<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[5 0 R 6 0 R]/DR<</Font<</Helv 7 0 R>>>>>>>>"
    objects[5] = b"<</Type/Annot/Subtype/Widget/FT/Sig/T(First)/P 3 0 R/Rect[100 600 300 660]/TU(tip)>>"
    objects[6] = b"<</Type/Annot/Subtype/Widget/FT/Sig/T(Second)/P 3 0 R/Rect[100 400 300 460]>>"
    objects[7] = b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"
    source = tmp_path / "fields.pdf"
    source.write_bytes(hand_made(objects))
    target = tmp_path / "out.pdf"
    sign(source, target, appearance__fillUnsignedSignatureField=True, unsignedSignatureField="Second",
         appearance__text=["Filled"])
    verdicts, names = pdfsig(target)
    assert verdicts == [VALID] and names[-1] == "Second"
    qpdf_check(target)
    pdf = loaded(target)
    result = vantrel2.JsonObject()
    pdf.GetUnsignedSigFields(result)
    assert json.loads(result.Emit()) == {"unsignedSigField": ["First"]}


def test_non_ascii_text_adds_a_font_and_keeps_the_others(tmp_path):
    objects = simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>")
    objects[1] = b"<</Type/Catalog/Pages 2 0 R/AcroForm 4 0 R>>"
    objects[4] = b"<</Fields[]/DR<</Font<</Helv 5 0 R/ZaDb 6 0 R>>>>/DA(/Helv 0 Tf 0 g)>>"
    objects[5] = b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"
    objects[6] = b"<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>"
    source = tmp_path / "form.pdf"
    source.write_bytes(hand_made(objects))
    target = tmp_path / "out.pdf"
    sign(source, target, appearance__text=["Подписано cert_cn"])
    with pikepdf.open(target) as pdf:
        fonts = pdf.Root.AcroForm.DR.Font
        assert {"/Helv", "/ZaDb"} <= set(fonts.keys()) and len(fonts.keys()) == 3
        added = [fonts[name] for name in fonts.keys() if name not in ("/Helv", "/ZaDb")][0]
        assert added.Encoding.Differences[1] == "/afii10051"
    assert pdfsig(target)[0] == [VALID]


def test_a_jpeg_is_drawn_beside_the_text(tmp_path, document):
    from PIL import Image
    image = tmp_path / "sig.jpg"
    Image.new("RGB", (64, 32), (200, 30, 30)).save(image)
    pdf = loaded(document)
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    succeeds(pdf, pdf.SetSignatureJpeg(bin_data(image.read_bytes())))
    target = tmp_path / "out.pdf"
    succeeds(pdf, pdf.SignPdf(options(appearance__image="jpeg", appearance__imageOpacity="50"), str(target)))
    with pikepdf.open(target) as out:
        n0 = out.Root.AcroForm.Fields[0].AP.N.Resources.XObject.FRM.Resources.XObject.n0
        picture = n0.Resources.XObject.Im0
        assert (picture.Width, picture.Height, picture.Filter) == (64, 32, "/DCTDecode")
        assert n0.Resources.ExtGState.GS0.CA == 0.5
    assert pdfsig(target)[0] == [VALID]


XMP = """<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/">
<xmp:ModifyDate>2020-01-01T10:00:00Z</xmp:ModifyDate><xmp:MetadataDate>2020-01-01T10:00:00+01:00</xmp:MetadataDate>
<xmpMM:InstanceID>{instance}</xmpMM:InstanceID></rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>"""


@pytest.mark.parametrize("instance, ok", [
    ("uuid:0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0", True),
    ("urn:uuid:0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0", True),
    ("uuid:0b1c2d3e4f506172", False),
])
def test_the_metadata_is_refreshed_in_place(tmp_path, document, instance, ok):
    source = tmp_path / "meta.pdf"
    with pikepdf.open(document) as pdf:
        pdf.Root.Metadata = pdf.make_stream(XMP.format(instance=instance).encode(), Type=pikepdf.Name.Metadata,
                                            Subtype=pikepdf.Name.XML)
        pdf.save(source)
    target = tmp_path / "out.pdf"
    if not ok:
        pdf = loaded(source)
        pdf.SetSigningCert(person("rsa").load())
        fails(pdf, pdf.SignPdf(options(), str(target)), "pdfParseError: 17004")
        assert not target.exists()
        sign(source, target, noUpdateMetaData=True)
        return
    sign(source, target)
    with pikepdf.open(target) as pdf:
        text = pdf.Root.Metadata.read_bytes().decode()
    modify = re.search(r"<xmp:ModifyDate>(.*?)<", text).group(1)
    metadata = re.search(r"<xmp:MetadataDate>(.*?)<", text).group(1)
    new_instance = re.search(r"<xmpMM:InstanceID>(.*?)<", text).group(1)
    assert modify != "2020-01-01T10:00:00Z" and modify.endswith("Z") and len(modify) == 20
    assert len(metadata) == 25 and metadata[19] in "+-"
    assert len(new_instance) == len(instance) and new_instance != instance and new_instance.rsplit(":", 1)[0] == instance.rsplit(":", 1)[0]


def up_predicted(data, columns):
    rows = [data[at:at + columns] for at in range(0, len(data), columns)]
    above = bytes(columns)
    out = b""
    for row in rows:
        out += b"\x02" + bytes((byte - up) % 256 for byte, up in zip(row, above))
        above = row
    return out


# A row is Columns samples of Colors components of BitsPerComponent bits, rounded up to whole bytes.
@pytest.mark.parametrize("wide, colors, bits", [(False, None, None), (True, None, None), (True, 3, None),
                                                (True, 1, 16), (True, 2, 4)],
                         ids=["one byte a row", "wide rows", "three colours", "16-bit samples", "4-bit samples"])
def test_metadata_with_a_png_predictor_is_written_with_it_again(tmp_path, document, wide, colors, bits):
    xmp = XMP.format(instance="uuid:0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0").encode()
    xmp += b"\n" * (-len(xmp) % 12 if bits == 16 else 0)
    sample_bits = (colors or 1) * (bits or 8)
    row = next(width for width in range(5, len(xmp)) if len(xmp) % width == 0 and width * 8 % sample_bits == 0) if wide else 1
    columns = row * 8 // sample_bits
    # qpdf writes metadata uncompressed, so the stream is appended by hand.
    with pikepdf.open(document) as pdf:
        root, number = pdf.Root.objgen[0], int(pdf.trailer.Size)
        catalog = pdf.Root.unparse(resolved=True)[:-2] + b"/Metadata %d 0 R>>" % number
    data = zlib.compress(up_predicted(xmp, row))
    samples = (b"/Colors %d" % colors if colors else b"") + (b"/BitsPerComponent %d" % bits if bits else b"")
    metadata = (b"<</Type/Metadata/Subtype/XML/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns %d%s>>/Length %d>>"
                b"\nstream\n" % (columns, samples, len(data)) + data + b"\nendstream")
    source = tmp_path / "meta.pdf"
    source.write_bytes(_append_update(document.read_bytes(), {number: metadata, root: catalog}, root))
    with pikepdf.open(source) as pdf:
        assert pdf.Root.Metadata.read_bytes() == xmp
    target = tmp_path / "out.pdf"
    sign(source, target)
    qpdf_check(target)
    with pikepdf.open(target) as pdf:
        text = pdf.Root.Metadata.read_bytes()
        parms = pdf.Root.Metadata.get("/DecodeParms")
    assert text.rstrip().endswith(b'<?xpacket end="w"?>') and b"2020-01-01T10:00:00Z" not in text
    # Rows that do not fill the refreshed data would lose its tail: then it is written without the predictor.
    kept = parms is not None and (int(parms.Predictor), int(parms.Columns)) == (12, columns)
    assert kept == (len(text) % row == 0) and (kept or not wide)


def test_failures_write_no_file(tmp_path, document):
    target = tmp_path / "out.pdf"
    pdf = loaded(document)
    fails(pdf, pdf.SignPdf(options(), str(target)), "No signing certificates for PDF signature.")
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(options(page=9), str(target)), "Page number too large.")
    assert pdf.NumPages == 3
    fails(pdf, pdf.SignPdf(options(page=9), str(target)), "Failed to get PDF page.")
    fails(pdf, pdf.SetSigningCert(vantrel2.Cert()), "No certificate")
    assert not target.exists()


def test_an_earlier_invalid_signature_stops_the_signing(tmp_path):
    signed = foreign_signed(reportlab_pdf(tmp_path / "in.pdf", lines=("Pay 100",), compress=False), tmp_path / "s.pdf",
                            person("rsa"))
    forged = tmp_path / "forged.pdf"
    forged.write_bytes(signed.read_bytes().replace(b"Pay 100", b"Pay 900", 1))
    pdf = loaded(forged)
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(options(), str(tmp_path / "out.pdf")), "Invalid signature")


def test_an_object_in_use_that_cannot_be_read_fails_the_rewrite(tmp_path):
    objects = simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>")
    objects[4] = b"<</Length 3>>\nstream\nabc\nendstream"
    source = tmp_path / "broken.pdf"
    source.write_bytes(hand_made(objects).replace(b"4 0 obj", b"4 0 xxx"))
    pdf = loaded(source)
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(options(), str(tmp_path / "out.pdf")), "cannot be read")
    assert not (tmp_path / "out.pdf").exists()


def test_object_numbers_without_room_for_new_objects_fail_the_signing(tmp_path):
    data = hand_made(simple_objects()).replace(b"trailer", b"4294967294 1\n0000000000 00000 f \ntrailer", 1)
    source = tmp_path / "high.pdf"
    source.write_bytes(data)
    pdf = loaded(source)
    assert pdf.NumPages == 1
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    fails(pdf, pdf.SignPdf(options(), str(tmp_path / "out.pdf")), "leave no room for new objects")
    assert not (tmp_path / "out.pdf").exists()


def test_the_document_security_store_gathers_the_chains_once(tmp_path, document):
    first, second, third = tmp_path / "1.pdf", tmp_path / "2.pdf", tmp_path / "3.pdf"
    sign(document, first)
    result = vantrel2.JsonObject()
    pdf = loaded(first)
    succeeds(pdf, pdf.GetDss(result))
    assert json.loads(result.Emit()) == {}
    sign(first, second)
    sign(second, third)
    pdf = loaded(third)
    succeeds(pdf, pdf.GetDss(result))
    store = json.loads(result.Emit())
    subjects = [cert["subject"]["CN"] for cert in store["/Certs"]]
    assert sorted(subjects) == sorted(["Alice rsa", "CMS Issuer", "CMS Root"])
    assert len(store["/VRI"]) == 1 and all("der" in cert for cert in store["/Certs"])
    contents = re.search(rb"/Contents\s*<([0-9a-fA-F]+)>", first.read_bytes()).group(1)
    import hashlib
    assert list(store["/VRI"]) == ["/" + hashlib.sha1(bytes.fromhex(contents.decode())).hexdigest().upper()]
    quiet = loaded(third)
    quiet.UncommonOptions = "NoDssCertDer"
    succeeds(quiet, quiet.GetDss(result))
    assert all("der" not in cert for cert in json.loads(result.Emit())["/Certs"])
    assert pdfsig(third)[0] == [VALID] * 3


@pytest.mark.parametrize("store", [b"/DSS<</Certs[]>>", b"/DSS<</Certs 99 0 R>>"])
def test_a_direct_store_or_array_keeps_what_the_signing_adds(tmp_path, document, store):
    from pdf_tools import _append_update
    first, second, third = tmp_path / "1.pdf", tmp_path / "2.pdf", tmp_path / "3.pdf"
    sign(document, first)
    with pikepdf.open(first) as pdf:
        root = pdf.Root.objgen[0]
        catalog = pdf.Root.unparse(resolved=True)
    objects = {root: catalog[:-2] + store + b">>"}
    if b"99 0 R" in store:
        objects[99] = b"[]"
    second.write_bytes(bytes(_append_update(first.read_bytes(), objects, root)))
    sign(second, third)
    result, pdf = vantrel2.JsonObject(), loaded(third)
    succeeds(pdf, pdf.GetDss(result))
    subjects = [cert["subject"]["CN"] for cert in json.loads(result.Emit())["/Certs"]]
    assert sorted(subjects) == sorted(["Alice rsa", "CMS Issuer", "CMS Root"])
    assert pdfsig(third)[0] == [VALID] * 2
    qpdf_check(third)


@pytest.mark.parametrize("values, rect, box", [
    # Automatic size: 18 letters "a" are 360 units, 120 points at 12 points; two lines are 2 x 14.4 + 3 high.
    ({"appearance__text": ["a" * 18, "a"]}, [10.0, 772.0, 131.0, 739.2], [0, 0, 121.0, 32.8]),
    ({"appearance__text": ["a" * 18, "a"], "appearance__x": "100", "appearance__y": "500", "appearance__fontScale": "6"},
     [100.0, 500.0, 161.0, 483.1], [0, 0, 61.0, 16.9]),
    # A box of 10 x 5 is raised to 20 x 14; the font shrinks until the line fits its width, and the box to the text.
    ({"appearance__text": ["a" * 18], "appearance__width": "10", "appearance__height": "5"},
     [10.0, 772.0, 30.3, 768.2], None),
])
def test_the_appearance_box_follows_the_text(tmp_path, document, values, rect, box):
    target = tmp_path / "out.pdf"
    sign(document, target, **values)
    with pikepdf.open(target) as pdf:
        field = pdf.Root.AcroForm.Fields[0]
        assert [round(float(n), 1) for n in field.Rect] == rect
        if box:
            assert [round(float(n), 1) for n in field.AP.N.BBox] == box
    assert pdfsig(target)[0] == [VALID]


def test_signing_after_another_signer_appends_a_classic_table(tmp_path):
    signed = foreign_signed(reportlab_pdf(tmp_path / "in.pdf"), tmp_path / "foreign.pdf", person("p256", "Erin"))
    pdf = loaded(signed)
    pdf.UncommonOptions = "AddXRefFreeEntry"
    succeeds(pdf, pdf.SetSigningCert(person("rsa").load()))
    target = tmp_path / "out.pdf"
    succeeds(pdf, pdf.SignPdf(options(), str(target)))
    update = target.read_bytes()[len(signed.read_bytes()):]
    assert b"xref\r0 1\r0000000000 65535 f\r\n" in update and b"/Prev " in update
    verdicts, names = pdfsig(target)
    assert verdicts == [VALID, VALID] and names == ["Foreign", "Signature3"]
    qpdf_check(target)
