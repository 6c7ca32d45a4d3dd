"""Builds small PE32 images, and reads their resources back with pefile."""
import struct

import pefile

SECTION_ALIGNMENT, FILE_ALIGNMENT, HEADERS_SIZE = 0x1000, 0x200, 0x400
RT_STRING, RT_RCDATA, RT_MANIFEST = 6, 10, 24
RESOURCES = {
    "CUSTOM": {"Ωmega": {1033: b"named type"}},
    RT_STRING: {7: {1031: b"de", 1033: b"english"}},
    RT_MANIFEST: {1: {0: b"<x/>"}},
}
CERTIFICATE = struct.pack("<IHH", 16, 0x200, 2) + b"signed!!"


def round_up(size, alignment):
    return -(-size // alignment) * alignment


def resource_section(tree, address):
    """`tree` maps ids and names to more of the same, or to bytes. Each part is placed wherever the section ends."""
    out = bytearray()

    def place(data):
        out.extend(bytes(-len(out) % 4) + data)
        return len(out) - len(data)

    def add(node):
        if isinstance(node, bytes):
            return place(struct.pack("<4I", address + place(node), len(node), 1252, 0))
        named = sum(isinstance(key, str) for key in node)
        table = place(struct.pack("<12xHH", named, len(node) - named) + bytes(8 * len(node)))
        for index, (key, child) in enumerate(node.items()):
            if isinstance(key, str):
                key = 1 << 31 | place(struct.pack("<H", len(key)) + key.encode("utf-16-le"))
            struct.pack_into("<II", out, table + 16 + 8 * index, key, add(child))
        return 1 << 31 | table

    add(tree)
    return bytes(out)


def make_image(leading=(".text", ".data")):
    """The leading sections, the resources, the relocations, and a certificate table as overlay."""
    resource_address = SECTION_ALIGNMENT * (1 + len(leading))
    relocations = struct.pack("<IIHH", SECTION_ALIGNMENT, 12, 0x3004, 0x3008)
    sections = [(name, name.encode() * 20) for name in leading]
    sections += [(".rsrc", resource_section(RESOURCES, resource_address)), (".reloc", relocations)]

    table, body = b"", b""
    for index, (name, data) in enumerate(sections, 1):
        raw = data.ljust(round_up(len(data), FILE_ALIGNMENT), b"\0")
        placement = len(data), SECTION_ALIGNMENT * index, len(raw), HEADERS_SIZE + len(body)
        table += struct.pack("<8s4I12xI", name.encode(), *placement, 0x40000040)
        body += raw

    directories = [(0, 0)] * 16
    directories[2] = resource_address, len(sections[-2][1])
    directories[4] = HEADERS_SIZE + len(body), len(CERTIFICATE)
    directories[5] = resource_address + SECTION_ALIGNMENT, len(relocations)
    optional = struct.pack("<H14xI8x3I", 0x10B, SECTION_ALIGNMENT, 0x400000, SECTION_ALIGNMENT, FILE_ALIGNMENT)
    optional += struct.pack("<16xII4xH22xI", SECTION_ALIGNMENT * (1 + len(sections)), HEADERS_SIZE, 2, 16)
    optional += b"".join(struct.pack("<II", *directory) for directory in directories)
    dos = struct.pack("<2s58xI", b"MZ", 0x80) + b"DOS stub".ljust(0x40, b".")
    headers = dos + struct.pack("<4sHH12xHH", b"PE", 0x14C, len(sections), len(optional), 0x102) + optional + table
    return headers.ljust(HEADERS_SIZE, b"\0") + body + CERTIFICATE


def read_resources(image):
    """Every leaf of a pefile.PE, in the order of the file, as (type, name, language, bytes)."""

    def key(entry):
        return entry.id if entry.name is None else entry.name.decode("utf-8")

    return [
        (key(kind), key(name), leaf.id, image.get_data(leaf.data.struct.OffsetToData, leaf.data.struct.Size))
        for kind in image.DIRECTORY_ENTRY_RESOURCE.entries
        for name in kind.directory.entries
        for leaf in name.directory.entries
    ]


def parse(path):
    return pefile.PE(data=path.read_bytes())
