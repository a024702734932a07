#!/usr/bin/env python3
"""Builds the real-file folder (r) of the benchmark from this machine's own
files: copies from /usr/share, /usr/lib and /usr/bin (manual pages, icons,
compiled Python, fonts, programs and libraries, PDFs, Java archives, ...),
about 1,500 in all, plus a few dozen files made on the spot by the tools the
CI installs (pictures, sounds, video, archives), where they are present.

    make_real_inputs.py FOLDER

The choice is fixed for a machine: the candidates of each kind are sorted
and taken at an even step, so two runs on one machine copy the same files."""
import os
import shutil
import subprocess
import sys

# (where, file name suffixes or None for any regular file, how many)
KINDS = [
    ("/usr/share/man", (".gz",), 250),
    ("/usr/share/icons", (".png", ".svg", ".xpm"), 200),
    ("/usr/share/pixmaps", None, 30),
    ("/usr/lib/python3", (".pyc",), 150),
    ("/usr/lib/python3", (".py",), 100),
    ("/usr/share/fonts", None, 60),
    ("/usr/bin", None, 200),
    ("/usr/lib/x86_64-linux-gnu", (".so",), 60),
    ("/usr/lib/x86_64-linux-gnu", (".a",), 20),
    ("/usr/share/doc", (".pdf", ".gz", ".html"), 150),
    ("/usr/share", (".jar",), 20),
    ("/usr/share", (".xml", ".json", ".txt", ".mo", ".ogg", ".wav", ".gif", ".jpg", ".zip"), 200),
]
LARGEST = 8 << 20  # files above 8 MiB are left out: the folder measures listing, not copying


def candidates(root, suffixes):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if suffixes and not name.endswith(suffixes):
                continue
            try:
                st = os.stat(path)
            except OSError:
                continue
            if os.path.isfile(path) and not os.path.islink(path) and 0 < st.st_size <= LARGEST:
                found.append(path)
    return found


def made_files(folder):
    """Files written by the tools that CI installs, each skipped when its tool is missing."""
    commands = [
        "convert -size 320x240 gradient:red-blue photo.jpg",
        "convert -size 320x240 plasma:fractal picture.png",
        "convert -size 64x64 xc:green -colors 16 small.gif",
        "convert -size 200x100 gradient:white-black scan.tif",
        "sox -n -r 44100 -c 2 tone.wav synth 3 sine 440",
        "sox -n -r 22050 -c 1 tone.flac synth 3 sine 330",
        "ffmpeg -loglevel quiet -f lavfi -i sine=d=3 tone.mp3",
        "ffmpeg -loglevel quiet -f lavfi -i sine=d=3 -c:a libopus tone.opus",
        "ffmpeg -loglevel quiet -f lavfi -i testsrc=d=2:s=320x240 clip.mp4",
        "ffmpeg -loglevel quiet -f lavfi -i testsrc=d=2:s=320x240 clip.webm",
        "ffmpeg -loglevel quiet -f lavfi -i testsrc=d=2:s=160x120 clip.avi",
        "seq 1 20000 > numbers.txt && zip -q numbers.zip numbers.txt && 7z a -bd -bso0 numbers.7z numbers.txt"
        " && xz -k numbers.txt && bzip2 -k numbers.txt && gzip -k numbers.txt && tar cf numbers.tar numbers.txt",
    ]
    # Documents: PDFs that ghostscript writes from text, one of several pages.
    for k in range(20):
        commands.append("seq 1 %d | enscript -q -B -o - | ps2pdf - doc%02d.pdf" % (60 * (k + 1), k))
    for command in commands:
        subprocess.run(command, shell=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    number = 0
    for root, suffixes, count in KINDS:
        found = candidates(root, suffixes)
        step = max(1, len(found) // count)
        for path in found[::step][:count]:
            number += 1
            shutil.copy2(path, os.path.join(folder, "%04d-%s" % (number, os.path.basename(path))))
    made_files(folder)


main()
