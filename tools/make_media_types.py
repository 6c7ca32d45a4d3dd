#!/usr/bin/python3
"""Prints src/mime/media_types.inc from Python's own table and /etc/mime.types (Debian package media-types)."""

import mimetypes

MIME_EXTENSIONS = """
    jpg gif html htm txt xml zip pdf ics evy fif swf spl hta acx hqx doc dot dat * bin class dms exe lha lzh oda axs
    prf p10 crl ps ai eps rtf setpay setreg xls xla xlc xlm xlt xlw sst cat stl ppt pot pps mpp wps wcm wdb wks hlp
    bcpio cdf z tgz cpio csh dcr dir dxr dvi gtar gz hdf ins isp iii js latex mdb crd clp dll mvb m13 m14 wmf mny pub
    scd trm wri cdf nc pma pmc pml pmr pmw pfx p12 p7b spc p7r p7m p7m p7c p7c p7s sh shar sit sv4cpio sv4crc tar tcl
    tex texi texinfo roff t tr man me ms ustar src cer crt der pko au snd mid rmi mp3 aif aifc aiff m3u ra ram wav bmp
    cod ief jpe jpeg jfif tif tiff ras cmx ico pnm pbm pgm png ppm rgb xbm xpm xwd mht mhtml nws css 323 stm uls bas c
    cpp h hpp rtx sct tsv csv htt htc etx vcf mpg mp2 mpa mpe mpeg mpv2 mov qt lsf lsx asf asr asx avi movie flr vrml
    wrl wrz xaf xof
""".split()

GENERAL_EXTENSIONS = """
    jpg gif txt zip xml htm html jpeg js pdf exe abs ai aif aifc aiff aim art wmv asf asx au avi avx bcpio bin bmp body
    cdf cer class cpio csh css dib doc dtd csv dv dvi eps etx gtar gz hdf hqx htc ief jad jar java jnlp jpe kar latex
    m3u mac man me mid midi mif mov movie mp1 mp2 mp3 mpa mpe mpeg mpega mpg mpv2 ms nc oda p7m p7s pbm pct pgm pic pict
    pls png pnm pnt ppm ps psd qt qti qtif ras rgb rm roff rtf rtx sh shar smf snd src sv4cpio sv4crc swf t tar tcl tex
    texi texinfo tif tiff tr tsv ulw ustar xbm xpm xwd wav wbmp wml wmlc wmls wmlscriptc wrl z
""".split()

# Extensions that the two sources lack, or give to an unrelated format.
BOTH = {
    "application/envoy": "evy",
    "application/fractals": "fif",
    "application/internet-property-stream": "acx",
    "application/octet-stream": "* dat dms",
    "application/olescript": "axs",
    "application/set-payment-initiation": "setpay",
    "application/set-registration-initiation": "setreg",
    "application/vnd.ms-pki.certstore": "sst",
    "application/vnd.ms-pki.pko": "pko",
    "application/vnd.ms-pki.stl": "stl",
    "application/vnd.wap.wmlscriptc": "wmlscriptc",
    "application/winhlp": "hlp",
    "application/x-aim": "aim",
    "application/x-cdf": "cdf",
    "application/x-compress": "z",
    "application/x-internet-signup": "ins isp",
    "application/x-mscardfile": "crd",
    "application/x-msclip": "clp",
    "application/x-msmediaview": "mvb m13 m14",
    "application/x-msmoney": "mny",
    "application/x-mspublisher": "pub",
    "application/x-msschedule": "scd",
    "application/x-msterminal": "trm",
    "application/x-mswrite": "wri",
    "application/x-perfmon": "pma pmc pml pmr pmw",
    "application/x-pkcs7-certificates": "p7b spc",
    "application/x-pkcs7-mime": "p7m p7c",
    "application/x-x509-ca-cert": "der",
    "audio/basic": "ulw",
    "audio/mid": "rmi",
    "audio/midi": "kar midi smf",
    "audio/mpeg": "abs",
    "audio/x-mpegurl": "m3u",
    "audio/x-pn-realaudio": "ram",
    "image/bmp": "dib",
    "image/cis-cod": "cod",
    "image/pict": "pct pic pict",
    "image/x-cmx": "cmx",
    "image/x-jg": "art",
    "image/x-macpaint": "mac pnt",
    "image/x-quicktime": "qti qtif",
    "text/iuls": "uls",
    "text/plain": "bas cpp hpp",
    "text/scriptlet": "sct",
    "video/x-ms-asf": "asf asr asx",
    "video/x-rad-screenplay": "avx",
    "x-world/x-vrml": "flr wrz xaf xof",
}
MIME_ONLY = {
    "application/octet-stream": "class",
    "application/x-javascript": "js",
    "audio/mid": "mid",
    "audio/x-aiff": "aif aifc aiff",
    "image/pipeg": "jfif",
    "message/rfc822": "mht mhtml nws",
    "text/calendar": "ics",
    "text/h323": "323",
    "text/html": "stm",
    "text/webviewhtml": "htt",
    "video/mpeg": "mp2 mpa mpv2",
}
GENERAL_ONLY = {
    "application/java": "class",
    "audio/aiff": "aif aifc aiff",
    "audio/mpeg": "mp2 mpa",
    "audio/x-midi": "mid",
    "text/html": "body",
    "text/javascript": "js",
    "text/plain": "dtd java",
    "video/mpeg2": "mpv2",
}
SECOND_ROWS = {"cdf": "application/x-netcdf", "p7m": "application/pkcs7-mime", "p7c": "application/pkcs7-mime"}


def by_extension(table):
    return {extension: media_type for media_type, extensions in table.items() for extension in extensions.split()}


def registered_types():
    built_in = mimetypes.MimeTypes().types_map[True]
    known = {**mimetypes.read_mime_types("/etc/mime.types"), **built_in}
    return {extension[1:].lower(): media_type for extension, media_type in known.items()}


def print_table(name, extensions, own_types):
    types = {**registered_types(), **by_extension(BOTH), **by_extension(own_types)}
    print(f"constexpr MediaTypeRow {name}[] = {{")
    for index, extension in enumerate(extensions):
        media_type = SECOND_ROWS[extension] if extension in extensions[:index] else types[extension]
        print(f'    {{"{extension}", "{media_type}"}},')
    print("};")


print("// Generated by tools/make_media_types.py. Do not edit.")
print_table("kMimeTypes", MIME_EXTENSIONS, MIME_ONLY)
print_table("kGeneralTypes", GENERAL_EXTENSIONS, GENERAL_ONLY)
