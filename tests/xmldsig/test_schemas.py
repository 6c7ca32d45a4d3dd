"""The rules by which documents of particular schemas are signed and verified."""
import re

import vantrel2

from support import configured, succeeds
from xmlsec import XmlSec, person, signer, verifies


def signed_by_certificate(document, **properties):
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data+KeyValue", **properties)
    succeeds(gen, gen.SetX509Cert(person("rsa").load(), True))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    return succeeds(gen, gen.CreateXmlDSig(document)), gen


def test_rules_by_document_content():
    # The Colombian tax authority: Id first on Signature, and a value in lines that end with a CR entity.
    text, gen = signed_by_certificate('<doc xmlns:x="urn:dian.gov.co:x"><x:a>1</x:a></doc>')
    assert re.search(r'<ds:Signature Id="[^"]+" xmlns:ds=', text) and "&#xD;" in text
    assert verifies(text)[0]
    # A TicketBAI document has the key value after the certificate.
    text, gen = signed_by_certificate("<doc><ticketbai>1</ticketbai></doc>")
    assert text.index("</ds:X509Data>") < text.index("<ds:KeyValue>")
    plain, gen = signed_by_certificate("<doc>1</doc>")
    assert plain.index("<ds:KeyValue>") < plain.index("<ds:X509Data>")
    # A Peruvian UBL document is signed with inclusive canonicalisation.
    text, gen = signed_by_certificate('<doc xmlns:p="urn:sunat:names:specification:ubl:peru:schema">1</doc>')
    assert gen.SignedInfoCanonAlg == "C14N" and "REC-xml-c14n-20010315" in text
    assert verifies(text)[0]


def test_an_ebics_signature(tmp_path):
    document = ('<doc><header authenticate="true"><a>1</a></header><body/><static authenticate="true">2</static>'
                "</doc>")
    gen = signer("rsa", SigLocation="doc")
    gen.AddSameDocRef("EBICS", "sha256", "C14N", "", "")
    text = succeeds(gen, gen.CreateXmlDSig(document))
    assert "<AuthSignature " in text and "</AuthSignature>" in text
    assert "URI=\"#xpointer(//*[@authenticate='true'])\"" in text
    assert verifies(text)[0]
    assert not verifies(text.replace("<a>1</a>", "<a>2</a>"))[0]
    assert verifies(text.replace("<body/>", "<body>unsigned</body>"))[0]


def test_a_chilean_tax_document_is_never_retried():
    document = '<doc xmlns="http://www.sii.cl/SiiDte"><x Id="x1" b:z="1" xmlns:b="urn:b" c="2">1</x></doc>'
    gen = signer("rsa", SigLocation="doc")
    gen.AddSameDocRef("x1", "sha256", "C14N", "", "")
    text = succeeds(gen, gen.CreateXmlDSig(document))
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(text.replace(">1</x>", ">2</x>"))
    assert not dsig.VerifyReferenceDigest(0) and "Retry" not in dsig.LastErrorText
