"""Documents from reportlab, reshaped by qpdf or written by hand, and the peers that judge signed files."""
import re
import subprocess

import pytest
import vantrel2
from peers.cms import person
from reportlab.pdfgen import canvas
from support import run, succeeds

QPDF_FORMS = {
    "object-streams": ["--object-streams=generate"],
    "linearized": ["--linearize"],
    "qdf": ["--qdf"],
    "rc4-40": ["--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"],
    "rc4-128": ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"],
    "aes-128": ["--encrypt", "", "owner", "128", "--use-aes=y", "--"],
    "aes-128-clear-metadata": ["--encrypt", "", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"],
    "aes-256": ["--encrypt", "", "owner", "256", "--"],
    "aes-256-object-streams": ["--object-streams=generate", "--encrypt", "", "owner", "256", "--"],
}


def reportlab_pdf(path, pages=1, lines=("Hello from the test",), compress=True):
    drawing = canvas.Canvas(str(path), pageCompression=1 if compress else 0)
    drawing.setTitle("Test document")
    for number in range(pages):
        for row, line in enumerate(lines):
            drawing.drawString(72, 720 - 14 * row, f"{line} {number + 1}")
        drawing.showPage()
    drawing.save()
    return path


def reportlab_form(path):
    """A page with a text field and a check box of reportlab's interactive form."""
    drawing = canvas.Canvas(str(path))
    drawing.drawString(72, 720, "A form")
    drawing.acroForm.textfield(name="name", x=72, y=600, width=200, height=20)
    drawing.acroForm.checkbox(name="agreed", x=72, y=560)
    drawing.showPage()
    drawing.save()
    return path


def qpdf_form(source, target, form):
    run("qpdf", *QPDF_FORMS[form], source, target)
    return target


def hand_made(objects, trailer="/Root 1 0 R", header=b"%PDF-1.7\n", size=None):
    """A file with a classic table from {number: body}; bodies are bytes without "obj" and "endobj"."""
    out = bytearray(header)
    offsets = {}
    for number, body in objects.items():
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    start = len(out)
    highest = max(objects)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (highest + 1)
    for number in range(1, highest + 1):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<</Size %d %s>>\nstartxref\n%d\n%%%%EOF\n" % (size or highest + 1, trailer.encode(), start)
    return bytes(out)


def simple_objects(kids=b"[3 0 R]", count=1, page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"):
    return {1: b"<</Type/Catalog/Pages 2 0 R>>", 2: b"<</Type/Pages/Kids " + kids + b"/Count %d>>" % count, 3: page}


def options(**values):
    json = vantrel2.JsonObject()
    for path, value in values.items():
        path = path.replace("__", ".")
        if isinstance(value, bool):
            json.UpdateBool(path, value)
        elif isinstance(value, int):
            json.UpdateInt(path, value)
        elif isinstance(value, list):
            for index, item in enumerate(value):
                json.UpdateString(f"{path}[{index}]", item)
        else:
            json.UpdateString(path, value)
    return json


def loaded(path):
    pdf = vantrel2.Pdf()
    succeeds(pdf, pdf.LoadFile(str(path)))
    return pdf


def sign(source, target, identity=None, **values):
    """Signs a file into another as `identity` (a person of peers/cms.py) and returns the Pdf that did it."""
    pdf = loaded(source)
    succeeds(pdf, pdf.SetSigningCert((identity or person("rsa")).load()))
    succeeds(pdf, pdf.SignPdf(options(**values), str(target)))
    return pdf


def pdfsig(path):
    """The verdicts of pdfsig, one per signature, and the names of the fields it found."""
    report = subprocess.run(["pdfsig", str(path)], capture_output=True, text=True).stdout
    return re.findall(r"Signature Validation: (.*)", report), re.findall(r"Signature Field Name: (.*)", report)


def qpdf_check(path):
    done = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert done.returncode == 0 and "WARNING" not in done.stdout + done.stderr, done.stdout + done.stderr


def verified(path):
    pdf = loaded(path)
    report = vantrel2.JsonObject()
    return [pdf.VerifySignature(index, report) for index in range(pdf.NumSignatures)]


def _append_update(original, objects, root):
    """An incremental update with a classic table; `objects` maps numbers to bodies."""
    import pikepdf

    start = original.rindex(b"startxref")
    previous = int(original[start + 9:].split()[0])
    out = bytearray(original)
    if not out.endswith(b"\n"):
        out += b"\n"
    offsets = {}
    for number, body in objects.items():
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    table = len(out)
    out += b"xref\n"
    for number in sorted(offsets):
        out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
    with pikepdf.open(io_bytes(original)) as pdf:
        size = max(max(objects) + 1, int(pdf.trailer.Size))
    out += b"trailer\n<</Size %d/Root %d 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (size, root, previous, table)
    return out


def io_bytes(data):
    import io
    return io.BytesIO(bytes(data))


def foreign_signed(source, target, identity, sub_filter="adbe.pkcs7.detached", fields=b"", contents_size=8192):
    """Signs a file with `cryptography` alone, the way another signer would: a detached CMS signature or, for
    adbe.x509.rsa_sha1, a raw RSA signature with the certificate in /Cert."""
    import pikepdf
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import padding
    from cryptography.hazmat.primitives.serialization import pkcs7

    original = source.read_bytes()
    with pikepdf.open(source) as pdf:
        root = pdf.Root.objgen[0]
        page = pdf.pages[0].objgen[0]
        catalog = pdf.Root.unparse(resolved=True)
        first = int(pdf.trailer.Size)
    signature, field = first, first + 1
    cert = b""
    if sub_filter == "adbe.x509.rsa_sha1":
        cert = b"/Cert<" + identity.der.hex().encode() + b">"
    placeholder_range = b"[0 0000000000 0000000000 0000000000]"
    sig = (b"<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/" + sub_filter.encode() + cert + b"/ByteRange" + placeholder_range
           + b"/Contents<" + b"0" * (2 * contents_size) + b">/M(D:20240101120000Z)>>")
    widget = b"<</Type/Annot/Subtype/Widget/FT/Sig/T(Foreign)/V %d 0 R/P %d 0 R/Rect[0 0 0 0]/F 132>>" % (signature, page)
    catalog = catalog[:-2] + b"/AcroForm<</Fields[%d 0 R%s]/SigFlags 3>>>>" % (field, fields)
    out = _append_update(original, {signature: sig, field: widget, root: catalog}, root)
    start = out.index(b"/Contents<", out.index(b"%d 0 obj" % signature)) + 9
    end = out.index(b">", start) + 1
    ranges = b"[0 %d %d %d]" % (start, end, len(out) - end)
    at = out.index(placeholder_range)
    out[at:at + len(placeholder_range)] = ranges.ljust(len(placeholder_range))
    signed = bytes(out[:start] + out[end:])
    if sub_filter == "adbe.x509.rsa_sha1":
        raw = identity.key.sign(signed, padding.PKCS1v15(), hashes.SHA1())
        value = b"\x04\x82" + len(raw).to_bytes(2, "big") + raw
    else:
        value = (pkcs7.PKCS7SignatureBuilder().set_data(signed).add_signer(identity.cert, identity.key, hashes.SHA256())
                 .sign(serialization.Encoding.DER, [pkcs7.PKCS7Options.DetachedSignature, pkcs7.PKCS7Options.Binary]))
    out[start + 1:start + 1 + 2 * len(value)] = value.hex().encode()
    target.write_bytes(bytes(out))
    return target


def reused_xref_stream_number(source, target):
    """A file whose update gives the number of the cross-reference stream before it to an ordinary object: the font
    of the first page. The update's own section is a cross-reference stream too."""
    import pikepdf
    import zlib

    compressed = qpdf_form(source, target.with_name("streams.pdf"), "object-streams")
    original = compressed.read_bytes()
    previous = int(original[original.rindex(b"startxref") + 9:].split()[0])
    reused = int(original[previous:].split()[0])
    with pikepdf.open(compressed) as pdf:
        size = int(pdf.trailer.Size)
        page = pdf.pages[0].obj
        number = page.objgen[0]
        font = page.Resources.Font.F1.unparse(resolved=True)
        page.Resources.Font = pikepdf.Dictionary(F1=pdf.make_indirect(pikepdf.Dictionary()))
        page_text = page.unparse(resolved=True)
        page_text = re.sub(rb"/F1 \d+ 0 R", b"/F1 %d 0 R" % reused, page_text)
        root, info = pdf.trailer.Root.objgen[0], pdf.trailer.Info.objgen[0]
        ids = b"[<%s><%s>]" % (bytes(pdf.trailer.ID[0]).hex().encode(), bytes(pdf.trailer.ID[1]).hex().encode())
    out = bytearray(original)
    offsets = {}
    for obj, body in ((number, page_text), (reused, font)):
        offsets[obj] = len(out)
        out += b"%d 0 obj\n" % obj + body + b"\nendobj\n"
    offsets[size] = len(out)
    rows = b"".join(b"\x01" + offsets[obj].to_bytes(4, "big") + b"\x00" for obj in sorted(offsets))
    stored = zlib.compress(rows)
    index = b" ".join(b"%d 1" % obj for obj in sorted(offsets))
    out += (b"%d 0 obj\n<</Type/XRef/Size %d/Root %d 0 R/Info %d 0 R/ID%s/Prev %d/Index[%s]/W[1 4 1]"
            b"/Filter/FlateDecode/Length %d>>\nstream\n" % (size, size + 1, root, info, ids, previous, index, len(stored)))
    out += stored + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % offsets[size]
    target.write_bytes(bytes(out))
    return target
