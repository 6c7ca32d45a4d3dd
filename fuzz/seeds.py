"""Valid inputs for the fuzzer to start from, made with the tests' peers: seeds.py FOLDER ENTRY...

The function that has an entry's name yields its seeds. Options come first, as the entry in entries/ reads them.
"""
import base64
import binascii
import calendar
import bz2
import csv as csv_module
import difflib
import functools
import gzip as gzip_module
import hashlib
import io
import ipaddress
import json as json_module
import os
import pydoc
import lzma as lzma_module
import plistlib
import quopri
import re
import ssl
import struct
import subprocess
import sys
import tarfile
import tempfile
import warnings
import zipfile
import zlib
from datetime import datetime
from email.message import EmailMessage
from pathlib import Path
from unittest import mock
from xml.dom import minidom
from xml.etree import ElementTree

HERE = Path(__file__).resolve().parent
# The peers run below must not inherit a sanitizer's runtime: under it, some of them never finish.
os.environ.pop("LD_PRELOAD", None)
sys.path += [str(HERE.parent / "tests" / area) for area in ("", "compress", "pdf", "sfx", "tls", "zip")]

import legacy_encoders
import payloads
import pdf_tools
import pe_images
import vantrel2
from compress_samples import prose
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat
from cryptography.hazmat.primitives.serialization import pkcs12 as pkcs12_module
from cryptography.x509 import ocsp
from jwcrypto import jwe as peer_jwe
from jwcrypto import jwk
from jwcrypto import jws as peer_jws
from peers import keys, pki
from peers.cms import LEGACY, OpenSslCms
from PIL import Image
from scripted_peer import client_hello, prefixed, u16_list
from support import configured, noise, run, succeeds
from pdf_tools import hand_made, simple_objects
from zip_tools import raw_zip
from seeds_services import *  # noqa: F401,F403  (the entries of services.cpp and stores.cpp)

PASSWORD = "secret"
SHARED_KEY = b"0123456789abcdef0123456789abcdef"
TEXT = "Grüße, <мир> & 世界 ｶﾅ 한글 עברית €😀\r\nplain line\r\n"
PLAIN = [b"a", prose(1024), bytes(4096) + noise(100) + b"abc" * 1000]
DATE = datetime(2024, 3, 5, 14, 3, 9)
RSA_FILE, EC_FILE = HERE / "identities/rsa.pem", HERE / "identities/ec.pem"


def load_identity(path):
    pem = path.read_bytes()
    return pki.Identity(x509.load_pem_x509_certificate(pem), serialization.load_pem_private_key(pem, None))


RSA, EC = load_identity(RSA_FILE), load_identity(EC_FILE)


@functools.cache
def scratch():
    return tempfile.TemporaryDirectory()


def file(name, content=None):
    """A path in the scratch folder: that of a new file with the content, or a free one."""
    path = Path(scratch().name, name)
    path.unlink(missing_ok=True)
    if content is not None:
        path.write_bytes(content)
    return path


# Text


def charset():
    converter = vantrel2.Charset()
    codecs = {932: "shift_jis", 936: "gbk", 949: "cp949", 950: "big5", 1200: "utf-16", 1201: "utf-16-be",
              12000: "utf-32", 20932: "euc-jp", 50220: "iso2022_jp", 50225: "iso2022_kr", 54936: "gb18030",
              65000: "utf-7", 65001: "utf-8"}
    for page in (page for page in range(1 << 16) if converter.CodePageToCharset(page)):
        action = (0, 1, 2, 6, 7, 8)[page % 6]
        yield struct.pack(">HHB", page, 65001, action) + TEXT.encode(codecs.get(page, "utf-8"), "ignore")
        yield struct.pack(">HHB", 65001, page, action) + TEXT.encode()


def encoding():
    raw = TEXT.encode()
    samples = [base64.encodebytes(raw), base64.b32encode(raw), base64.a85encode(raw, adobe=True), raw.hex().encode(),
               quopri.encodestring(raw), b"begin 644 a\n" + binascii.b2a_uu(raw[:45]) + b"`\nend\n", b"1,22,255", b"1234",
               b"=?utf-8?B?w7w=?= =?koi8-r?Q?=CD_a?=", b"utf-8'en'%C3%BC+a", rb"\u00fc\n\ud83d\ude00", b"bcher-kva"]
    yield from (bytes([number]) + sample for number in range(1, 29) for sample in samples)


def date():
    return [b"Tue, 05 Mar 2024 14:03:09 +0100 (CET)", b"Tuesday, 05-Mar-24 14:03 EST", b"Tue Mar  5 14:03:09 2024",
            b"2024-03-05T14:03:09.250+01:00", b"/Date(1709643789000+0100)/", b"20240305130309Z", b"1709643789"]


def html():
    yield from generated_pages()
    yield ("<?xml encoding='utf-8'?><html><head><title>T</title><base href=http://a.example/><!-- c -->"
           "<meta http-equiv='Content-Type' content='text/html; charset=utf-8'><meta charset=koi8-r>"
           "<meta http-equiv=refresh content='0; url=/b'></head><body><a href=\"https://%61.example/&#97;\">"
           f"&auml;&#x1F600;&#228;{TEXT}</a></body></html>").encode()
    yield (b"<!DOCTYPE html><html lang=de><head><meta charset=windows-1252><script>if (a < b && c) { x = '</p>'; }"
           b"</script><style>p > a { color: red }</style></head><body><table border=1><caption>c<tr><td rowspan=2>a"
           b"<td><b><i>nest</b></i><tr><td><select><option selected>o<optgroup label=g><option>p</select>"
           b"<textarea>&lt;t&gt;</textarea><pre>\n  pre  </pre><form action=/f><input name=q value='\xe4'></form>"
           b"<p>one<p>two<br/><hr><img alt=\"a&quot;b\" src=x.png><a href=#a>&#0;&#xD800;&#1114112;&notanentity;"
           b"&amp&lt;</a><svg><path d='M0 0'/></svg><math><mi>x</mi></math><![CDATA[x]]><?pi x?></body></html>")


def html_to_xml():
    page = next(html())
    yield from (bytes([settings]) + page for settings in (0, 0x17, 0x26))
    yield b"\0<table><td>a<tr><th>b</table><ul><li>c<ol><li>d</ul><form><p>e</form><dl><dt>f<dd>g</dl><!x<!-- h"


html_to_text = html_to_xml
html_walk = html


def generated_pages():
    """Pages that the standard library's writers make."""
    yield pydoc.HTMLDoc().page("module", pydoc.HTMLDoc().docmodule(csv_module)).encode()
    yield difflib.HtmlDiff(wrapcolumn=20).make_file(TEXT.splitlines(), prose(300).decode().splitlines()).encode()
    yield calendar.HTMLCalendar().formatyearpage(2024, encoding="latin-1")


def csv():
    yield from (bytes([named]) + b'a,b,c\r\n1,"x ""y""\nz",\\,\n;\t2\n' for named in (0, 1))
    rows = [["a", "b", "c"], [TEXT, '"quoted", and\nsplit', ""], ["1", " 2 ", "-3.5e3"], ["only"]]
    for named, (dialect, options) in enumerate((("excel", {}), ("excel-tab", {}), ("unix", {}),
                                                 ("excel", {"quoting": csv_module.QUOTE_NONNUMERIC})), 1):
        csv_module.writer(out := io.StringIO(), dialect, **options).writerows(rows)
        yield bytes([named % 2]) + out.getvalue().encode("utf-8-sig" if named == 2 else "utf-8")


# Documents


def json():
    value = {"documents": [{"a": TEXT, "b": [1, -2.5e30, None, True, [{}]]}], "n": 12, "o": {"p": "q"}}
    yield json_module.dumps(value).encode()
    yield json_module.dumps(value["documents"], ensure_ascii=False, indent=1).encode()
    yield json_module.dumps(value).encode("utf-16")
    yield b'a[0].b\n{"a": [{"b": 1}]}'
    deep = functools.reduce(lambda inner, depth: {"d%d" % depth: [inner, depth]}, range(60), "bottom")
    yield json_module.dumps(deep).encode()
    yield json_module.dumps([2**70, -0.0, 1e-320, "\ud83d\ude00\u0000", {"": {"dup": 1, "dup ": 2}}]).encode()
    yield json_module.dumps(jwk.JWK.from_pyca(RSA.key).export(as_dict=True), indent="\t").encode()
    yield json_module.dumps({"dt": "2024-03-05T14:03:09Z", "rows": [[i, str(i)] for i in range(40)]}).encode("utf-32")


def xml():
    text = """<?xml version="1.0" encoding="{}"?><!DOCTYPE r SYSTEM "r.dtd" [<!ENTITY e "&#228;t"><!ENTITY f "&e;&e;">
        <!ATTLIST c n NMTOKENS "x" i ID #IMPLIED><!ELEMENT r ANY>]><?pi data?><!-- note -->
        <r xmlns="urn:a" xmlns:p="urn:p"><p:c Id="part" p:a='&lt;&e;'>ü&f;&#x20AC;<![CDATA[<]]><c n=" y "/></p:c></r>"""
    yield from (text.format(name).encode(name) for name in ("utf-8", "utf-16", "iso-8859-1"))
    yield plistlib.dumps({"name": TEXT, "data": noise(40), "list": [1, 2.5, True], "when": DATE})
    document = minidom.getDOMImplementation().createDocument("urn:s", "s:Envelope", None)
    body = document.documentElement.appendChild(document.createElementNS("urn:s", "s:Body"))
    body.setAttribute("Id", "part")
    body.appendChild(document.createComment(" note ")).parentNode.appendChild(document.createCDATASection("]]"))
    body.appendChild(document.createProcessingInstruction("pi", "x")).parentNode.appendChild(document.createTextNode(TEXT))
    yield document.toprettyxml(encoding="utf-8")
    root = ElementTree.Element("{urn:a}r", {"{urn:b}x": "1", "Id": "part"})
    ElementTree.SubElement(root, "{urn:b}c").text = TEXT
    yield ElementTree.tostring(root, "utf-16", xml_declaration=True)
    yield from list(xml_signature())[:2]


xml_canon = xml


def xml_signature():
    document = '<doc xmlns:a="urn:a"><a:item Id="x1" a:n="1" b="2">pay 10</a:item><note>&amp;</note></doc>'
    for kind, reference, canon, info in (("rsa", "", "EXCL_C14N", "KeyValue"), ("p256", "x1", "C14N", "KeyValue"),
                                         ("dsa", "", "C14N_11", "KeyValue"), ("hmac", "x1", "EXCL_C14N", "None")):
        gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType=info, Behaviors="IndentedSignature")
        if kind == "hmac":
            succeeds(gen, gen.SetHmacKey("a shared secret", "ascii"))
        else:
            succeeds(gen, gen.SetPrivateKey(keys.our_private_key(keys.sample_key(kind))))
        gen.AddSameDocRef(reference, "sha256", canon, "", "")
        gen.AddObject("o1", "<data>inside</data>", "", "")
        gen.AddObjectRef("o1", "sha1", "EXCL_C14N", "", "")
        yield succeeds(gen, gen.CreateXmlDSig(document)).encode()


def rss():
    yield ("""<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "&#65;&#65;"><!ENTITY b "&a;&a;">]><rss version="2.0">
        <channel><title>AT&amp;amp;T &b;</title><ttl>40</ttl><image><url>http://e.example/i.png</url></image>
        <item><title><![CDATA[<b>x</b>]]></title><pubDate>Tue, 03 Jun 2003 09:39:21 +0200</pubDate>
        <enclosure url="http://e.example/a.mp3" length="1" type="audio/mpeg"/></item>
        <item><pubDate>not a date</pubDate></item></channel></rss>""").encode()
    yield ("""<?xml version="1.0" encoding="ISO-8859-1"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
        xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel rdf:about="http://e.example/">
        <title>R\xe9sum\xe9</title><link>http://e.example/</link><items><rdf:Seq><rdf:li resource="http://e.example/1"/>
        </rdf:Seq></items></channel><item rdf:about="http://e.example/1"><title>one</title><dc:date>2003-06-03T09:39:21Z
        </dc:date></item></rdf:RDF>""").encode("latin-1")
    yield ("""<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"
        xmlns:media="http://search.yahoo.com/mrss/"><channel><title>c</title><category domain="d">x</category>
        <item><guid isPermaLink="false">g1</guid><content:encoded><![CDATA[<p>ü</p>]]></content:encoded>
        <media:content url="http://e.example/v.mp4" medium="video"/><category>a</category><category>b</category>
        </item></channel></rss>""").encode()


def page_links():
    yield from generated_pages()
    yield (b'<A HREF="/x#f">x</a><a href=\'//b.example/y?q=1\'>y</a><a href=mailto:m@example.com>m</a>'
           b'<a href="/redir.php?url=http%3A%2F%2Fc.example%2F">r</a><a href="../../up">u</a><a href="/skip/1">s</a>'
           b'<a href="https://a.example/b/c">t</a><a href="ftp://f.example/">f</a><a name=n>')


def robots_txt():
    yield b"# c\nUser-agent: Bot\nUser-agent: *\nDisallow: /private # x\r\nDisallow:\nAllow: /\nSitemap: /s.xml\n"
    yield b"\xef\xbb\xbfuser-agent: *\r\ncrawl-delay: 10\r\ndisallow: /*.gif$\r\nallow: /private/open\r\nnoindex: /x\r\n"
    yield b"User-agent: Bot/2.1 (+http://a.example)\nDisallow: /\n\nUser-agent: *\nDisallow: /private/\nHost: a.example\n"
    yield b"Disallow: /before-any-agent\nUser-agent:\nAllow:\nUser-agent: *\n#Disallow: /\nDisallow: %2Fp%C3%BC\n"


def atom():
    yield ("""<feed xmlns="http://www.w3.org/2005/Atom"><title type="html">a &amp;lt; b</title>
        <link rel="alternate" href="http://e.example/"/><entry><title>e</title><updated>2005-07-31T12:29:29Z</updated>
        <published>2003-12-13T08:29:29-04:00</published><author><name>n</name></author>
        <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>p</p></div></content></entry>
        <entry><updated>20051301T250000Z</updated></entry></feed>""").encode()
    yield ("""<?xml version="1.0" encoding="utf-8"?><feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://e.example/a/"
        xml:lang="de"><id>urn:uuid:60a76c80</id><title type="text">Grüße</title><updated>2003-12-13T18:30:02Z</updated>
        <link href="feed" rel="self"/><link href="../b" rel="alternate" hreflang="de"/><category term="t" label="l"/>
        <entry><id>urn:e1</id><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">x<b>y</b></div></title>
        <link href="e1"/><summary type="html">&lt;p&gt;s&lt;/p&gt;</summary><source><id>urn:s</id><title>s</title>
        </source><contributor><name>c</name><email>c@e.example</email></contributor></entry></feed>""").encode()


def images(extension, **options):
    path = file("image." + extension)
    Image.frombytes("L", (8, 8), noise(64)).save(path, **options)
    yield path.read_bytes()
    run("exiftool", "-XMP-dc:Subject=a", "-XMP-dc:Format=b", "-ExifIFD:ISO=200", "-GPS:GPSLatitude=48.5",
        "-InteropIFD:InteropIndex=R98", "-api", "Compact=NoPadding", "-overwrite_original", path)
    yield path.read_bytes()


def jpeg():
    yield from images("jpg", optimize=True)
    picture = Image.frombytes("RGB", (16, 16), noise(768))
    exif = Image.Exif()
    exif[0x010F], exif[0x0132] = "maker", "2024:03:05 14:03:09"
    for options in ({"progressive": True, "exif": exif}, {"subsampling": 2, "quality": 20, "comment": b"c"},
                    {"icc_profile": noise(200), "dpi": (300, 300)}):
        picture.save(out := io.BytesIO(), "JPEG", **options)
        yield out.getvalue()
    Image.frombytes("CMYK", (8, 8), noise(256)).save(out := io.BytesIO(), "JPEG", comment=b"cmyk")
    yield out.getvalue()


def tiff():
    for image in images("tif", save_all=True, append_images=[Image.new("L", (2, 2))]):
        yield image
        run("tiffcp", "-B", "-t", "-w", "16", "-l", "16", file("strips.tif", image), tiled := file("tiles.tif"))
        yield tiled.read_bytes()
    picture = Image.frombytes("RGB", (16, 16), noise(768))
    for compression in ("tiff_lzw", "tiff_adobe_deflate", "packbits"):
        picture.save(out := io.BytesIO(), "TIFF", compression=compression, dpi=(72, 72))
        yield out.getvalue()
    run("tiffcp", "-B", "-c", "zip", file("rgb.tif", out.getvalue()), big := file("big.tif"))
    run("exiftool", "-XMP-dc:Creator=c", "-IPTC:Keywords=k", "-overwrite_original", big)
    yield big.read_bytes()


def pdf():
    """By hand with each filter, from reportlab, reshaped by qpdf, updated incrementally, and signed."""
    yield hand_made({**simple_objects(page=b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>>"),
                     4: b"<</Length 21>>\nstream\nBT /F1 9 Tf (a) Tj ET\nendstream"})
    content = b"BT /F1 9 Tf 10 10 Td (filtered) Tj ET " * 4
    rows = b"".join(b"\2" + bytes([row, 1, 2, 3]) for row in range(8))
    streams = {b"/ASCIIHexDecode": content.hex().encode() + b">", b"/ASCII85Decode": base64.a85encode(content) + b"~>",
               b"/RunLengthDecode": bytes([len(content) - 1]) + content + b"\x80" if len(content) <= 128 else
               bytes([127]) + content[:128] + bytes([len(content) - 129]) + content[128:] + b"\x80",
               b"[/ASCIIHexDecode/FlateDecode]": zlib.compress(content).hex().encode() + b">",
               b"/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>": zlib.compress(rows)}
    for number, (kind, data) in enumerate(streams.items()):
        stream = b"<</Length %d/Filter%s>>\nstream\n%s\nendstream" % (len(data), kind, data)
        page = b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>>"
        yield hand_made({**simple_objects(page=page), 4: stream}, header=b"%%PDF-1.%d\n" % number)
    source = pdf_tools.reportlab_pdf(file("source.pdf"), pages=3, lines=("first line", TEXT.splitlines()[0]))
    original = source.read_bytes()
    yield original
    for form in ("object-streams", "linearized", "rc4-128", "aes-256-object-streams"):
        yield pdf_tools.qpdf_form(source, file(f"{form}.pdf"), form).read_bytes()
    start = original.rindex(b"startxref")
    previous = int(original[start + 9 :].split()[0])
    pages, root = (re.search(rb"/%s (\d+) 0 R" % key, original).group(1) for key in (b"Pages", b"Root"))
    update = b"\n%s 0 obj\n<</Type/Catalog/Pages %s 0 R/Lang(en)>>\nendobj\n" % (root, pages)
    table = b"xref\n%s 1\n%010d 00000 n \n" % (root, len(original) + 1)
    size = int(re.search(rb"/Size (\d+)", original).group(1))
    yield (original + update + table + b"trailer\n<</Size %d/Root %s 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n"
           % (size, root, previous, len(original) + len(update)))
    pdf_tools.sign(source, signed := file("signed.pdf"))
    yield signed.read_bytes()


# Compression


def compressed(variant, compress):
    return [bytes([variant, piece_size]) + bytes(compress(plain)) for plain in PLAIN for piece_size in (0, 7)]


def deflate(plain, level=9):
    return zlib.compress(plain, level)[2:-4]


def inflate():
    return (compressed(0, deflate) + compressed(0, functools.partial(deflate, level=0)) +
            compressed(1, zlib.compress) + compressed(2, deflate))


def unix_compress(plain, *options):
    return run("compress", "-c", "-f", *options, stdin=plain)


def gzip():
    def members(plain):
        fields = b"\x1f\x8b\x08\x1e" + bytes(6) + b"\x02\x00exname\0comment\0\0\0"
        return fields + gzip_module.compress(plain)[10:] + gzip_module.compress(b"more")

    return compressed(0, members) + compressed(1, members) + compressed(2, lambda p: members(p) + unix_compress(p))


def bzip2():
    yield from compressed(0, lambda plain: bz2.compress(plain, 1) + bz2.compress(b"more", 1))
    yield from compressed(0, lambda plain: run("bzip2", "-9", "-c", stdin=plain * 3 + bytes(300_000)))
    yield from compressed(0, lambda plain: run("bzip2", "-1", "-c", "--repetitive-best", stdin=b"ab" * 5000 + plain))


def lzw():
    return compressed(0, unix_compress) + compressed(1, lambda plain: unix_compress(plain, "-b", "10")[2:])


def seven_zip(plain, *options):
    run("7z", "a", "-tzip", *options, archive := file("peer.zip"), file("a.txt", plain))
    return archive.read_bytes()


def ppmd():
    def zip_data(plain, order, restoration):
        archive = seven_zip(plain, f"-mm=PPMd:o={order}:mem=1m:a={restoration}")
        size, _, name_size, extra_size = struct.unpack_from("<LLHH", archive, 18)
        return archive[30 + name_size + extra_size :][2:size]

    ours = configured(vantrel2.Compression(), Algorithm="ppmd")
    yield from compressed(0, lambda plain: ours.CompressBytes(memoryview(plain)))
    for order, restoration in ((2, 0), (16, 1)):
        yield from compressed(restoration * 16 + order - 1, lambda plain: zip_data(plain, order, restoration))


def lzma():
    def without_size(plain):
        stream = lzma_module.compress(plain, lzma_module.FORMAT_ALONE, preset=0)
        return stream[:5] + stream[13:]

    def from_xz(plain, options):
        stream = run("xz", "--format=lzma", "-c", f"--lzma1={options}", stdin=plain)
        return stream[:5] + stream[13:]

    yield from compressed(0, without_size) + compressed(1, without_size)
    for options in ("preset=9e,lc=0,lp=2,pb=0", "preset=6,lc=4,lp=0,pb=4,mf=hc4", "preset=1,dict=4KiB,mode=fast"):
        yield from compressed(0, functools.partial(from_xz, options=options))


def unshrink():
    return compressed(0, legacy_encoders.shrink)


def explode():
    for flags in (0, 2, 4, 6):
        yield from compressed(flags, lambda plain: legacy_encoders.implode(plain, flags & 2, flags & 4))


# Keys


def small_keys():
    return [RSA.key, *(keys.sample_key(kind) for kind in keys.GENERATORS if kind != "rsa")]


def encrypted_pkcs8(form):
    for scheme in (["-v2", "aes-128-cbc"], ["-v2", "rc2-cbc"], ["-v2", "des3", "-v2prf", "hmacWithSHA1"],
                   ["-v1", "PBE-SHA1-3DES"], ["-v1", "PBE-MD5-DES"], ["-v1", "PBE-SHA1-RC4-128"]):
        yield run("openssl", "pkcs8", "-topk8", "-in", EC_FILE, "-passout", f"pass:{PASSWORD}", "-iter", "2", *scheme,
                  "-outform", form, *LEGACY)


def openssh_files():
    for options in (["rsa", "-b", "1024"], ["dsa"], ["ecdsa"], ["ed25519"], ["ed25519", "-N", PASSWORD]):
        run("ssh-keygen", "-q", "-a", "1", "-C", "c", "-f", path := file("id"), "-N", "", "-t", *options)
        yield path


def card_key_blob():
    """The public-key blobs of card modules, and a container map."""
    rsa_numbers = RSA.key.public_key().public_numbers()
    size = (rsa_numbers.n.bit_length() + 7) // 8
    yield (b"\x06\x02\x00\x00\x00\x24\x00\x00RSA1" + (size * 8).to_bytes(4, "little") +
           rsa_numbers.e.to_bytes(4, "little") + rsa_numbers.n.to_bytes(size, "little"))
    point = EC.key.public_key().public_numbers()
    yield b"ECS1" + (32).to_bytes(4, "little") + point.x.to_bytes(32, "big") + point.y.to_bytes(32, "big")
    name = "{00000000-0000-4000-8000-000000000000}".encode("utf-16-le").ljust(80, b"\0")
    yield (name + b"\x03\x00" + (2048).to_bytes(2, "little") + bytes(2)) * 2 + b"tail"


def key_binary():
    yield from encrypted_pkcs8("DER")
    for key in small_keys():
        ours = keys.our_private_key(key)
        yield from (keys.private_bytes(key, Encoding.DER), keys.public_bytes(key, Encoding.DER), ours.GetPkcs1())
    yield run("openssl", "ec", "-in", EC_FILE, "-param_enc", "explicit", "-outform", "DER")
    for strength in ("-pvk-none", "-pvk-strong"):
        yield run("openssl", "rsa", "-in", RSA_FILE, "-outform", "PVK", strength, "-passout", f"pass:{PASSWORD}", *LEGACY)
    for path in openssh_files():
        yield base64.b64decode("".join(path.read_text().splitlines()[1:-1]))


def traditional_encrypted_pem():
    protection = serialization.BestAvailableEncryption(PASSWORD.encode())
    return RSA.key.private_bytes(Encoding.PEM, PrivateFormat.TraditionalOpenSSL, protection)


def key_text():
    yield from (next(encrypted_pkcs8("PEM")), traditional_encrypted_pem())
    for key in small_keys():
        ours = keys.our_private_key(key)
        yield from (keys.private_bytes(key), keys.public_bytes(key))
        yield from (text.encode() for text in (ours.GetXml(), ours.GetJwk(), ours.GetPublicKey().GetXml()) if text)
    password = file("password", PASSWORD.encode())
    for path in openssh_files():
        yield from (path.read_bytes(), path.with_suffix(".pub").read_bytes(), run("ssh-keygen", "-e", "-f", path))
        for form, new_password in (("version=2", "/dev/null"), ("version=2", password), ("memory=64,passes=1", password)):
            run("puttygen", path, "--old-passphrase", password, "--new-passphrase", new_password, "--ppk-param", form,
                "-P", "-o", converted := file("id.ppk"))
            yield converted.read_bytes()


def asn1():
    yield from (EC.der, b"\x30\x80\x24\x80\x04\x01a\0\0\x1e\x02\0a\x1c\x04\0\0\0a\x9f\x81\x01\0\0\0")
    tree = vantrel2.Asn()
    succeeds(tree, tree.LoadBinary(memoryview(EC.der)))
    yield tree.AsnToXml().encode()
    config = file("asn1.cnf", b"asn1 = SEQUENCE:top\n[top]\nb = BOOLEAN:true\nn = INTEGER:-129\nbig = INTEGER:0x" +
                  b"7f" * 40 + b"\no = OID:1.2.840.113549.1.1.11\nt = UTCTIME:240305140309Z\n"
                  b"g = GENTIME:20240305140309.5Z\nu = UTF8:\xc3\xbc\nbmp = BMPSTRING:ab\nbits = FORMAT:HEX,BITSTRING:0f80\n"
                  b"e = EXPLICIT:3,IA5STRING:x\ni = IMPLICIT:5A,OCTETSTRING:y\ns = SET:inner\nnull = NULL\n"
                  b"[inner]\nx = PRINTABLESTRING:p\ny = ENUMERATED:3\n")
    yield run("openssl", "asn1parse", "-genconf", config, "-noout", "-out", "/dev/stdout")
    yield from (next(csr()), list(revocation())[-1], list(pkcs12())[2])
    yield OpenSslCms(Path(scratch().name)).sign(b"content", EC, "-stream", "-nodetach")


# Certificates and their containers


def certificate():
    responder = x509.AccessDescription(x509.OID_OCSP, x509.UniformResourceIdentifier("http://ocsp.example/"))
    extensions = [x509.AuthorityInformationAccess([responder]), x509.KeyUsage(*[True] * 9)]
    for kind in ("p256", "dsa", "ed25519"):
        yield pki.root(key=kind).der
    rich = EC.issue("Müller", hosts=["a.example", "::1"], email="a@a.example", extensions=extensions,
                    purposes=[x509.OID_SERVER_AUTH], valid=(-1, 20000))
    yield from (RSA.der, rich.der, (rich.chain_pem + rich.key_pem).encode())
    yield run("openssl", "req", "-x509", "-key", RSA_FILE, "-subj", "/CN=a+O=b/C=DE", "-multivalue-rdn", "-sigopt",
              "rsa_padding_mode:pss", "-outform", "DER")
    yield run("openssl", "crl2pkcs7", "-nocrl", "-certfile", EC_FILE, "-outform", "DER")


def csr():
    for key, *options in ([EC_FILE], [RSA_FILE], [RSA_FILE, "-sigopt", "rsa_padding_mode:pss"]):
        yield run("openssl", "req", "-new", "-key", key, "-subj", "/CN=a/C=DE", "-addext", "subjectAltName=DNS:a",
                  "-outform", "DER", *options)
    for kind in ("ed25519", "dsa", "p384"):
        request = x509.CertificateSigningRequestBuilder(x509.Name.from_rfc4514_string("CN=Müller+UID=7,O=o\\,p,C=DE"))
        request = request.add_extension(x509.SubjectAlternativeName([x509.RFC822Name("m@a.example"),
                                                                      x509.IPAddress(ipaddress.ip_address("::1"))]), False)
        request = request.add_attribute(x509.oid.AttributeOID.CHALLENGE_PASSWORD, b"challenge")
        key = keys.sample_key(kind)
        yield request.sign(key, None if kind == "ed25519" else hashes.SHA256()).public_bytes(Encoding.DER)


def revocation():
    now, digest = pki.days_from_now(0), hashes.SHA256()
    for responder_id in ocsp.OCSPResponderEncoding:
        reply = ocsp.OCSPResponseBuilder().responder_id(responder_id, EC.cert).certificates([EC.cert])
        reply = reply.add_response(RSA.cert, EC.cert, digest, ocsp.OCSPCertStatus.REVOKED, now, now, now,
                                   x509.ReasonFlags.key_compromise)
        yield reply.add_extension(x509.OCSPNonce(b"nonce"), False).sign(EC.key, digest).public_bytes(Encoding.DER)
    crl = x509.CertificateRevocationListBuilder(EC.cert.subject, now, now).add_extension(x509.CRLNumber(7), False)
    crl = crl.add_revoked_certificate(x509.RevokedCertificateBuilder(1, now).build())
    yield crl.sign(EC.key, digest).public_bytes(Encoding.DER)
    crl = x509.CertificateRevocationListBuilder(RSA.cert.subject, now, pki.days_from_now(30))
    crl = crl.add_extension(x509.DeltaCRLIndicator(6), True).add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
        RSA.key.public_key()), False)
    for serial, reason in enumerate(x509.ReasonFlags, 2):
        if reason not in (x509.ReasonFlags.unspecified, x509.ReasonFlags.remove_from_crl):
            entry = x509.RevokedCertificateBuilder(serial**20, now).add_extension(x509.CRLReason(reason), False)
            crl = crl.add_revoked_certificate(entry.add_extension(x509.InvalidityDate(now), False).build())
    yield crl.sign(RSA.key, hashes.SHA384()).public_bytes(Encoding.DER)
    for status in (ocsp.OCSPResponseStatus.UNAUTHORIZED, ocsp.OCSPResponseStatus.TRY_LATER):
        yield ocsp.OCSPResponseBuilder.build_unsuccessful(status).public_bytes(Encoding.DER)
    reply = ocsp.OCSPResponseBuilder().responder_id(ocsp.OCSPResponderEncoding.HASH, RSA.cert)
    reply = reply.add_response(EC.cert, RSA.cert, hashes.SHA1(), ocsp.OCSPCertStatus.GOOD, now, pki.days_from_now(1), None,
                               None)
    yield reply.sign(RSA.key, hashes.SHA256()).public_bytes(Encoding.DER)


def cms():
    peer = OpenSslCms(Path(scratch().name))
    for signer, *options in ([EC], [EC, "-nodetach", "-cades"], [RSA, "-stream", "-keyid", "-nocerts"],
                             [RSA, "-noattr"], [RSA, "-keyopt", "rsa_padding_mode:pss"]):
        yield peer.sign(b"content", signer, *options)
    for options in (["-aes128"], ["-des3", "-stream", "-keyid"], ["-rc2-40"], ["-aes-128-gcm"],
                    ["-aes256", "-keyopt", "rsa_padding_mode:oaep", "-keyopt", "rsa_oaep_md:sha256"]):
        yield peer.encrypt(b"content", [RSA], *options)
    yield peer.encrypt(b"content", [EC, RSA], "-aes128")
    yield peer.timestamp_reply(run("openssl", "ts", "-query", "-sha256", "-cert"))
    yield peer.timestamp_token(b"content")


def pkcs12():
    for options in (["-keypbe", "NONE", "-certpbe", "NONE"], ["-keypbe", "NONE", "-certpbe", "NONE", "-nomac"], [],
                    ["-legacy", "-CSP", "provider", "-keysig", "-LMK"]):
        yield run("openssl", "pkcs12", "-export", "-in", EC_FILE, "-certfile", RSA_FILE, "-name", "n", "-iter", "2",
                  "-passout", f"pass:{PASSWORD}", *options)
    legacy = PrivateFormat.PKCS12.encryption_builder().kdf_rounds(3).key_cert_algorithm(
        pkcs12_module.PBES.PBESv1SHA1And3KeyTripleDESCBC).hmac_hash(hashes.SHA1()).build(PASSWORD.encode())
    for key, cert, others, protection in ((RSA.key, RSA.cert, [EC.cert], legacy), (None, None, [EC.cert, RSA.cert],
                                          serialization.BestAvailableEncryption(PASSWORD.encode()))):
        yield pkcs12_module.serialize_key_and_certificates("ü".encode(), key, cert, others, protection)


def keystore():
    store = vantrel2.JavaKeyStore()
    succeeds(store, store.AddPrivateKey(EC.load(), "key", PASSWORD))
    succeeds(store, store.AddTrustedCert(RSA.load(key=False), "trusted"))
    yield store.ToBinary(PASSWORD)
    succeeds(store, store.AddSecretKey(SHARED_KEY.hex(), "hex", "AES", "shared", PASSWORD))
    yield store.ToBinary(PASSWORD)
    pfx = file("peer.p12", list(pkcs12())[2])
    for kind, extra in (("JKS", []), ("JCEKS", []), ("JKS", ["-trustcacerts"])):
        store_file = file(f"peer.{kind.lower()}")
        tool = ["keytool", "-noprompt", "-storepass", PASSWORD, "-keystore", store_file, "-storetype", kind]
        run(*tool, "-importkeystore", "-srckeystore", pfx, "-srcstoretype", "PKCS12", "-srcstorepass", PASSWORD,
            "-keypass", PASSWORD)
        run(*tool, "-importcert", "-alias", "ca", "-file", file("ca.pem", RSA.cert.public_bytes(Encoding.PEM)), *extra)
        if kind == "JCEKS":
            run(*tool, "-genseckey", "-alias", "aes", "-keyalg", "AES", "-keysize", "128", "-keypass", PASSWORD)
        yield store_file.read_bytes()


def pem():
    yield run("openssl", "pkcs12", "-nodes", "-legacy", "-passin", f"pass:{PASSWORD}", stdin=list(pkcs12())[3])
    yield traditional_encrypted_pem() + keys.public_bytes(EC.key) + next(encrypted_pkcs8("PEM"))
    yield run("openssl", "req", "-inform", "DER", stdin=next(csr()))
    yield run("openssl", "crl2pkcs7", "-nocrl", "-certfile", EC_FILE)


# JOSE


def jose_key(algorithm):
    if algorithm.startswith("PBES2"):
        return jwk.JWK.from_password(PASSWORD)
    if algorithm[0] in "RPE":
        return jwk.JWK.from_pyca((EC if algorithm[0] == "E" else RSA).key)
    return jwk.JWK.from_password(SHARED_KEY.decode())


def both_forms(token):
    """Compact and JSON, with the encoded JSON objects laid open."""
    def opened(match):
        return b"<" + base64.urlsafe_b64decode(match[0] + b"==") + b">"

    return [re.sub(rb"(?<![\w-])eyJ[\w-]+", opened, token.serialize(compact).encode()) for compact in (True, False)]


def jws():
    for algorithm in ("HS256", "RS256", "PS256", "ES256"):
        token = peer_jws.JWS('{"exp":4000000000,"nbf":1}')
        token.add_signature(jose_key(algorithm), protected={"alg": algorithm, "crit": ["b64"], "b64": True})
        yield from both_forms(token)
        token.add_signature(jose_key("HS256"), protected={"alg": "HS256", "crit": ["b64"], "b64": True}, header={"kid": "b"})
        yield token.serialize().encode()


def jwe():
    for algorithm in ("dir", "A256KW", "A256GCMKW", "RSA-OAEP", "ECDH-ES", "ECDH-ES+A128KW", "PBES2-HS256+A128KW"):
        for header in ({"enc": "A256GCM"}, {"enc": "A128CBC-HS256", "zip": "DEF"}):
            yield from both_forms(peer_jwe.JWE(TEXT, {"alg": algorithm, **header}, recipient=jose_key(algorithm)))
    token = peer_jwe.JWE(TEXT, {"enc": "A128GCM"}, unprotected='{"cty":"a"}', aad=b"aad")
    for algorithm in ("RSA-OAEP", "A256KW"):
        token.add_recipient(jose_key(algorithm), {"alg": algorithm, "kid": "b"})
    yield token.serialize().encode()


# TLS

TLS_SETUPS = [("TLSv1", "AES128-SHA"), ("TLSv1_1", "ECDHE-RSA-AES128-SHA"), ("TLSv1_2", "AES128-GCM-SHA256"),
              ("TLSv1_2", "ECDHE-ECDSA-AES128-GCM-SHA256"), ("TLSv1_3", "ALL")]
CLIENT_CERTIFICATE, EC_IDENTITY, VERIFY, RESUME = 1, 2, 4, 8
CHANGE_CIPHER_SPEC, ALERT, HANDSHAKE, APPLICATION_DATA = 20, 21, 22, 23


def tls_context(protocol, version, ciphers, identity):
    context = ssl.SSLContext(protocol)
    context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
    with warnings.catch_warnings(category=DeprecationWarning, action="ignore"):
        context.minimum_version = context.maximum_version = ssl.TLSVersion[version]
    context.set_ciphers(ciphers + ":@SECLEVEL=0")
    context.set_alpn_protocols(["http/1.1"])
    context.load_cert_chain(identity)
    return context


def tls_messages(version, ciphers, options, curve):
    """Lets OpenSSL shake hands with itself, and gives the plain (type, content) that the client and the server sent."""
    identity = EC_FILE if options & EC_IDENTITY else RSA_FILE
    client, server = (tls_context(side, version, ciphers, identity)
                      for side in (ssl.PROTOCOL_TLS_CLIENT, ssl.PROTOCOL_TLS_SERVER))
    if curve:
        server.set_ecdh_curve(curve)
    if options & CLIENT_CERTIFICATE:
        server.verify_mode = ssl.CERT_REQUIRED
        server.load_verify_locations(identity)

    sent = {True: [], False: []}

    def note(side, direction, _version, kind, _message, content):
        if direction == "write" and kind in (CHANGE_CIPHER_SPEC, HANDSHAKE):
            sent[side.server_side].append((kind, content))

    client._msg_callback = server._msg_callback = note
    up, down = ssl.MemoryBIO(), ssl.MemoryBIO()
    for side in [client.wrap_bio(down, up, server_hostname="localhost"), server.wrap_bio(up, down, True)] * 4:
        try:
            side.do_handshake()
        except ssl.SSLWantReadError:
            pass
    return sent[False], sent[True]


def tls_records(messages, version):
    """In TLS 1.3 what follows the hello ends with its type, as it would under the encryption."""
    records = b""
    for kind, content in messages + [(APPLICATION_DATA, b"data"), (ALERT, b"\1\0")]:
        if version == "TLSv1_3" and kind != CHANGE_CIPHER_SPEC and not (kind == HANDSHAKE and content[0] <= 2):
            kind, content = APPLICATION_DATA, content + bytes([kind])
        records += struct.pack(">BHH", kind, min(ssl.TLSVersion[version], 0x303), len(content)) + content
    return records


def with_finite_field(message):
    """Turns a message of ECDHE-RSA-AES128-SHA into one of DHE-RSA-AES128-SHA, which not every OpenSSL offers."""
    server_key_exchange, client_key_exchange = 12, 16
    kind, body = message[0], message[4:].replace(b"\xc0\x13", b"\x00\x33")
    prime, generator, public = (struct.pack(">H", 160) + number.to_bytes(160) for number in (2**1279 - 1, 2, 3**800))
    if kind == server_key_exchange:
        body = prime + generator + public + body[4 + body[3] :]
    elif kind == client_key_exchange:
        body = public
    return bytes([kind]) + len(body).to_bytes(3) + body


def tls_seeds(from_server):
    messages = tls_messages("TLSv1_2", "ECDHE-RSA-AES128-SHA", 0, None)[from_server]
    messages = [(kind, with_finite_field(content) if kind == HANDSHAKE else content) for kind, content in messages]
    yield bytes([0]) + tls_records(messages, "TLSv1_2")
    for version, ciphers in TLS_SETUPS:
        for options, curve in ((RESUME, None), (CLIENT_CERTIFICATE, "prime256v1"), (VERIFY, "secp384r1")):
            options |= EC_IDENTITY if "ECDSA" in ciphers else 0
            messages = tls_messages(version, ciphers, options, curve)[from_server]
            hello_request = [(HANDSHAKE, bytes(4))] * from_server
            for conversation in (messages, messages + hello_request + messages):
                yield bytes([options]) + tls_records(conversation, version)


def tls_client():
    return tls_seeds(from_server=True)


def client_hellos():
    """Hellos that reach each extension and each SCSV that the server reads, and the versions around ours."""
    suites = [bytes.fromhex(suite) for suite in ("c02f", "009e", "002f", "00ff", "5600")]
    extensions = [(0, prefixed(2, b"\0" + prefixed(2, b"localhost"))), (5, b"\1\0\0\0\0"),
                  (10, u16_list(29, 23, 24, 25, 22)), (11, b"\2\0\1"), (13, u16_list(0x0401, 0x0501, 0x0804, 0x0201)),
                  (23, b""), (0xFF01, b"\0")]
    for version in (b"\3\0", b"\3\1", b"\3\3", b"\4\3"):
        for offered in (extensions, extensions[2:4], []):
            body = client_hello(suites, offered, version=version)
            yield bytes([1]) + len(body).to_bytes(3, "big") + body


def tls_server():
    yield from tls_seeds(from_server=False)
    for hello in client_hellos():
        yield bytes([0]) + struct.pack(">BHH", HANDSHAKE, 0x301, len(hello)) + hello


def tls_record():
    """Every suite on zeros; then records really protected with the entry's keys, which are all zeros."""
    yield from (bytes([suite, suite, 64]) + bytes(64) for suite in range(64))
    for suite, protect in enumerate(record_suites()):
        for version in (1, 2, 3) if protect else ():
            seal = protect(0x0301 + version - 1)
            contents = [b"hello", bytes(range(150)), b"\1\0", b""]
            yield bytes([suite, version]) + b"".join(prefixed(1, seal(seq, content)) for seq, content in enumerate(contents))


def record_pseudo_header(seq, version, length):
    return struct.pack(">QBHH", seq, APPLICATION_DATA, version, length)


def aead_records(algorithm, key_size, explicit_nonce=False, tls13=False):
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305

    cipher = (AESGCM if algorithm == "gcm" else ChaCha20Poly1305)(bytes(key_size))

    def protection(version):
        def seal(seq, content):
            nonce = bytes(4) + struct.pack(">Q", seq)
            if tls13:
                inner = content + bytes([(APPLICATION_DATA, ALERT, HANDSHAKE)[seq % 3]]) + bytes(seq)
                return cipher.encrypt(nonce, inner, struct.pack(">BHH", APPLICATION_DATA, 0x304, len(inner) + 16))
            sealed = cipher.encrypt(nonce, content, record_pseudo_header(seq, version, len(content)))
            return (nonce[4:] if explicit_nonce else b"") + sealed
        return seal
    return lambda version: protection(0x304 if tls13 else 0x303)


def mac_records(cipher, key_size, block_size, mac_hash, needs_tls12=False):
    """CBC with the chain running on from record to record, or RC4 when the block size is 0."""
    import hmac
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    def protection(version):
        version = 0x303 if needs_tls12 else version
        mac_size = hashlib.new(mac_hash).digest_size
        stream = Cipher(algorithms.ARC4(bytes(key_size)), None).encryptor() if not block_size else None
        chain = [bytes(block_size)]

        def seal(seq, content):
            mac = hmac.new(bytes(mac_size), record_pseudo_header(seq, version, len(content)) + content, mac_hash)
            text = content + mac.digest()
            if stream:
                return stream.update(text)
            explicit = bytes(range(block_size)) if version >= 0x302 else b""
            padding = block_size - (len(explicit) + len(text)) % block_size
            plain = explicit + text + bytes([padding - 1]) * padding
            encryptor = Cipher(cipher(bytes(key_size)), modes.CBC(chain[0])).encryptor()
            sealed = encryptor.update(plain) + encryptor.finalize()
            chain[0] = sealed[-block_size:]
            return sealed
        return seal
    return protection


def record_suites():
    """In the order of the library's table of suites; None where Python has no such cipher."""
    from cryptography.hazmat.primitives.ciphers import algorithms

    aes, des = algorithms.AES, algorithms.TripleDES
    gcm128, gcm256 = aead_records("gcm", 16, True), aead_records("gcm", 32, True)
    chacha = aead_records("chacha", 32)
    cbc = {(size, mac): mac_records(aes, size, 16, mac, mac != "sha1") for size in (16, 32)
           for mac in ("sha1", "sha256", "sha384")}
    return [aead_records("gcm", 16, tls13=True), aead_records("chacha", 32, tls13=True),
            aead_records("gcm", 32, tls13=True), gcm128, chacha, chacha, chacha,
            cbc[16, "sha1"], cbc[16, "sha1"], cbc[16, "sha1"], cbc[32, "sha1"], cbc[32, "sha1"], cbc[32, "sha1"],
            cbc[16, "sha256"], cbc[16, "sha256"], cbc[16, "sha256"], cbc[32, "sha256"], cbc[32, "sha256"],
            cbc[32, "sha384"], gcm128, gcm128, gcm128, gcm256, gcm256, gcm256,
            cbc[16, "sha1"], cbc[16, "sha256"], cbc[32, "sha1"], cbc[32, "sha384"], gcm256,
            mac_records(des, 24, 8, "sha1"), mac_records(des, 24, 8, "sha1"), mac_records(des, 24, 8, "sha1"),
            mac_records(None, 16, 0, "sha1"), mac_records(None, 16, 0, "sha1"), mac_records(None, 16, 0, "md5"),
            mac_records(des, 8, 8, "sha1"), mac_records(des, 8, 8, "sha1")]


# SSH


def ssh_string(data):
    data = data.encode() if isinstance(data, str) else data
    return struct.pack(">I", len(data)) + data


def ssh_framed(payload, block=8):
    padding = block - (len(payload) + 5) % block
    padding += block if padding < 4 else 0
    return struct.pack(">IB", len(payload) + padding + 1, padding) + payload + bytes(padding)


def ssh_client():
    lists = ["curve25519-sha256@libssh.org,diffie-hellman-group14-sha256,diffie-hellman-group-exchange-sha256",
             "ssh-ed25519,rsa-sha2-256", "aes128-ctr", "aes128-ctr", "hmac-sha2-256", "hmac-sha2-256", "none,zlib", "none", "", ""]
    kexinit = b"\x14" + bytes(16) + b"".join(ssh_string(names) for names in lists) + b"\0" + bytes(4)
    host_key = ssh_string("ssh-ed25519") + ssh_string(bytes(range(32)))
    reply = b"\x1f" + ssh_string(host_key) + ssh_string(bytes(range(9, 41)))
    reply += ssh_string(ssh_string("ssh-ed25519") + ssh_string(bytes(64)))
    group = b"\x1f" + ssh_string(b"\0" + b"\xff" * 128) + ssh_string(b"\2")
    for option in range(4):
        yield bytes([option]) + b"banner\r\nSSH-2.0-OpenSSH_9.2\r\n" + ssh_framed(kexinit) + ssh_framed(reply)
    yield b"\0SSH-2.0-OpenSSH_9.2\r\n" + ssh_framed(kexinit.replace(b"curve25519-sha256@libssh.org,", b"")) + ssh_framed(group)


def ssh_packet():
    yield from (bytes([cipher, mac]) + struct.pack(">H", 64) + bytes(64) for cipher in range(7) for mac in range(5))


# Messages


def mime():
    message = EmailMessage()
    message["Subject"], message["From"] = TEXT[:30], "Jörg <a@a.example>"
    message.set_content(TEXT, cte="quoted-printable")
    message.add_alternative("<meta charset=utf-8><p>ü", subtype="html", cte="8bit")
    message.add_attachment(noise(60), "image", "png", filename="ü" * 40 + ".png")
    message.add_attachment(EmailMessage())
    yield message.as_bytes()
    ours = vantrel2.Mime()
    succeeds(ours, ours.LoadMimeBytes(memoryview(message.as_bytes())))
    yield ours.GetXml().encode()
    for options in (["-sign", "-signer", EC_FILE], ["-sign", "-nodetach", "-signer", EC_FILE], ["-encrypt", RSA_FILE]):
        yield run("openssl", "cms", *options, stdin=b"Content-Type: text/plain; charset=koi8-r\r\n\r\ntext\r\n")


def email():
    message = EmailMessage()
    message["Subject"], message["From"], message["To"] = TEXT[:30], "Jörg <a@a.example>", '"x, y" <b@b>, c@c'
    message.set_content(TEXT, cte="quoted-printable")
    message.add_alternative("<meta charset=utf-8><p>ü<img src=\"cid:i\">", subtype="html", cte="8bit")
    message.add_attachment(noise(60), "image", "png", filename="../ü.png", cid="<i>")
    message.add_attachment(EmailMessage())
    yield message.as_bytes()
    yield (b"Content-Type: multipart/report; report-type=delivery-status; boundary=r\r\n\r\n--r\r\n"
           b"Content-Type: message/delivery-status\r\n\r\nFinal-Recipient: rfc822; a@b\r\nAction: failed\r\n--r--\r\n")
    ours = vantrel2.Email()
    succeeds(ours, ours.SetFromMimeBytes(memoryview(message.as_bytes())))
    yield ours.GetXml().encode()


def email_addresses():
    yield from (b'"Doe, \\"J\\"" <j@a>, b@b', b"=?utf-8?Q?n_<a@b>?=", b'"/G=A B/S=C"@x.example, one two <a@b>')


def mht_unpack():
    related = EmailMessage()
    related.set_content('<html><head></head><body><img src="cid:i"><img src="http://h/d/a%20b.gif"></body></html>',
                        subtype="html", cte="quoted-printable")
    related.add_related(noise(40), "image", "gif", cid="<i>", filename="../x.gif")
    related.add_related(noise(30), "image", "png", headers=["Content-Location: http://h/d/a b.gif"])
    related.add_related(noise(20), "application", "octet-stream", headers=["Content-Location: ../../up.bin"])
    yield related.as_bytes()
    mht = vantrel2.Mht()
    mht.EmbedImages = False
    yield succeeds(mht, mht.HtmlToMHT("<html><body><p>x</p></body></html>")).encode()


def mht_passes():
    yield ('<HTML><HEAD><LINK rel=stylesheet href="a.css"></HEAD><BODY onLoad="go()" background=bg.gif>'
           '<!--[if IE]>x<![endif]--><!-- c --><IMG SRC="a.gif" onclick = f()><a href="#" onmouseover="s(\'b.png\')">'
           '<noscript>n</noscript><!-- open').encode()
    yield b'<?xml version="1.0"?><doc><img src=\'x\'/></doc>'


def dkim():
    message = b"From: a@a.example\r\nTo: b@b.example\r\nSubject: x\r\n\r\nbody \t line\r\n\r\n"
    signature = (b"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/simple; d=a.example; s=s1;\r\n"
                 b" h=from:to:from:subject; l=7; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n b= AAAA\r\n\tBBBB\r\n")
    yield signature + message
    yield signature.replace(b"l=7", b"l=-1") + message.replace(b"body", b"b\x00dy")
    yield b"DomainKey-Signature: a=rsa-sha1; c=nofws; d=a.example; s=s1; b=AAAA;\r\n" + message
    yield b"DomainKey-Signature: q=dns; d=a.example; h=from:from; b=AA\r\n" + message


def bounce():
    yield (b"From: MAILER-DAEMON@a.example\r\nSubject: Undelivered Mail Returned to Sender\r\n"
           b"Content-Type: multipart/report; report-type=delivery-status; boundary=r\r\n\r\n--r\r\n"
           b"Content-Type: text/plain\r\n\r\nThe following address(es) failed:\r\n  <x+AEA-b.example>\r\n--r\r\n"
           b"Content-Type: message/delivery-status\r\n\r\nFinal-Recipient: rfc822; b@b.example\r\nAction: failed\r\n"
           b"--r--\r\n")
    yield (b"From: Mailer-Daemon@a.example\r\nSubject: Mail delivery failed\r\n\r\n"
           b"[[The MTS-ID of the original message is]550 5.1.1 <\"q\" [AT]b[DOT]example\r\n- no such user here.\r\n")


def http_response():
    zipped = gzip_module.compress(TEXT.encode())
    responses = [
        b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<meta charset='koi8-r'>\xcd",
        b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n%s" % (len(zipped), zipped),
        b"HTTP/1.1 302 Found\r\nLocation: http://u:p@www.a.co.uk:81/a/../b?c#d\r\nTransfer-Encoding: chunked\r\n"
        b"Set-Cookie: a=\"b\"; Domain=.example.com; Path=/a; Max-Age=5; Secure;\r\n Expires=Tue, 05-Mar-2024 14:03:09 GMT"
        b"\r\nContent-Type: text/xml; charset=utf-16\r\n\r\n2;x=y\r\nab\r\n0\r\nTrailer: c\r\n\r\n",
        b"HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=a, Digest realm=\"r\", nonce=\"n\", qop=\"auth\", opaque=o,"
        b" algorithm=MD5-sess\r\nProxy-Authenticate: NTLM\r\nLocation: ../x\r\nContent-Length: 2\r\n\r\nno",
    ]
    yield from (bytes([segment_size]) + response for response in responses for segment_size in (2, 255))


def rest_response():
    packed = zlib.compress(TEXT.encode())
    answers = [
        b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Length: 4\r\n\r\nK\xf6ln",
        b"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n0\r\n\r\n"
        % (len(packed), packed),
        b"HTTP/1.0 301 Moved\r\nLocation: //elsewhere/x\r\n\r\nuntil the end",
        b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: one\n\nevent: e\r\ndata: 2\r\n\r\n",
        b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"
        b"\x01\x03one\x80\x03two\x89\x01p\x82\x7e\x00\x80" + bytes(128) + b"\x88\x05\x03\xe8bye",
    ]
    yield from (bytes([segment << 2 | reader]) + answer for answer in answers for reader in range(4) for segment in (0, 63))


def mail_replies():
    replies = [
        b"220 ready\r\n250-mail.example\r\n250-PIPELINING\r\n250 AUTH LOGIN PLAIN\r\n354 go\r\n"
        b"Subject: x\r\n\r\n..dot\r\n.\r\n",
        b"+OK\r\n1 120\r\n2 4000\r\n.\r\n",
        b"421-a\n421 b\r\n250\r\n5\r\n",
    ]
    yield from (bytes([segment_size]) + reply for reply in replies for segment_size in (2, 255))


def ntlm():
    for version, names in ((2, ("d", "u", "w", "t", "a.example")), (1, ("DÖMÄNE", "ü" * 40, "", "DÖMÄNE", ""))):
        domain, user, workstation, target, dns = names
        engine = configured(vantrel2.Ntlm(), Domain=domain, UserName=user, Password="p", Workstation=workstation,
                            TargetName=target, DnsDomainName=dns, NtlmVersion=version, NetBiosComputerName="PC",
                            NetBiosDomainName=domain or "D", DnsComputerName="pc." + dns)
        challenge = engine.GenType2(negotiation := engine.GenType1())
        yield from map(base64.b64decode, (negotiation, challenge, engine.GenType3(challenge)))


# Archives


def ftp_replies():
    replies = [b"220-Hello\r\n220 there\r\n331 Password\r\n", b"211-Features:\r\n SIZE\r\n211 End\r\n257 \"/a\"\"b\"\r\n"]
    yield from (bytes([segment_size]) + reply for reply in replies for segment_size in (2, 255))


def imap_responses():
    header = b"Subject: x\r\nX: aaab OK fake\r\n\r\n"
    responses = [
        b"* 1 FETCH (UID 5 FLAGS (\\Seen) RFC822.SIZE 40 BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"7bit\" 4 1)"
        b" BODY[HEADER] {%d}\r\n" % len(header) + header + b")\r\n* SEARCH 2 84 882\r\naaab OK done\r\n",
        b"* 4 FETCH (FLAGS (\\Seen) UID 77)\r\n* 3 EXPUNGE\r\n* LIST () \"/\" {10}\r\nSent Items\r\naaab NO x\r\n",
    ]
    yield from (bytes([segment_size]) + response for response in responses for segment_size in (2, 255))


def imap_session():
    header = b"Subject: x\r\n\r\n"
    message = (b"Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n--b\r\n"
               b"Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n")
    structure = (b'(("text" "plain" NIL NIL NIL "7bit" 6 1)("application" "pdf" ("name" "a.pdf") NIL NIL "base64" 6 '
                 b'NIL ("attachment" ("filename" "a.pdf")) NIL NIL) "mixed")')
    part_header = b"Content-Type: text/plain\r\n\r\n"
    answers = [
        b"aaab OK logged in\r\n",
        b"* 3 EXISTS\r\n* OK [UIDNEXT 9] x\r\n* OK [UIDVALIDITY 5] x\r\naaac OK [READ-WRITE] selected\r\n",
    ]
    whole = [b"* 1 FETCH (FLAGS (\\Seen) INTERNALDATE \"01-Jan-2020 00:00:00 +0000\" BODY[] {%d}\r\n%s)\r\n"
             b"aaad OK\r\n" % (len(message), message)]
    partial = [b"* 1 FETCH (UID 7 BODYSTRUCTURE %s)\r\naaad OK\r\n" % structure,
               b"* 1 FETCH (FLAGS () INTERNALDATE \"01-Jan-2020 00:00:00 +0000\" BODY[HEADER] {%d}\r\n%s"
               b" BODY[1.MIME] {%d}\r\n%s BODY[1] {6}\r\ntext\r\n)\r\naaae OK\r\n"
               % (len(message.split(b"\r\n\r\n")[0]) + 4, message.split(b"\r\n\r\n")[0] + b"\r\n\r\n",
                  len(part_header), part_header),
               b"* 1 FETCH (UID 7 BODY[2] {4}\r\nQUJD)\r\naaaf OK\r\n"]
    rest = [b"* 1 FETCH (UID 7 FLAGS () RFC822.SIZE 9 BODYSTRUCTURE %s BODY[HEADER] {%d}\r\n%s)\r\n{tag} OK\r\n"
            % (structure, len(header), header),
            b"* SEARCH 7 8\r\n{tag} OK\r\n",
            b"* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"\r\n* LIST () \"/\" {5}\r\nINBOX\r\n{tag} OK\r\n",
            b"* THREAD (7)(8 (9 10))\r\n{tag} OK\r\n",
            b"* STATUS INBOX (MESSAGES 3 UIDNEXT 9)\r\n{tag} OK\r\n",
            b"* QUOTAROOT INBOX \"\"\r\n* QUOTA \"\" (STORAGE 1 100)\r\n{tag} OK\r\n",
            b"+ idling\r\n* 4 EXISTS\r\n* 1 FETCH (FLAGS (\\Seen) UID 7)\r\n"]

    def tagged(parts, first):
        out = b""
        for number, part in enumerate(parts, first):
            tag = "aaa" + chr(ord("a") + number)
            out += part.replace(b"{tag}", tag.encode())
        return out

    yield b"\x10" + b"".join(answers) + whole[0] + tagged(rest, 4)
    yield b"\x11" + b"".join(answers) + b"".join(partial) + tagged(rest, 6)


def imap_bodystructure():
    yield (b'(("TEXT" "PLAIN" ("CHARSET" "US-ASCII") NIL NIL "7BIT" 1152 23)("APPLICATION" "PDF" ("NAME" "a.pdf") '
           b'NIL NIL "BASE64" 4554 NIL ("attachment" ("filename*" "utf-8\'\'%E2%82%AC.pdf")) NIL) "MIXED")')
    yield (b'("MESSAGE" "RFC822" NIL NIL NIL "7BIT" 342 ("date" "subj" (("a" NIL "b" "c")) NIL NIL NIL NIL NIL NIL '
           b'"<id>") ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 4 1) 9)')
    yield (b'((("TEXT" "PLAIN" ("CHARSET" "UTF-8" "FORMAT" "flowed") NIL NIL "QUOTED-PRINTABLE" 120 4 NIL NIL "de" NIL)'
           b'("TEXT" "HTML" ("CHARSET" "UTF-8") "<h@x>" "d" "8BIT" 300 9 "md5" ("inline" NIL) ("de" "en") "loc") '
           b'"ALTERNATIVE" ("BOUNDARY" "b1") NIL NIL)("IMAGE" "PNG" ("NAME" {5}\r\na.png) "<i@x>" NIL "BASE64" 84 NIL '
           b'("INLINE" ("FILENAME" "a.png" "SIZE" "61")) NIL NIL) "RELATED" ("BOUNDARY" "b0" "TYPE" "multipart/alternative") '
           b'NIL "EN" "http://x/")')
    yield b'("TEXT" "PLAIN" NIL NIL NIL "7BIT" 0 0)'
    yield b'(("TEXT" "PLAIN" NIL NIL NIL "7BIT" 1 1)("TEXT" "PLAIN" NIL NIL NIL "7BIT" 1 1) "MIXED" NIL NIL NIL NIL)'


def ftp_listing():
    listings = [
        "drwxr-xr-x   2 user group 4096 Mar  5 14:30 docs\r\n-rw-r--r-- 1 user 1234 Jan 01 2019 a.txt\r\n",
        "type=file;size=12;modify=20240101120000;Perm=r; a b.txt\r\ntype=dir;modify=20240101120000; sub\r\n",
        "01-05-20  10:30AM  <DIR>  Logs\r\n12-31-99  12:15AM  1024 a.txt\r\n",
        "NOTES.TXT;3  12/24  5-MAR-2020 14:02  [STAFF,JONES]  (RWED,RWED,RE,)\r\n",
        "d [RWCEAFMS] admin 512 Mar 01 12:00 Public\r\n",
        "QSYS 8192 03/05/20 14:30:22 *DIR mydir/\r\n",
        "Type  Name\r\ndir sub\r\nfile a.txt\r\n",
    ]
    yield from (bytes([options]) + listing.encode() for listing in listings for options in (0, 3))


def sftp_attrs():
    yield bytes([0]) + struct.pack(">IQIIII", 0x0F, 12, 1000, 1000, 0o100644, 1) + struct.pack(">I", 5)
    yield bytes([1]) + struct.pack(">IBQ", 0x80000085, 1, 12) + b"\0\0\0\1u\0\0\0\1g" + struct.pack(">II", 0o644, 1) + \
        b"\0\0\0\1t\0\0\0\1d"
    yield bytes([3]) + struct.pack(">IBQQ", 0xFD0D, 2, 4096, 8192) + struct.pack(">I", 0o40755) + b"\0" * 48


def sftp_name():
    def entry(name, size):
        return struct.pack(">I", len(name)) + name + struct.pack(">I", len(name)) + name + struct.pack(">IQ", 1, size)

    names = [b".", b"..", b"a.txt", "\u00e9t\u00e9.csv".encode()]
    body = struct.pack(">BII", 104, 7, len(names)) + b"".join(entry(name, len(name)) for name in names)
    yield bytes([0x30]) + struct.pack(">I", len(body)) + body
    for options in (0x00, 0x10, 0xA0):
        yield from (bytes([options]) + reply for reply in sftp_server_listing())


@functools.cache
def sftp_server_listing():
    """The NAME replies of OpenSSH's sftp-server, run on a pipe, to READDIR on a folder of a few files."""
    folder = Path(scratch().name, "listed")
    folder.mkdir(exist_ok=True)
    for name, size in (("a.txt", 3), ("b c.bin", 300), ("\u00e9t\u00e9.csv", 0)):
        (folder / name).write_bytes(b"x" * size)
    (folder / "sub").mkdir(exist_ok=True)

    def packet(kind, *fields):
        body = bytes([kind]) + b"".join(fields)
        return struct.pack(">I", len(body)) + body

    path = str(folder).encode()
    requests = (packet(1, struct.pack(">I", 3)) + packet(11, struct.pack(">II", 1, len(path)), path) +
                packet(12, struct.pack(">II", 2, 4), b"\0\0\0\0") + packet(12, struct.pack(">II", 3, 4), b"\0\0\0\0"))
    # It drops what it has not yet answered when its input ends, so the input stays open until the last answer.
    server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(requests)
    server.stdin.flush()
    replies = []
    for _ in range(4):
        length = struct.unpack(">I", server.stdout.read(4))[0]
        replies.append(struct.pack(">I", length) + server.stdout.read(length))
    server.stdin.close()
    server.wait()
    return [reply for reply in replies if reply[4] == 104]


def scp_lines():
    yield b"T1600000000 0 1600000000 0\nC0644 12 a b.txt\nD0755 0 sub\nE\n"
    yield b"C0600 -5 bad\nC0644 99999999999999999999 big\n\x01scp: x: No such file\n"
    yield scp_source_lines()


def scp_source_lines():
    """What OpenSSH's scp sends as the source of a copy, acknowledged at every step: times, folders, files, ends."""
    folder = Path(scratch().name, "copied")
    (folder / "sub").mkdir(parents=True, exist_ok=True)
    (folder / "a.txt").write_bytes(b"abc\n")
    (folder / "sub" / "b c.bin").write_bytes(bytes(10))
    return run("scp", "-r", "-p", "-f", str(folder), stdin=b"\0" * 64)


def zip():
    plain = prose(200)
    for options in (["-mm=Deflate64"], ["-mm=BZip2"], ["-mm=LZMA"], ["-mm=PPMd:mem=1m"], [f"-p{PASSWORD}"],
                    [f"-p{PASSWORD}", "-mem=AES128"], [f"-p{PASSWORD}", "-mem=AES256", "-mm=Copy"]):
        yield seven_zip(plain, *options)
    yield raw_zip(legacy_encoders.shrink(plain), plain, method=1)
    yield raw_zip(legacy_encoders.implode(plain, False, False), plain, method=6)
    yield run("zip", "-", "-", stdin=plain)
    run("zip", "-j", "-fz", zip64 := file("zip64.zip"), file("a.txt", plain))
    yield zip64.read_bytes()
    with zipfile.ZipFile(out := io.BytesIO(), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.comment = b"comment"
        archive.writestr("ü/", b"")
        archive.writestr("ü/a.txt", plain)
    yield b"prefix" + out.getvalue()


def tar():
    for form, name in ((tarfile.USTAR_FORMAT, "d" * 90), (tarfile.GNU_FORMAT, "d" * 120), (tarfile.PAX_FORMAT, "ü")):
        member = tarfile.TarInfo(name + "/a-member.txt")
        member.size, member.mtime = 4, 1.5
        yield member.tobuf(form) + b"data".ljust(3 * tarfile.BLOCKSIZE, b"\0")
    tree = Path(scratch().name, "tree")
    (tree / ("long-" * 30)).mkdir(parents=True, exist_ok=True)
    (tree / ("long-" * 30) / "ü.txt").write_bytes(prose(300))
    with open(tree / "sparse.bin", "wb") as sparse:
        sparse.truncate(70_000)
        sparse.seek(40_000)
        sparse.write(b"island")
    for name, target in (("link", "sparse.bin"), ("dangling", "../../outside")):
        (tree / name).unlink(missing_ok=True)
        (tree / name).symlink_to(target)
    (tree / "hard").unlink(missing_ok=True)
    os.link(tree / "sparse.bin", tree / "hard")
    for form in ("gnu", "oldgnu", "posix", "ustar", "v7"):
        options = ["--sparse"] if form in ("gnu", "posix") else ["--exclude=long-*"] if form in ("ustar", "v7") else []
        yield run("tar", "-c", f"--format={form}", "--sort=name", "-C", tree, *options, ".")


def pe():
    icon_group = struct.pack("<3H4B2HIH", 0, 1, 1, 16, 16, 0, 0, 1, 32, 4, 1)
    resources = {3: {1: {1033: b"icon"}}, 10: {"DATA": {0: b"data"}}, 14: {1: {1033: icon_group}}}
    Image.new("L", (16, 16)).save(icon := io.BytesIO(), "ICO")
    yield pe_images.make_image()
    with mock.patch.object(pe_images, "RESOURCES", resources):
        yield pe_images.make_image(leading=[".text"]) + b"ICON" + icon.getvalue()
    yield pe_images.make_image(leading=[".text", ".rdata", ".data", ".pdata", ".tls"])
    yield from linked_images()


def linked_images():
    """Images that GNU ld links for 64-bit Windows, and one that objcopy makes from an ELF library."""
    source = file("image.c", b"static int data[4] = {1, 2, 3, 4};\nconst char *name = \"pe\";\n"
                             b"int entry(void) { return data[1] + name[0]; }\n")
    code = ["-O1", "-fpic", "-fvisibility=hidden", "-fno-asynchronous-unwind-tables"]
    run("gcc", "-c", *code, "-Wa,-mrelax-relocations=no", source, "-o", elf := file("image.o"))
    run("objcopy", "-O", "pe-x86-64", elf, pe_object := file("image.obj"))
    for kind in (["--subsystem", "windows"], ["--dll"]):
        run("ld", "-m", "i386pep", "--image-base", "0x10000000", "-e", "entry", *kind, pe_object, "-o", out := file("o"))
        yield out.read_bytes()
    run("ld", "-shared", "-Bsymbolic", "-nostdlib", "-e", "entry", elf, "-o", library := file("image.so"))
    run("objcopy", "-j", ".text", "-j", ".data", "-j", ".dynamic", "-j", ".rela.dyn", "-O", "pei-x86-64",
        "--subsystem", "efi-app", library, out := file("image.efi"))
    yield out.read_bytes()


def sfx_payload():
    password, packed = PASSWORD.encode(), deflate(prose(200))
    folder = payloads.record(b"d", kind=payloads.DIRECTORY)
    yield payloads.payload(folder, payloads.record(b"d/a", payloads.chunk(b"stored"), payloads.chunk(packed, False)))
    hidden = payloads.chunk(payloads.encrypted(packed, password, 2), False)
    yield payloads.payload(payloads.record(b"a", hidden), password=password)
    for code in (0, 1):
        pieces = [payloads.chunk(payloads.encrypted(deflate(piece), password, code), False) for piece in PLAIN]
        name = payloads.encrypted("ü/b".encode(), password, code)
        yield payloads.payload(payloads.record(name, *pieces), password=password, code=code)
    many = [payloads.record(b"f%d" % number, payloads.chunk(deflate(bytes(number * 100)), False)) for number in range(8)]
    yield payloads.payload(folder, payloads.record(b"d/e", kind=payloads.DIRECTORY), *many)


def write_seeds(entry, folder):
    folder.mkdir(parents=True, exist_ok=True)
    for number, seed in enumerate(globals()[entry]()):
        (folder / f"seed-{number}").write_bytes(bytes(seed))


if __name__ == "__main__":
    for name in sys.argv[2:]:
        write_seeds(name, Path(sys.argv[1], name))
