#!/usr/bin/env python3
"""Builds the benchmark inputs in a folder: (a) 1,200 files of mixed kinds,
(b) a tree of 100,000 files in 2,000 folders, (c) 20 ZIP archives of 2,000
members each, (d) folders of 1,000 to 1,000,000 small files of mixed kinds
(the largest only with a second argument "large")."""
import os
import random
import struct
import sys
import zipfile

root = sys.argv[1]
rng = random.Random(1995)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def gif(w, h):
    return b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0) + bytes(768) + b";"


def bmp(w, h):
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, w * h, 0, 0, 256, 0)
    return b"BM" + struct.pack("<IHHI", 54 + 1024 + w * h, 0, 0, 54 + 1024) + info + bytes(1024 + w * h)


def pcx(w, h):
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + bytes(48) + bytes([0, 1])
    head += struct.pack("<HH", w, 1)
    return head.ljust(128, b"\0") + bytes(w * h // 4)


def wave(seconds):
    rate = 11025
    data = bytes(rate * seconds)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def exe(size):
    head = b"MZ" + struct.pack("<HHHHHHHHHHHH", size % 512, size // 512 + 1, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40)
    return head.ljust(size, b"\0")


def text(lines):
    return "".join("Line %d of a plain text file about old disks.\r\n" % i for i in range(lines)).encode()


def zip_file(path, members, size=64):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(members):
            z.writestr("FILE%04d.TXT" % i, ("member %d " % i) * (size // 10))


# (a) one folder of 1,200 files of mixed kinds
a = os.path.join(root, "a")
os.makedirs(a, exist_ok=True)
makers = [
    ("GIF", lambda i: gif(320 + i % 7, 200)),
    ("BMP", lambda i: bmp(64, 48)),
    ("PCX", lambda i: pcx(320, 200)),
    ("WAV", lambda i: wave(1 + i % 3)),
    ("EXE", lambda i: exe(4096 + i)),
    ("TXT", lambda i: text(20 + i % 50)),
    ("BIN", lambda i: bytes(rng.getrandbits(8) for _ in range(512))),
]
for i in range(1200):
    ext, make = makers[i % len(makers)]
    if ext == "ZIP":
        continue
    write(os.path.join(a, "F%04d.%s" % (i, ext)), make(i))
for i in range(20):  # a few archives among them
    zip_file(os.path.join(a, "ARC%02d.ZIP" % i), 20)
for i in range(4):  # and a few large files
    with open(os.path.join(a, "LARGE%d.BIN" % i), "wb") as f:
        f.truncate(64 * 1024 * 1024)
        f.seek(0)
        f.write(b"MZ" + bytes(62))

# Small files of five kinds, two of which no analyser reads.
small_kinds = ["TXT", "GIF", "BIN", "WAV", "DAT"]
small_bytes = [b"hello\r\n", gif(16, 16)[:40], b"\x00\x01\x02", wave(0), b"data"]


def small_files(folder, count, digits):
    os.makedirs(folder, exist_ok=True)
    for f in range(count):
        kind = f % 5
        write(os.path.join(folder, "F%0*d.%s" % (digits, f, small_kinds[kind])), small_bytes[kind])


# (b) a tree of 100,000 files in 2,000 folders
b = os.path.join(root, "b")
for d in range(2000):
    small_files(os.path.join(b, "D%02d" % (d // 100), "S%04d" % d), 50, 2)

# (c) 20 ZIP archives of 2,000 members each
c = os.path.join(root, "c")
os.makedirs(c, exist_ok=True)
for i in range(20):
    zip_file(os.path.join(c, "BIG%02d.ZIP" % i), 2000, 20)

# (d) one folder each of 1,000, 10,000, 100,000 (and 1,000,000) small files
sizes = [1000, 10000, 100000] + ([1000000] if sys.argv[2:] == ["large"] else [])
for count in sizes:
    small_files(os.path.join(root, "d", str(count)), count, 7)
