#!/usr/bin/env python3
"""The manifest Windows reads from tessaril.exe, read back from the built file's resources as
Windows finds it (RT_MANIFEST, id 1): the only one there, well-formed, and asking for what the
program needs: per-monitor v2 DPI awareness (with the older per-monitor setting for Windows
before 10 1607), Windows 10 and 11 as the supported systems, and the rights of whoever starts it.

    manifest_in_exe.py TESSARIL_EXE
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


def manifests(image):
    """{resource id: bytes} of the RT_MANIFEST resources of a PE32+ image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x20B:
        raise ValueError("not a 64-bit image")
    resources_rva = struct.unpack_from("<I", image, optional + 112 + 2 * 8)[0]
    if resources_rva == 0:
        return {}
    table = optional + optional_size

    def offset_of(rva):
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    root = offset_of(resources_rva)

    def entries(directory):  # (id or None for a name, offset, is a directory)
        named, ids = struct.unpack_from("<HH", image, root + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, root + directory + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target & 0x7FFFFFFF, bool(target & 0x80000000)

    found = {}
    for type_id, names, _ in entries(0):
        if type_id != RT_MANIFEST:
            continue
        for name, languages, _ in entries(names):
            for _, data, is_directory in entries(languages):
                if is_directory:
                    raise ValueError("a resource tree deeper than three levels")
                rva, size = struct.unpack_from("<II", image, root + data)
                found.setdefault(name, []).append(image[offset_of(rva):offset_of(rva) + size])
    return found


def main():
    with open(sys.argv[1], "rb") as exe:
        found = manifests(exe.read())
    failures = []
    if list(found) != [CREATEPROCESS_MANIFEST_RESOURCE_ID] or len(found[CREATEPROCESS_MANIFEST_RESOURCE_ID]) != 1:
        print(f"FAIL: expected one manifest, id 1; found ids {list(found)} with {[len(v) for v in found.values()]} languages")
        return 1
    text = found[CREATEPROCESS_MANIFEST_RESOURCE_ID][0]
    print(text.decode("utf-8"))
    root = ElementTree.fromstring(text)

    def texts(path, namespaces):
        return [(element.text or "").strip() for element in root.iterfind(path, namespaces)]

    def attributes(path, name, namespaces):
        return [element.get(name) for element in root.iterfind(path, namespaces)]

    cases = [
        ("the document is an assembly", [root.tag], [f"{{{ASM_V1}}}assembly"]),
        ("it runs with the rights of whoever starts it",
         attributes("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", "level", {"v3": ASM_V3}),
         ["asInvoker"]),
        ("no access to other programs' windows",
         attributes("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", "uiAccess", {"v3": ASM_V3}),
         ["false"]),
        ("Windows 10 and 11 are the supported systems",
         attributes("c:compatibility/c:application/c:supportedOS", "Id", {"c": COMPATIBILITY}), [WINDOWS_10_AND_11]),
        ("per-monitor v2 DPI awareness",
         texts("v3:application/v3:windowsSettings/s:dpiAwareness", {"v3": ASM_V3, "s": SETTINGS_2016}), ["PerMonitorV2"]),
        ("per-monitor DPI awareness where v2 is not known",
         texts("v3:application/v3:windowsSettings/s:dpiAware", {"v3": ASM_V3, "s": SETTINGS_2005}), ["true/pm"]),
    ]
    for name, found_values, expected in cases:
        if found_values != expected:
            failures.append(f"{name}: found {found_values}, expected {expected}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print("PASS manifest")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
