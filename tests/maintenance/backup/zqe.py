#!/usr/bin/python3
"""Independent writer and reader of the backup archive (.zqe), for cross-checking.

  zqe.py write ARCHIVE FILE...   entries in the order given, names without folder
  zqe.py read ARCHIVE FOLDER     unpacks every entry into FOLDER, prints the names

Format: int32 LE count; per entry int32 LE name length, name (cp1250), int32 LE size,
one zlib stream at level 9. The stream length is not stored: the reader inflates until the
stream ends and carries the unused bytes over to the next header.
"""
import os
import struct
import sys
import zlib


def write(archive, files):
    with open(archive, "wb") as out:
        out.write(struct.pack("<i", len(files)))
        for path in files:
            name = os.path.basename(path).encode("cp1250")
            with open(path, "rb") as f:
                data = f.read()
            out.write(struct.pack("<i", len(name)))
            out.write(name)
            out.write(struct.pack("<i", len(data)))
            out.write(zlib.compress(data, 9))


def read(archive, folder):
    with open(archive, "rb") as f:
        buf = f.read()
    (count,) = struct.unpack_from("<i", buf, 0)
    pos = 4
    for _ in range(count):
        (nlen,) = struct.unpack_from("<i", buf, pos)
        pos += 4
        name = buf[pos:pos + nlen].decode("cp1250")
        pos += nlen
        (size,) = struct.unpack_from("<i", buf, pos)
        pos += 4
        d = zlib.decompressobj()
        data = d.decompress(buf[pos:])
        if not d.eof or len(data) != size:
            sys.exit("damaged entry " + name)
        pos = len(buf) - len(d.unused_data)
        if os.sep in name or "/" in name or name in ("", ".", ".."):
            sys.exit("bad name " + name)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(name)
    if pos != len(buf):
        sys.exit("trailing bytes")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
