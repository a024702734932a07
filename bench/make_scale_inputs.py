#!/usr/bin/env python3
"""Builds the scale inputs in a folder: (d) 1,000,000 empty files whose long
names share their first characters ("D0000000 edited.jpg"), (e) 1,000,000
empty files with valid 8.3 names ("F0000000.DAT") and a folder SUB holding
ONE.TXT, (f) a chain of 20,000 nested folders with one file at its end."""
import os
import sys

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
levels = int(sys.argv[3]) if len(sys.argv) > 3 else 20000


def empty_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    fd = os.open(folder, os.O_RDONLY)
    for name in names:
        os.close(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
    os.close(fd)


empty_files(os.path.join(root, "d"), ("D%07d edited.jpg" % i for i in range(count)))
empty_files(os.path.join(root, "e"), ("F%07d.DAT" % i for i in range(count)))
empty_files(os.path.join(root, "e", "SUB"), ["ONE.TXT"])

# The chain is deeper than a host path can be: each level is made relative to the one above.
os.makedirs(os.path.join(root, "f"), exist_ok=True)
fd = os.open(os.path.join(root, "f"), os.O_RDONLY)
for _ in range(levels):
    os.mkdir("D", dir_fd=fd)
    below = os.open("D", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = below
os.close(os.open("END.TXT", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
os.close(fd)
