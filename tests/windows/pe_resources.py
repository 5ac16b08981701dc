"""The resources of a Windows program, read from its file as Windows' loader
reads them: the PE headers, the resource section's directory tree (type,
name, language), and the formats of the string table and the version block.

    resources = pe_resources.read("tovarin.scr")   # {(type, name, language): bytes}
    pe_resources.string(resources, 1)              # "Tovarin"
    pe_resources.version_info(resources)           # fixed part and the StringFileInfo texts
    pe_resources.manifest(resources)               # the manifest's XML text

Every malformed or missing part raises PEError.
"""
import struct

RT_STRING = 6
RT_VERSION = 16
RT_MANIFEST = 24
RESOURCE_DIRECTORY = 2  # the data directory's index of the resource table
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class PEError(ValueError):
    pass


# struct.unpack_from, little-endian, with a PEError where the data ends early.
def _unpack(fmt, data, offset):
    try:
        return struct.unpack_from("<" + fmt, data, offset)
    except struct.error as e:
        raise PEError(f"truncated at {offset}: {e}") from None


def _resource_section(data):
    """(the resource table's bytes from its start, its RVA)."""
    if data[:2] != b"MZ":
        raise PEError("no MZ header")
    (pe,) = _unpack("I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise PEError("no PE signature")
    sections, optional_size = _unpack("2xH12xH2x", data, pe + 4)
    optional = pe + 24
    (magic,) = _unpack("H", data, optional)
    directories = {0x10B: 96, 0x20B: 112}.get(magic)
    if directories is None:
        raise PEError(f"unknown optional header {magic:#x}")
    (count,) = _unpack("I", data, optional + directories - 4)
    if count <= RESOURCE_DIRECTORY:
        raise PEError("no resource directory")
    rva, size = _unpack("II", data, optional + directories + 8 * RESOURCE_DIRECTORY)
    if rva == 0 or size == 0:
        raise PEError("no resources")
    table = optional + optional_size
    for i in range(sections):
        virtual_size, address, raw_size, raw_offset = _unpack("8xIIII", data, table + 40 * i)
        if address <= rva < address + max(virtual_size, raw_size):
            start = raw_offset + rva - address
            return data[start:raw_offset + raw_size], rva
    raise PEError("the resource directory lies in no section")


def read(path):
    """Every resource of the program: {(type, name, language): bytes}, with
    numbered types and names as ints and named ones as strings."""
    with open(path, "rb") as f:
        data = f.read()
    section, base = _resource_section(data)

    # An entry's number, or its name where the high bit points to one.
    def name_of(entry_name):
        if entry_name & 0x80000000 == 0:
            return entry_name
        offset = entry_name & 0x7FFFFFFF
        (length,) = _unpack("H", section, offset)
        return section[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")

    # The (name, target) entries of the directory at that offset.
    def entries(offset):
        named, numbered = _unpack("12xHH", section, offset)
        for i in range(named + numbered):
            entry_name, target = _unpack("II", section, offset + 16 + 8 * i)
            yield name_of(entry_name), target

    found = {}
    for type_, types in entries(0):
        for name, names in entries(types & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                if leaf & 0x80000000:
                    raise PEError("a resource tree deeper than type, name, language")
                rva, size = _unpack("II", section, leaf)
                start = rva - base
                if start < 0 or start + size > len(section):
                    raise PEError(f"resource {type_}/{name} lies outside its section")
                found[(type_, name, language)] = section[start:start + size]
    return found


def of_type(resources, type_, name=None):
    """The resources of one type (and name), as a list of bytes."""
    return [value for (t, n, _), value in sorted(resources.items(), key=str)
            if t == type_ and (name is None or n == name)]


# The one resource of that type and name, or a PEError.
def _one(resources, type_, name):
    found = of_type(resources, type_, name)
    if len(found) != 1:
        raise PEError(f"{len(found)} resources of type {type_}, name {name}")
    return found[0]


def string(resources, number):
    """String `number` of the string table, as LoadString gives it: blocks of
    16 counted UTF-16 strings, block n + 1 holding numbers 16 n to 16 n + 15."""
    block = _one(resources, RT_STRING, number // 16 + 1)
    offset = 0
    for i in range(16):
        (length,) = _unpack("H", block, offset)
        text = block[offset + 2:offset + 2 + 2 * length]
        if len(text) != 2 * length:
            raise PEError("a truncated string table")
        if i == number % 16:
            return text.decode("utf-16-le")
        offset += 2 + 2 * length
    raise AssertionError("unreachable")


# The next multiple of 4: version nodes and their values start there.
def _align(offset):
    return (offset + 3) & ~3


def _version_node(data, offset):
    """One node of a version block: (key, value, children, end)."""
    length, value_length, text = _unpack("HHH", data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        raise PEError(f"a version node of {length} bytes at {offset}")
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise PEError("an unterminated version key")
    key = data[offset + 6:key_end].decode("utf-16-le")
    value_start = _align(key_end + 2)
    value_size = 2 * value_length if text else value_length
    value = data[value_start:value_start + value_size]
    if text:
        value = value.decode("utf-16-le").rstrip("\0")
    children = []
    child = _align(value_start + value_size)
    while child < end:
        node = _version_node(data, child)
        children.append(node)
        child = _align(node[3])
    return key, value, children, end


def version_info(resources):
    """The version block: {"FileVersion": (a, b, c, d), "ProductVersion": (...),
    "strings": {language and code page: {name: text}}, "translations": [(language, code page)]}."""
    key, value, children, _ = _version_node(_one(resources, RT_VERSION, 1), 0)
    if key != "VS_VERSION_INFO" or len(value) != 52:
        raise PEError(f"not a version block: {key!r}, a fixed part of {len(value)} bytes")
    signature, _struct_version, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value)
    if signature != VS_FIXEDFILEINFO_SIGNATURE:
        raise PEError(f"a fixed part signed {signature:#x}")
    result = {
        "FileVersion": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
        "ProductVersion": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
        "strings": {},
        "translations": [],
    }
    for child_key, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for table, _, texts, _ in grandchildren:
                result["strings"][table] = {name: text for name, text, _, _ in texts}
        elif child_key == "VarFileInfo":
            for var, pairs, _, _ in grandchildren:
                if var == "Translation":
                    result["translations"] = list(struct.iter_unpack("<HH", pairs))
    return result


def manifest(resources):
    """The program's application manifest (resource 1 of type RT_MANIFEST), as text."""
    return _one(resources, RT_MANIFEST, 1).decode("utf-8")
