"""The resources of a Windows program, read from its file with pefile
(Debian's python3-pefile), which walks the PE headers and the resource
section's directory tree (type, name, language) as Windows' loader does
and reads the string tables and the version block.

    resources = pe_resources.read("tovarin.scr")   # {(type, name, language): bytes}
    pe_resources.string(resources, 1)              # "Tovarin"
    pe_resources.version_info("tovarin.scr")       # fixed part and the StringFileInfo texts
    pe_resources.manifest(resources)               # the manifest's XML text

Every malformed or missing part raises PEError.
"""
import pefile

RT_STRING = pefile.RESOURCE_TYPE["RT_STRING"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class PEError(ValueError):
    pass


def _parsed(path):
    """The program's headers and its resource directory, parsed by pefile."""
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    except pefile.PEFormatError as error:
        raise PEError(f"{path}: {error.value}") from None
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        pe.close()
        raise PEError(f"{path}: no resources")
    return pe


def _key(entry):
    """An entry's number, or its name where it has one."""
    return entry.id if entry.name is None else str(entry.name)


def read(path):
    """Every resource of the program: {(type, name, language): bytes}, with
    numbered types and names as ints and named ones as strings."""
    pe = _parsed(path)
    try:
        found = {}
        for type_ in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in type_.directory.entries:
                for language in name.directory.entries:
                    if not hasattr(language, "data"):
                        raise PEError("a resource tree deeper than type, name, language")
                    leaf = language.data.struct
                    try:
                        data = pe.get_data(leaf.OffsetToData, leaf.Size)
                    except pefile.PEFormatError as error:
                        raise PEError(f"resource {_key(type_)}/{_key(name)}: {error.value}") from None
                    if len(data) != leaf.Size:
                        raise PEError(f"resource {_key(type_)}/{_key(name)} lies outside the file")
                    found[(_key(type_), _key(name), language.id)] = data
        return found
    finally:
        pe.close()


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
    """String `number` of the string table, as LoadString gives it (pefile's
    reading of the block that holds it: block n + 1 holds numbers 16 n to
    16 n + 15)."""
    block = _one(resources, RT_STRING, number // 16 + 1)
    strings = {}
    pefile.parse_strings(block, number // 16 * 16, strings)
    if number not in strings:
        raise PEError(f"no string {number} in the string table")
    return strings[number]


def _text(value):
    """A version block's text as pefile gives it (bytes or str)."""
    return value.decode("utf-8") if isinstance(value, bytes) else value


def version_info(path):
    """The program's version block: {"FileVersion": (a, b, c, d),
    "ProductVersion": (...), "strings": {language and code page: {name:
    text}}, "translations": [(language, code page)], "translation_count":
    how many pairs the Translation value holds}."""
    pe = _parsed(path)
    try:
        fixed = getattr(pe, "VS_FIXEDFILEINFO", [])
        if len(fixed) != 1:
            raise PEError(f"{len(fixed)} version blocks")
        fixed = fixed[0]
        if fixed.Signature != VS_FIXEDFILEINFO_SIGNATURE:
            raise PEError(f"a fixed part signed {fixed.Signature:#x}")

        def four(ms, ls):
            return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF

        result = {
            "FileVersion": four(fixed.FileVersionMS, fixed.FileVersionLS),
            "ProductVersion": four(fixed.ProductVersionMS, fixed.ProductVersionLS),
            "strings": {},
            "translations": [],
            "translation_count": 0,
        }
        for info in getattr(pe, "FileInfo", [[]])[0]:
            for table in getattr(info, "StringTable", []):
                result["strings"][_text(table.LangID).upper()] = {
                    _text(name): _text(text) for name, text in table.entries.items()}
            for var in getattr(info, "Var", []):
                for name, pair in var.entry.items():
                    if _text(name) == "Translation":
                        language, code_page = (int(word, 16) for word in pair.split())
                        result["translations"].append((language, code_page))
                        result["translation_count"] += var.ValueLength // 4
        return result
    finally:
        pe.close()


def manifest(resources):
    """The program's application manifest (resource 1 of type RT_MANIFEST), as text."""
    return _one(resources, RT_MANIFEST, 1).decode("utf-8")
