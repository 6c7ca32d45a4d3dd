"""Mutated signed documents: the verifier never crashes, and a change to signed content that it accepts is one that
xmlsec1 accepts as well. Outside the signed content (KeyInfo, say) it may be more lenient than xmlsec1."""
import random

import pytest

import vantrel2

from xmlsec import XmlSec, signer

SNIPPETS = ["<ds:SignedInfo>", "</ds:SignedInfo>", "</ds:Signature>", "<ds:Signature>", "&", "&amp;", "<![CDATA[<]]>",
            "<!--c-->", '"', "<", ">", "<ds:Reference URI=\"\">", "Id=\"x1\" ", "é", "<LAU>", "</LAU>"]


def signed_documents():
    """Each with the span of its signed content."""
    document = '<?xml version="1.0"?>\n<doc a="1">\n  <item Id="x1">one &amp; two</item>\n  <note>n</note>\n</doc>\n'
    for reference, canon in (("", "EXCL_C14N"), ("x1", "C14N")):
        gen = signer("rsa", SigLocation="doc", Behaviors="EnvelopedTransformFirst")
        gen.AddSameDocRef(reference, "sha256", canon, "", "")
        text = gen.CreateXmlDSig(document)
        span = (text.index("<doc") + 1, text.index("<ds:Signature")) if not reference else (
            text.index("<item") + 1, text.index("</item>") + 7)
        yield text, span


def mutate(text, chance, span=None):
    """A change to the text, within the span when one is given."""
    at = chance.randrange(*span) if span else chance.randrange(len(text))
    limit = span[1] if span else len(text)
    match chance.randrange(4):
        case 0:
            return text[:at] + chr(chance.randrange(32, 127)) + text[at + 1:]
        case 1:
            return text[:at] + text[min(limit, at + chance.randrange(1, 40)):]
        case 2:
            end = min(limit, at + chance.randrange(1, 200))
            return text[:at] + text[at:end] * 2 + text[end:]
        case _:
            return text[:at] + chance.choice(SNIPPETS) + text[at:]


@pytest.mark.parametrize("seed", range(4))
def test_mutated_documents(tmp_path, seed):
    chance = random.Random(seed)
    xmlsec = XmlSec(tmp_path)
    for original, span in signed_documents():
        for round in range(300):
            signed_part = round % 2 == 0
            mutant = mutate(original, chance, span if signed_part else None)
            if not signed_part:
                mutant = mutate(mutant, chance)
            dsig = vantrel2.XmlDSig()
            ok = dsig.LoadSignature(mutant) and dsig.VerifySignature(True)
            if ok and signed_part and mutant != original:
                assert xmlsec.verify(mutant, "rsa", ("item",))[0], mutant
