"""What Windows reads from tovarin.scr's resources, read back from the file
itself (harness.pe_resources reads the PE resource section with pefile, as
the loader reads it, so no Wine start is needed): the name of the
screen-saver list, the version block of Properties > Details, and the
application manifest; and the icon of the setup program, which is the
saver's own."""
import os
import re
import struct
import unittest
import xml.etree.ElementTree as ET

from harness import pe_resources
from harness import wine as wh

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}
# Windows 7, 8, 8.1, and 10 and 11.
RT_ICON = 3
# The saver's icon file.
ICON_FILE = os.path.join(ROOT, "platform", "win32", "tovarin.ico")
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def project_version():
    """The version in the CMake project() line, as (major, minor, patch)."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"project\(\s*Tovarin\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", f.read())
    return tuple(int(part) for part in found.groups())


def execution_level(manifest_text):
    """The requestedExecutionLevel of a manifest, or None."""
    level = ET.fromstring(manifest_text).find(
        "asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel", NS)
    return None if level is None else level.get("level")


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = pe_resources.read(wh.SCR)

    # String 1 is the name that the screen-saver list shows.
    def test_list_name(self):
        self.assertEqual(pe_resources.string(self.resources, 1), "Tovarin")

    # The version block names product and company, and carries the CMake
    # project's version in both its fixed part and its texts.
    def test_version_block(self):
        info = pe_resources.version_info(wh.SCR)
        version = project_version()
        self.assertEqual(info["FileVersion"], (*version, 0))
        self.assertEqual(info["ProductVersion"], (*version, 0))
        self.assertEqual(info["translation_count"], 1, info["translations"])
        self.assertEqual(len(info["translations"]), 1, info["translations"])
        language, code_page = info["translations"][0]
        texts = info["strings"].get(f"{language:04X}{code_page:04X}")
        self.assertIsNotNone(texts, f"no texts for the translation: {sorted(info['strings'])}")
        dotted = ".".join(map(str, version))
        for name, expected in (("ProductName", "Tovarin"), ("CompanyName", "Selbrik"),
                               ("FileVersion", dotted), ("ProductVersion", dotted),
                               ("OriginalFilename", "tovarin.scr")):
            with self.subTest(name=name):
                self.assertEqual(texts.get(name), expected)
        self.assertTrue(texts.get("FileDescription"), texts)

    # One manifest: per-monitor DPI awareness (V2, with the older forms'
    # fallback), Windows 7 to 11, and no elevation.
    def test_manifest(self):
        self.assertEqual(len(pe_resources.of_type(self.resources, pe_resources.RT_MANIFEST)), 1)
        text = pe_resources.manifest(self.resources)
        root = ET.fromstring(text)
        settings = "asm3:application/asm3:windowsSettings/"
        awareness = root.find(settings + "ws2016:dpiAwareness", NS)
        self.assertIsNotNone(awareness, text)
        self.assertEqual(awareness.text.split(",")[0].strip(), "PerMonitorV2")
        aware = root.find(settings + "ws2005:dpiAware", NS)
        self.assertIsNotNone(aware, text)
        self.assertEqual(aware.text.strip().lower(), "true/pm")
        supported = {node.get("Id").lower() for node in root.findall("compat:compatibility/compat:application/"
                                                                      "compat:supportedOS", NS)}
        self.assertTrue(SUPPORTED_OS <= supported, supported)
        self.assertEqual(execution_level(text), "asInvoker")
        # Common Controls 6, so that the boxes have the current look.
        identities = [node.attrib for node in root.findall("asm1:dependency/asm1:dependentAssembly/"
                                                            "asm1:assemblyIdentity", NS)]
        controls = [identity for identity in identities if identity.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual(len(controls), 1, identities)
        self.assertEqual({key: controls[0].get(key) for key in ("type", "version", "publicKeyToken")},
                         {"type": "win32", "version": "6.0.0.0", "publicKeyToken": "6595b64144ccf1df"})
        self.assertIn(controls[0].get("processorArchitecture"), ("*", "amd64"))

    # The setup program shows the saver's icon, not NSIS's own: every image
    # of the icon file is one of its icons.
    def test_setup_icon(self):
        icons = pe_resources.of_type(pe_resources.read(wh.SETUP), RT_ICON)
        images = icon_images(ICON_FILE)
        self.assertTrue(images)
        for image in images:
            self.assertIn(image, icons)


def icon_images(path):
    """The images of an .ico file, as bytes."""
    with open(path, "rb") as f:
        data = f.read()
    _reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        raise ValueError(f"{path} is not an icon file")
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)
