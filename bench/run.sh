#!/usr/bin/env bash
# Benchmark: vxdir against ls -l and file(1) on the same inputs, warm caches.
# Run by hand: bench/run.sh [build folder]. Needs hyperfine, strace, file and
# GNU time (Debian packages hyperfine strace file time); writes bench/RESULTS.md,
# with the section of bench/scale.sh (folders of a million files) at its end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
vxdir=$(cd "$build" && pwd)/vxdir
[ -x "$vxdir" ] || { echo "build vxdir first (cmake --build build)"; exit 1; }
for tool in hyperfine strace file /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install hyperfine strace file time)"; exit 1; }
done

work=$(mktemp -d /tmp/vxdir-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "building inputs in $work ..."
python3 "$here/make_inputs.py" "$work"
export TZ=UTC LC_ALL=C VXDIR_DRIVES="T=$work"
count_a=$(find "$work/a" -type f | wc -l)
count_b=$(find "$work/b" -type f | wc -l)
count_c=$(find "$work/c" -type f | wc -l)

median() {  # median seconds of a hyperfine JSON export
  python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$1" "$2"
}

echo "timing (a) ..."
# No shell in between (-N): output goes to /dev/null, the file list is expanded here.
files_a=$(cd "$work/a" && ls | tr '\n' ' ')
files_c=$(cd "$work/c" && ls | tr '\n' ' ')
(cd "$work/a" && hyperfine -N --output=null --warmup 2 --min-runs 10 --export-json "$work/a.json" \
  "$vxdir" "$vxdir /B" "ls -l" "file $files_a" >/dev/null)
echo "timing (b) ..."
(cd "$work/b" && hyperfine -N --output=null --warmup 1 --min-runs 5 --export-json "$work/b.json" \
  "$vxdir /S /B" "$vxdir /S" "ls -lR" >/dev/null)
echo "timing (c) ..."
(cd "$work/c" && hyperfine -N --output=null --warmup 2 --min-runs 10 --export-json "$work/c.json" \
  "$vxdir" "ls -l" "file $files_c" >/dev/null)

a_vx=$(median "$work/a.json" 0); a_bare=$(median "$work/a.json" 1); a_ls=$(median "$work/a.json" 2); a_file=$(median "$work/a.json" 3)
b_bare=$(median "$work/b.json" 0); b_vx=$(median "$work/b.json" 1); b_ls=$(median "$work/b.json" 2)
c_vx=$(median "$work/c.json" 0); c_ls=$(median "$work/c.json" 1); c_file=$(median "$work/c.json" 2)
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

syscalls() {  # folder, files, args...: system calls per listed file
  local dir=$1 files=$2; shift 2
  (cd "$dir" && strace -c -f -o "$work/strace.txt" "$vxdir" "$@" > /dev/null)
  local total; total=$(awk '/^100.00/ {print $4}' "$work/strace.txt")
  # Reads are counted whether plain or positioned (pread64).
  local reads; reads=$(awk '$NF == "read" || $NF == "pread64" {n += $4} END {print n + 0}' "$work/strace.txt")
  python3 -c 'import sys; t,r,f=map(float,sys.argv[1:]); print("%.2f %.2f" % (t/f, (t-r)/f))' "$total" "${reads:-0}" "$files"
}
read -r sc_a sc_a_noread <<<"$(syscalls "$work/a" "$count_a")"
read -r sc_b sc_b_noread <<<"$(syscalls "$work/b" "$count_b" /S)"

peak() {  # folder, args...: peak resident memory in KiB
  local dir=$1; shift
  (cd "$dir" && /usr/bin/time -v "$vxdir" "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
}
mem_a=$(peak "$work/a"); mem_b=$(peak "$work/b" /S)

cat > "$here/RESULTS.md" <<MD
# Benchmark results

Machine: $(nproc) cores, $(uname -sr); date $(date -u +%Y-%m-%d); inputs from \`bench/make_inputs.py\`, warm caches,
medians from hyperfine, output into /dev/null.

| input | command | median (s) | ratio to ls | ratio file / vxdir |
|---|---|---|---|---|
| (a) $count_a files | vxdir | $a_vx | $(ratio "$a_vx" "$a_ls") | $(ratio "$a_file" "$a_vx") |
| (a) | vxdir /B | $a_bare | $(ratio "$a_bare" "$a_ls") | |
| (a) | ls -l | $a_ls | 1.00 | |
| (a) | file * | $a_file | $(ratio "$a_file" "$a_ls") | |
| (b) $count_b files | vxdir /S /B | $b_bare | $(ratio "$b_bare" "$b_ls") | |
| (b) | vxdir /S | $b_vx | $(ratio "$b_vx" "$b_ls") | |
| (b) | ls -lR | $b_ls | 1.00 | |
| (c) $count_c ZIPs of 2,000 members | vxdir | $c_vx | $(ratio "$c_vx" "$c_ls") | $(ratio "$c_file" "$c_vx") |
| (c) | ls -l | $c_ls | 1.00 | |
| (c) | file * | $c_file | $(ratio "$c_file" "$c_ls") | |

| input | system calls per listed file | without read calls | peak resident memory (KiB) |
|---|---|---|---|
| (a) vxdir | $sc_a | $sc_a_noread | $mem_a |
| (b) vxdir /S | $sc_b | $sc_b_noread | $mem_b |

Targets: (a) at most 1.5 x ls -l and at least 50 x faster than file; (b) /S /B at most 1.5 x ls -lR, /S at
most 2.5 x; at most 5 system calls per listed file apart from a format's reads; peak memory below 16 MiB.
MD
"$here/scale.sh" "$build" >> "$here/RESULTS.md"
cat "$here/RESULTS.md"
