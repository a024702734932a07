#!/usr/bin/env python3
"""Checks a catalog that vxdir /S /XJ /A wrote for a folder against the folder
itself and against independent readers; prints one line per fault and ends
with status 1 when there is any.

    check_catalog.py SCHEMA FOLDER CATALOG [--oracles]

Every line must be a JSON object that the schema admits; every entry below
the folder must have exactly one line, found by its path (or its path_bytes
where the name is not UTF-8); a file's size must be its size on disk. With
--oracles, a picture's width and height must be those identify reports, a
sound's seconds within 0.05 of what ffprobe reports, its sample rate and
title the ones ffprobe reports, a PDF's version, pages, encryption and title
those pdfinfo reports, the title of an office document, an HTML page and a
PostScript file the one exiftool reports, and an archive's encryption what
7z reports of its members. A title is the reader's whole title, or the start
of a longer one cut within the last character before 1 KiB."""
import base64
import json
import os
import subprocess
import sys

import jsonschema

schema_path, folder, catalog_path = sys.argv[1:4]
oracles = "--oracles" in sys.argv[4:]
faults = []
validator = jsonschema.Draft202012Validator(json.load(open(schema_path)))

entries = {}
with open(catalog_path, "rb") as catalog:
    for number, raw in enumerate(catalog, 1):
        try:
            entry = json.loads(raw.decode("utf-8"))
        except ValueError as error:
            faults.append("line %d is not JSON in UTF-8: %s" % (number, error))
            continue
        for error in validator.iter_errors(entry):
            faults.append("line %d (%s): %s" % (number, entry.get("path"), error.message))
        path = base64.b64decode(entry["path_bytes"]) if "path_bytes" in entry else entry["path"].encode()
        if path in entries:
            faults.append("line %d: %r listed twice" % (number, path))
        entries[path] = entry

on_disk = set()
for top, folders, files in os.walk(folder.encode()):
    for name in folders + files:
        on_disk.add(os.path.relpath(os.path.join(top, name), folder.encode()))
for missing in sorted(on_disk - entries.keys()):
    faults.append("%r has no line" % missing)
for extra in sorted(entries.keys() - on_disk):
    faults.append("%r is no entry of the folder" % extra)


def tool(*words):
    return subprocess.run(words, capture_output=True, check=False).stdout.decode(errors="replace").strip()


TITLE_MAX = 1024  # bytes of UTF-8


def title_fault(path, title, truth, reader):
    """A fault unless the catalog's title is the reader's, whole or cut at the bound."""
    if truth is None and title is None:
        return None
    whole = truth is not None and title == truth
    cut = (truth is not None and title is not None and len(truth.encode()) > TITLE_MAX and truth.startswith(title)
           and TITLE_MAX - 4 < len(title.encode()) <= TITLE_MAX)
    return None if whole or cut else "%r: title %r, %s says %r" % (path, title, reader, truth)


def probed_title(full):
    """The title tag that ffprobe reads from the container or the first sound stream."""
    report = json.loads(tool("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                             "format_tags=title:stream_tags=title", "-of", "json", full) or "{}")
    for place in [report.get("format", {})] + report.get("streams", []):
        for key, value in place.get("tags", {}).items():
            if key.lower() == "title":
                return value.strip() or None
    return None


for path, entry in sorted(entries.items()):
    full = os.path.join(folder.encode(), path)
    if entry["type"] == "file" and entry["size"] != os.stat(full).st_size:
        faults.append("%r: size %s, on disk %d" % (path, entry["size"], os.stat(full).st_size))
    facts = entry["facts"]
    if not oracles:
        continue
    if entry["kind"] == "picture" and "width" in facts:
        shown = tool("identify", "-format", "%w %h\n", full).splitlines()
        if not shown or shown[0] != "%s %s" % (facts["width"], facts["height"]):
            faults.append("%r: %sx%s, identify says %s" % (path, facts["width"], facts["height"], shown[:1]))
    if entry["kind"] == "sound" and facts.get("seconds") is not None:
        probed = tool("ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", full)
        if abs(float(probed) - facts["seconds"]) > 0.05:
            faults.append("%r: %s seconds, ffprobe says %s" % (path, facts["seconds"], probed))
    if entry["kind"] == "sound":
        rate = tool("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate",
                    "-of", "csv=p=0", full)
        if rate and facts.get("sample_rate") != int(rate):
            faults.append("%r: sample rate %s, ffprobe says %s" % (path, facts.get("sample_rate"), rate))
        fault = title_fault(path, facts.get("title"), probed_title(full), "ffprobe")
        if fault:
            faults.append(fault)
    if entry["tag"] == "PDF":
        info = dict(line.split(":", 1) for line in tool("pdfinfo", full).splitlines() if ":" in line)
        stated = {key: value.strip() for key, value in info.items()}
        shown = (facts.get("version"), facts.get("pages"), facts.get("encrypted"))
        read = (stated.get("PDF version"), int(stated.get("Pages", "0")), stated.get("Encrypted", "").startswith("yes"))
        if shown != read:
            faults.append("%r: version, pages, encrypted %s, pdfinfo says %s" % (path, shown, read))
        # The title of an encrypted document is not read (pdfinfo decrypts
        # it); another is pdfinfo's with its runs of blanks made one.
        truth = " ".join(stated.get("Title", "").split()) or None
        fault = title_fault(path, facts.get("title"), None if read[2] else truth, "pdfinfo")
        if fault:
            faults.append(fault)
    if entry["tag"] in ("DOCX", "XLSX", "PPTX", "ODT", "ODS", "ODP", "ODG", "EPUB", "HTML") or \
            (entry["tag"] or "").startswith("PS-"):
        fault = title_fault(path, facts.get("title"), tool("exiftool", "-s3", "-Title", full) or None, "exiftool")
        if fault:
            faults.append(fault)
    if entry["kind"] == "archive" and path.endswith((b".zip", b".7z")):
        # An encrypted header makes 7z give up on the listing, on standard error.
        run = subprocess.run(["7z", "l", "-slt", "-p", full], capture_output=True, check=False)
        listed = (run.stdout + run.stderr).decode(errors="replace")
        locked = "Encrypted = +" in listed or "Wrong password" in listed or "Can not open encrypted" in listed
        if facts.get("encrypted") != locked:
            faults.append("%r: encrypted %s, 7z says %s" % (path, facts.get("encrypted"), locked))

for fault in faults:
    print(fault)
print("%d lines, %d entries on disk, %d faults" % (len(entries), len(on_disk), len(faults)))
sys.exit(1 if faults else 0)
