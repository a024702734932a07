#!/usr/bin/env python3
"""Builds the benchmark inputs in a folder: (a) 1,200 files of mixed kinds
(two thirds of seven older kinds, one third of twenty of today's),
(b) a tree of 100,000 files in 2,000 folders, (c) 20 ZIP archives of 2,000
members each, (d) folders of 1,000 to 1,000,000 small files of mixed kinds
(the largest only with a second argument "large")."""
import bz2
import gzip
import io
import lzma
import os
import random
import struct
import sys
import tarfile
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


# Today's formats, each a small file of its own format built here.
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def mp3(i):
    title = b"\0" + ("Track %d" % i).encode()
    frame = b"TIT2" + struct.pack(">IH", len(title), 0) + title
    tag = b"ID3" + bytes([3, 0, 0]) + syncsafe(len(frame)) + frame
    audio = (b"\xFF\xFB\x90\x00" + bytes(413)) * 24  # MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    return tag + audio


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(flags, granule, sequence, packet):
    head = b"OggS" + struct.pack("<BBqIII", 0, flags, granule, 0x1995, sequence, 0)
    laces = bytes([255] * (len(packet) // 255) + [len(packet) % 255])
    page = head + bytes([len(laces)]) + laces + packet
    return page[:22] + struct.pack("<I", ogg_crc(page)) + page[26:]


def ogg(i):
    ident = b"\x01vorbis" + struct.pack("<IBIiiiBB", 0, 2, 44100, 0, 128000, 0, 0xB8, 1)
    vendor = b"bench"
    comment = b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", 0) + b"\x01"
    return (ogg_page(2, 0, 0, ident) + ogg_page(0, 0, 1, comment)
            + ogg_page(4, 44100 * (3 + i % 5), 2, bytes(200)))


def flac(i):
    info = struct.pack(">HH", 4096, 4096) + bytes(6)
    samples = 44100 * (2 + i % 7)
    info += struct.pack(">Q", (44100 << 44) | (1 << 41) | (15 << 36) | samples) + bytes(16)
    comments = [("TITLE=Song %d" % i).encode(), b"ARTIST=Bench"]
    vorbis = struct.pack("<I", 5) + b"bench" + struct.pack("<I", len(comments))
    vorbis += b"".join(struct.pack("<I", len(c)) + c for c in comments)
    return (b"fLaC" + bytes([0]) + len(info).to_bytes(3, "big") + info
            + bytes([0x84]) + len(vorbis).to_bytes(3, "big") + vorbis + bytes(300))


def webp(i):
    w, h = 64 + i % 9, 48
    bits = (w - 1) | ((h - 1) << 14)
    body = b"\x2F" + struct.pack("<I", bits) + bytes(20)
    chunk = b"VP8L" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def psd(i):
    head = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, 100 + i % 5, 200, 8, 3)
    return head + struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0) + bytes(600)


def ppm(i):
    w, h = 16 + i % 5, 12
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(w * h * 3)


def svg(i):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" '
            'width="%d" height="480">\n<rect width="10" height="10"/>\n</svg>\n' % (640 + i % 3)).encode()


def xm(i):
    head = b"Extended Module: " + ("Song %d" % i).encode().ljust(20) + b"\x1A" + b"FastTracker v2.00   "
    head += struct.pack("<HIHHHHHHHH", 0x0104, 276, 1, 0, 8, 1, 1, 1, 6, 125) + bytes(256)
    return head + bytes(100)


def ebml(element_id, payload):
    size = len(payload)
    return element_id + bytes([0x01]) + size.to_bytes(7, "big") + payload


def webm(i):
    header = ebml(b"\x1A\x45\xDF\xA3", ebml(b"\x42\x82", b"webm") + ebml(b"\x42\x87", b"\x04"))
    info = ebml(b"\x15\x49\xA9\x66", ebml(b"\x2A\xD7\xB1", (1000000).to_bytes(3, "big"))
                + ebml(b"\x44\x89", struct.pack(">d", 1000.0 * (5 + i % 4))))
    video = ebml(b"\xE0", ebml(b"\xB0", (320).to_bytes(2, "big")) + ebml(b"\xBA", (240).to_bytes(2, "big")))
    track = ebml(b"\xAE", ebml(b"\xD7", b"\x01") + ebml(b"\x83", b"\x01") + ebml(b"\x86", b"V_VP9") + video)
    return header + ebml(b"\x18\x53\x80\x67", info + ebml(b"\x16\x54\xAE\x6B", track))


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def m4a(i):
    mvhd = struct.pack(">IIIII", 0, 0, 0, 1000, 1000 * (30 + i % 9)) + struct.pack(">IH", 0x10000, 0x100)
    mvhd += bytes(10) + struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000) + bytes(24)
    mvhd += struct.pack(">I", 2)
    return box(b"ftyp", b"M4A " + struct.pack(">I", 0) + b"M4A isom") + box(b"mdat", bytes(800)) + \
        box(b"moov", box(b"mvhd", mvhd))


def gz(i):
    out = io.BytesIO()
    with gzip.GzipFile("notes%d.txt" % i, "wb", fileobj=out, mtime=800000000) as g:
        g.write(text(30))
    return out.getvalue()


def tar(i):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for m in range(3 + i % 4):
            data = text(5)
            member = tarfile.TarInfo("notes/part%d.txt" % m)
            member.size, member.mtime = len(data), 800000000
            t.addfile(member, io.BytesIO(data))
    return out.getvalue()


def docx(i):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships/>')
        z.writestr("word/document.xml", "<w:document>%s</w:document>" % ("text %d " % i) * 20)
    return out.getvalue()


def pdf(i):
    objects = [b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
               b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"]
    body, offsets = b"%PDF-1.4\n", []
    for n, obj in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n%s\nendobj\n" % (n, obj)
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    body += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return body + b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)


def java_class(i):
    name = ("Bench%d" % i).encode()
    pool = b"\x01" + struct.pack(">H", len(name)) + name + b"\x07" + struct.pack(">H", 1)
    return b"\xCA\xFE\xBA\xBE" + struct.pack(">HHH", 0, 52, 3) + pool + struct.pack(">HHHHHHH", 0x21, 2, 0, 0, 0, 0, 0)


def elf(i):
    ident = b"\x7FELF" + bytes([2, 1, 1, 0]) + bytes(8)
    head = ident + struct.pack("<HHIQQQIHHHHHH", 3, 0x3E, 1, 0, 0, 0, 0, 64, 56, 0, 64, 0, 0)
    return head + bytes(64 + i % 64)


def iso(i):
    pvd = bytes([1]) + b"CD001" + bytes([1, 0]) + b"LINUX".ljust(32) + ("DISC%d" % i).encode().ljust(32)
    pvd += bytes(8) + struct.pack("<I", 18) + struct.pack(">I", 18)
    return bytes(16 * 2048) + pvd.ljust(2048, b"\0") + bytes([255]) + b"CD001" + bytes([1]) + bytes(2041)


today_makers = [
    ("MP3", mp3), ("OGG", ogg), ("FLA", flac), ("WEB", webp), ("PSD", psd), ("PPM", ppm), ("SVG", svg),
    ("XM", xm), ("MKV", webm), ("M4A", m4a), ("GZ", gz), ("XZ", lambda i: lzma.compress(text(30))),
    ("BZ2", lambda i: bz2.compress(text(30))), ("TAR", tar), ("DOC", docx), ("PDF", pdf), ("CLA", java_class),
    ("SO", elf), ("ISO", iso), ("WEB", webm),
]


# (a) one folder of 1,200 files of mixed kinds: of each three, two of the seven
# older kinds and one of today's twenty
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
    if i % 3 == 2:
        ext, make = today_makers[(i // 3) % len(today_makers)]
    else:
        ext, make = makers[(i - i // 3) % len(makers)]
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
