"""DomainKeys signing and verification, each checked by Mail::DKIM in the other direction."""
import base64
import json
import re

import pytest
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from dkim_tools import (DOMAIN, MESSAGE, SELECTOR, domainkeys_peer_sign, domainkeys_peer_verdict, rsa_key, signer,
                        verifier)

from support import fails, succeeds
from vantrel2 import Dkim

EMPTY_BODY = MESSAGE.split(b"\r\n\r\n")[0] + b"\r\n\r\n"
TWO_TAGS = MESSAGE.replace(b"Subject:", b"X-Tag: one\r\nSubject:").replace(b"MIME-Version", b"X-Tag: two\r\nMIME-Version")


def signed(message, **settings):
    signing = signer(**settings)
    return bytes(succeeds(signing, signing.AddDomainKeySignature(memoryview(message))))


def verify(message, index=0):
    checking = verifier()
    return checking.VerifyDomainKeySignature(index, memoryview(message)), checking


@pytest.mark.parametrize("canon", ["nofws", "simple"])
@pytest.mark.parametrize("message", [MESSAGE, EMPTY_BODY, TWO_TAGS])
def test_both_directions_agree_with_the_peer(canon, message, tmp_path):
    headers = "from:to:subject:x-tag:x-tag"
    ours = signed(message, DomainKeyCanon=canon, DomainKeyHeaders=headers)
    assert domainkeys_peer_verdict(ours, tmp_path) == "pass"
    assert verify(ours)[0]
    theirs = domainkeys_peer_sign(message, tmp_path, canon, headers) + message
    ok, checking = verify(theirs)
    assert ok, checking.LastErrorText
    info = json.loads(checking.VerifyInfo)
    assert info["canonicalization"] == canon and info["verified"] == "yes"


TWO_SUBJECTS = b"From: a@example.com\r\nSubject: top\r\nTo: b@example.org\r\nSubject: bottom\r\n\r\nbody\r\n"


@pytest.mark.parametrize("headers, covered", [
    # A name listed once covers the bottom-most field of that name.
    ("from:to:subject", [b"From: a@example.com", b"To: b@example.org", b"Subject: bottom"]),
    ("from:subject:to", [b"From: a@example.com", b"Subject: bottom", b"To: b@example.org"]),
    # Listed as often as it appears, each field counts once, in message order.
    ("from:subject:to:subject", [b"From: a@example.com", b"Subject: top", b"To: b@example.org", b"Subject: bottom"]),
])
def test_repeated_fields_are_taken_from_the_bottom(headers, covered):
    """An independent RSA implementation signs and checks the text that the bottom-most rule gives."""
    text = b"".join(line + b"\r\n" for line in covered) + b"\r\nbody\r\n"
    private = serialization.load_pem_private_key(rsa_key()[0], None)
    peer_b = base64.b64encode(private.sign(text, padding.PKCS1v15(), hashes.SHA1())).decode()
    theirs = (f"DomainKey-Signature: a=rsa-sha1; c=simple; d={DOMAIN}; s={SELECTOR}; h={headers}; b={peer_b}\r\n"
              .encode() + TWO_SUBJECTS)
    ok, checking = verify(theirs)
    assert ok, checking.LastErrorText
    ours = signed(TWO_SUBJECTS, DomainKeyCanon="simple", DomainKeyHeaders=headers)
    if f" h={headers};".encode() not in ours:
        return  # our signer lists the names in message order, so this list is one that only other signers write
    ours_b = re.search(rb" b=([^:]*)\r\nFrom:", ours).group(1)
    private.public_key().verify(base64.b64decode(re.sub(rb"\s", b"", ours_b)), text, padding.PKCS1v15(),
                                hashes.SHA1())


def test_the_field_lists_the_wanted_fields_in_message_order():
    plain = b"From: a@example.com\r\nTo: b@example.org\r\nSubject: Hi\r\nDate: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\nx\r\n"
    lines = signed(plain).decode().split("\r\n")
    assert lines[:3] == ["DomainKey-Signature: q=dns; a=rsa-sha1; c=nofws;", f" d={DOMAIN}; s={SELECTOR};",
                         " h=from:to:subject:date;"]
    assert lines[3].startswith(" b=") and len(lines[3]) == 71
    assert b" h=x-tag:subject:x-tag;" in signed(TWO_TAGS, DomainKeyHeaders="Subject : X-Tag:x-tag:absent")


def test_without_h_only_the_fields_below_the_signature_count(tmp_path):
    every_field = "received:from:to:subject:date:message-id:mime-version:content-type"
    ours = signed(MESSAGE, DomainKeyHeaders=every_field)
    without_h = re.sub(rb" h=[^;]*;\r\n", b"", ours)
    assert without_h != ours and verify(without_h)[0]
    assert domainkeys_peer_verdict(without_h, tmp_path) == "pass"
    assert verify(b"X-Above: not covered\r\n" + without_h)[0]
    below = without_h.replace(b"MIME-Version", b"X-Below: covered\r\nMIME-Version")
    assert not verify(below)[0]


def test_changes_are_caught_and_a_missing_c_means_nofws(tmp_path):
    ours = signed(MESSAGE)
    assert not verify(ours.replace(b"Hello  world", b"Hello  World"))[0]
    assert verify(ours.replace(b"Hello  world", b"Hello world"))[0], "nofws ignores blanks"
    assert not verify(signed(MESSAGE, DomainKeyCanon="simple").replace(b"Hello  world", b"Hello world"))[0]
    assert verify(ours.replace(b" c=nofws;", b""))[0]


def test_index_and_tag_errors():
    ok, checking = verify(MESSAGE)
    assert not ok and "No DomainKey-Signature header fields are present." in checking.LastErrorText
    ok, checking = verify(signed(MESSAGE), 1)
    assert not ok and "Index out of range." in checking.LastErrorText and checking.VerifyInfo == ""
    ok, checking = verify(signed(MESSAGE).replace(b" d=example.com;", b""))
    assert not ok and "No domain found in DomainKey-Signature header." in checking.LastErrorText
    assert Dkim().NumDomainKeySignatures(memoryview(signed(signed(MESSAGE)))) == 2
    no_key = Dkim()
    result = bytes(no_key.AddDomainKeySignature(memoryview(MESSAGE)))
    assert b" b=\r\n" in result and not no_key.LastMethodSuccess and "Not an RSA key." in no_key.LastErrorText
    fails(no_key, no_key.LoadDomainKeyPk("not a key", ""))
