#!/usr/bin/env python3
"""How often a DOS alias changes when another file of its folder comes or goes.

    alias_stability.py VXDIR [FOLDER] [OLDER_VXDIR]

Mirrors FOLDER (default /usr/lib) as a tree of empty files and folders with
the same names, lists it with /B /S and /B /S /XL (DOS names and host names,
line for line), then in every folder removes one file, or adds one whose name
shares the start and extension of one already there ("<stem>-new<ext>"), and
lists it again. Counts the aliases of the other files that changed. With an
older vxdir the same counts come for it. Prints a Markdown table."""
import os
import random
import shutil
import subprocess
import sys
import tempfile


def mirror(source, target):
    for folder, dirs, files in os.walk(source):
        rel = os.path.relpath(folder, source)
        dest = os.path.join(target, rel)
        os.makedirs(dest, exist_ok=True)
        for name in files:
            try:
                os.close(os.open(os.path.join(dest, name), os.O_WRONLY | os.O_CREAT, 0o644))
            except OSError:
                pass
        # Links to folders are listed, not entered: a file of the same name will do.
        for name in list(dirs):
            if os.path.islink(os.path.join(folder, name)):
                dirs.remove(name)
                os.close(os.open(os.path.join(dest, name), os.O_WRONLY | os.O_CREAT, 0o644))


def names_of(vxdir, root):
    env = dict(os.environ, VXDIR_DRIVES="T=" + root, LC_ALL="C", TZ="UTC")
    run = lambda *args: subprocess.run([vxdir, *args], cwd=root, env=env, capture_output=True).stdout.split(b"\n")
    dos = run("/B", "/S", "/A")
    host = run("/B", "/S", "/A", "/XL")
    out = {}
    for d, h in zip(dos, host):
        if h and not h.endswith(b"/.") and not h.endswith(b"/.."):
            out[h] = d
    return out


def is_alias(dos):
    return b"~" in dos


def changed(before, after, skip):
    keys = [k for k in before if k in after and k not in skip]
    return sum(1 for k in keys if before[k] != after[k]), sum(1 for k in keys if is_alias(before[k]))


def experiment(vxdir, root, seed):
    base = names_of(vxdir, root)
    rng = random.Random(seed)
    removed, added = set(), set()
    undo = []
    for folder, dirs, files in os.walk(root):
        if len(files) >= 2:
            name = rng.choice(sorted(files))
            path = os.path.join(folder, name)
            os.rename(path, path + ".away-from-tree")
            undo.append(path)
            removed.add(os.path.relpath(path, root).encode())
    after_remove = names_of(vxdir, root)
    for path in undo:
        os.rename(path + ".away-from-tree", path)
    for folder, dirs, files in os.walk(root):
        long_names = sorted(f for f in files if "." in f and len(f) > 12)
        if long_names:
            stem, ext = os.path.splitext(rng.choice(long_names))
            path = os.path.join(folder, stem + "-new" + ext)
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT, 0o644))
            added.add(path)
    after_add = names_of(vxdir, root)
    for path in added:
        os.remove(path)
    # Host paths of the bare list are relative to the start folder.
    skip = set(removed) | {os.path.relpath(p, root).encode() for p in added}
    return base, changed(base, after_remove, skip), changed(base, after_add, skip), len(removed), len(added)


def main():
    vxdir = sys.argv[1]
    source = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib"
    older = sys.argv[3] if len(sys.argv) > 3 else ""
    work = tempfile.mkdtemp(prefix="vxdir-aliases-")
    try:
        root = os.path.join(work, "tree")
        mirror(source, root)
        rows = []
        for label, program in [("now", vxdir)] + ([("before", older)] if older else []):
            base, (rem_changed, rem_aliases), (add_changed, add_aliases), n_removed, n_added = experiment(program, root, 1)
            aliases = sum(1 for v in base.values() if is_alias(v))
            rows.append(f"| {label} | {len(base)} | {aliases} | {n_removed} | {rem_changed} of {rem_aliases} aliases "
                        f"({100.0 * rem_changed / max(rem_aliases, 1):.2f} %) | {n_added} | {add_changed} of "
                        f"{add_aliases} aliases ({100.0 * add_changed / max(add_aliases, 1):.2f} %) |")
        print(f"\nAliases over a mirror of {source} (empty files of the same names), one file removed from every "
              f"folder of two files or more, or one added beside a long name of the same start and extension:\n")
        print("| build | entries | aliases | files removed | aliases changed by the removals | files added | "
              "aliases changed by the additions |")
        print("|---|---|---|---|---|---|---|")
        print("\n".join(rows))
    finally:
        shutil.rmtree(work)


main()
