#!/usr/bin/env python3
"""Reads what the Windows smoke test checks in the installed files, without Windows.

  wininspect.py lnk-workdir <file.lnk>        the shortcut's working folder
  wininspect.py icon-names <file.exe>         the names of the program's icon resources
  wininspect.py setting <file.ini> <section> <key>
                                              a settings value as the program reads it back
                                              (Windows-1250, or the "@UTF8:" exact form)
Prints the answer on one line; exits 1 when there is none.
"""
import struct
import sys
import urllib.parse


def lnk_workdir(path):
    data = open(path, "rb").read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return None
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x01:  # the target's item list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & 0x02:  # the link information
        pos += struct.unpack_from("<I", data, pos)[0]
    unicode = bool(flags & 0x80)
    # The strings that may follow, in their order: name, relative path, working folder.
    for bit in (0x04, 0x08, 0x10):
        if not flags & bit:
            continue
        count = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        size = count * 2 if unicode else count
        text = data[pos:pos + size].decode("utf-16-le" if unicode else "cp1250").rstrip("\0")
        pos += size
        if bit == 0x10:
            return text
    return None


def icon_names(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if rva == 0:
        return []
    table = optional + optional_size
    base = None
    for i in range(sections):
        s = table + 40 * i
        size, address, _, raw = struct.unpack_from("<IIII", data, s + 8)
        if address <= rva < address + max(size, 1):
            base = raw + (rva - address)
            break
    if base is None:
        return None

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                key = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            else:
                key = name
            yield key, target

    names = []
    for kind, target in entries(0):
        if kind == 14 and target & 0x80000000:  # the icon groups
            names += [str(n) for n, _ in entries(target & 0x7FFFFFFF)]
    return names


def setting(path, section, key):
    wanted = None
    for raw in open(path, "rb").read().split(b"\n"):
        line = raw.rstrip(b"\r").strip()
        if line.startswith(b"["):
            wanted = line[1:line.index(b"]") if b"]" in line else None].strip().decode("cp1250").lower() == section.lower()
            continue
        if not wanted or line.startswith(b";") or b"=" not in line:
            continue
        name, value = line.split(b"=", 1)
        if name.strip().decode("cp1250").lower() != key.lower():
            continue
        value = value.strip()
        if len(value) >= 2 and value[:1] in (b'"', b"'") and value[-1:] == value[:1]:
            value = value[1:-1]
        if value.startswith(b"@UTF8:"):
            try:
                return urllib.parse.unquote_to_bytes(value[6:]).decode("utf-8")
            except UnicodeDecodeError:
                pass
        return value.decode("cp1250")
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    what = sys.argv[1]
    if what == "lnk-workdir":
        answer = lnk_workdir(sys.argv[2])
    elif what == "icon-names":
        names = icon_names(sys.argv[2])
        answer = None if names is None else " ".join(names)
    elif what == "setting" and len(sys.argv) == 5:
        answer = setting(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if answer is None:
        return 1
    print(answer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
