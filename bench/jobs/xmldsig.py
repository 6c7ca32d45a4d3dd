"""Verifying and making an enveloped RSA-SHA256 signature over 1 MiB of XML, beside python3-xmlsec (xmlsec1 in the
same process), and the verification beside lxml's canonical form with hashlib and cryptography."""
import base64
import hashlib
import os
import subprocess

import vantrel2
import xmlsec
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from harness import job
from lxml import etree
from peers.keys import our_private_key, private_bytes, public_bytes, sample_key

DS = "http://www.w3.org/2000/09/xmldsig#"
RECORDS = "".join(f'<record id="{n}" kind="customer"><name>Name {n} &amp; Sons</name><city>Springfield</city></record>\n'
                  for n in range(12_000))
DOCUMENT = f'<?xml version="1.0"?>\n<records xmlns:a="urn:a">\n{RECORDS}</records>\n'
TEMPLATE = DOCUMENT.replace("</records>", (
    f'<Signature xmlns="{DS}"><SignedInfo><CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>'
    '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/><Reference URI=""><Transforms>'
    f'<Transform Algorithm="{DS}enveloped-signature"/><Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>'
    '</Transforms><DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
    "</SignedInfo><SignatureValue/></Signature></records>"))


def xmlsec1(*arguments):
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    return subprocess.run(["xmlsec1", *map(str, arguments)], capture_output=True, env=environment).returncode == 0


def signer():
    gen = vantrel2.XmlDSigGen()
    gen.SigLocation, gen.KeyInfoType = "records", "None"
    gen.SetPrivateKey(our_private_key(sample_key("rsa")))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    return gen


def files(folder):
    key, public = folder / "key.pem", folder / "public.pem"
    key.write_bytes(private_bytes(sample_key("rsa")))
    public.write_bytes(public_bytes(sample_key("rsa")))
    signed = folder / "signed.xml"
    signed.write_text(signer().CreateXmlDSig(DOCUMENT))
    template = folder / "template.xml"
    template.write_text(TEMPLATE)
    return key, public, signed, template


def verify_ours(text):
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(text)
    dsig.SetPublicKey(PUBLIC)
    return dsig.VerifySignature(True)


PUBLIC = vantrel2.PublicKey()
PUBLIC.LoadFromString(public_bytes(sample_key("rsa")).decode())


def xmlsec_key(path):
    return xmlsec.Key.from_file(str(path), xmlsec.constants.KeyDataFormatPem)


def xmlsec_verify(text, key):
    root = etree.fromstring(text.encode())
    context = xmlsec.SignatureContext()
    context.key = key
    context.verify(xmlsec.tree.find_node(root, xmlsec.constants.NodeSignature))
    return True


def xmlsec_sign(text, key):
    root = etree.fromstring(text.encode())
    context = xmlsec.SignatureContext()
    context.key = key
    context.sign(xmlsec.tree.find_node(root, xmlsec.constants.NodeSignature))
    return bool(etree.tostring(root))


@job("Verify an enveloped RSA-SHA256 signature over 1 MiB", peer="python3-xmlsec", floor=0.5)
def verify(folder):
    key, public, signed, template = files(folder)
    text, theirs = signed.read_text(), xmlsec_key(public)
    return lambda: verify_ours(text), lambda: xmlsec_verify(text, theirs)


@job("Sign 1 MiB with an enveloped RSA-SHA256 signature", peer="python3-xmlsec", floor=0.5)
def sign(folder):
    key, public, signed, template = files(folder)
    gen, theirs = signer(), xmlsec_key(key)
    return lambda: bool(gen.CreateXmlDSig(DOCUMENT)), lambda: xmlsec_sign(TEMPLATE, theirs)


@job("Verify the same beside the xmlsec1 program, start-up included", peer="xmlsec1")
def verify_program(folder):
    key, public, signed, template = files(folder)
    text = signed.read_text()
    return lambda: verify_ours(text), lambda: xmlsec1("--verify", "--pubkey-pem", public, signed)


@job("Verify the same, beside lxml c14n, hashlib and cryptography", peer="lxml")
def verify_in_process(folder):
    key, public, signed, template = files(folder)
    text = signed.read_text()
    public_key = serialization.load_pem_public_key(public_bytes(sample_key("rsa")))

    def theirs():
        tree = etree.fromstring(text.encode())
        signature = tree.find(f"{{{DS}}}Signature")
        signed_info = etree.tostring(signature.find(f"{{{DS}}}SignedInfo"), method="c14n", exclusive=True)
        value = base64.b64decode(signature.findtext(f"{{{DS}}}SignatureValue"))
        stored = signature.findtext(f".//{{{DS}}}DigestValue")
        tree.remove(signature)
        digest = base64.b64encode(hashlib.sha256(etree.tostring(tree, method="c14n", exclusive=True)).digest()).decode()
        public_key.verify(value, signed_info, padding.PKCS1v15(), hashes.SHA256())
        return digest == stored

    return lambda: verify_ours(text), theirs
