"""Signing a 10 MiB document and verifying its signature, beside a plain qpdf rewrite and pdfsig."""
import subprocess

import pikepdf
import vantrel2
from harness import job
from peers.cms import person
from reportlab.pdfgen import canvas
from support import noise


def ten_mib_document(folder):
    """Two hundred pages of text, and one large stream that nothing can compress."""
    path = folder / "text.pdf"
    drawing = canvas.Canvas(str(path))
    for number in range(200):
        for row in range(40):
            drawing.drawString(72, 760 - 18 * row, f"Page {number + 1}, line {row + 1}: the quick brown fox")
        drawing.showPage()
    drawing.save()
    big = folder / "big.pdf"
    with pikepdf.open(path) as pdf:
        image = pdf.make_stream(noise(10 << 20), Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Image, Width=1024,
                                Height=3413, ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8)
        pdf.pages[0].Resources.XObject = pikepdf.Dictionary(Im9=image)
        pdf.save(big)
    return big


def signer_of(cert):
    def sign(source, target):
        pdf = vantrel2.Pdf()
        assert pdf.LoadFile(str(source)) and pdf.SetSigningCert(cert)
        return pdf.SignPdf(vantrel2.JsonObject(), str(target))
    return sign


@job("Sign a 10 MiB PDF into a new file", peer="qpdf, plain rewrite", floor=1.0)
def sign_pdf(folder):
    source, target = ten_mib_document(folder), folder / "signed.pdf"
    sign = signer_of(person("rsa").load())
    return (lambda: sign(source, target),
            lambda: subprocess.run(["qpdf", str(source), str(folder / "rewritten.pdf")], check=True).returncode == 0)


@job("Verify the signature of a 10 MiB PDF", peer="pdfsig", floor=1.0)
def verify_pdf(folder):
    source, target = ten_mib_document(folder), folder / "signed.pdf"
    assert signer_of(person("rsa").load())(source, target)

    def ours():
        pdf = vantrel2.Pdf()
        return pdf.LoadFile(str(target)) and pdf.VerifySignature(0, vantrel2.JsonObject())

    def theirs():
        report = subprocess.run(["pdfsig", str(target)], capture_output=True, text=True).stdout
        return "Signature is Valid." in report

    return ours, theirs
