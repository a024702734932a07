#!/usr/bin/env bash
# Scale benchmark: vxdir against ls on folders of 1,000,000 files and a chain
# of 20,000 nested folders, warm caches; time and peak memory.
# Run by hand: bench/scale.sh [build folder]; prints a Markdown section that
# bench/run.sh adds to bench/RESULTS.md. Needs hyperfine, GNU time, python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
vxdir=$(cd "$build" && pwd)/vxdir
[ -x "$vxdir" ] || { echo "build vxdir first (cmake --build build)" >&2; exit 1; }
for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install hyperfine time python3)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vxdir-scale-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "building scale inputs in $work ..." >&2
python3 "$here/make_scale_inputs.py" "$work"
mkdir "$work/empty"
export TZ=UTC LC_ALL=C

median() {  # median seconds of a hyperfine JSON export
  python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$1" "$2"
}
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
peak() {  # folder, command...: peak resident memory in KiB
  local dir=$1; shift
  (cd "$dir" && VXDIR_DRIVES="T=$dir" /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
}

for input in d e; do
  echo "timing ($input) ..." >&2
  (cd "$work/$input" && VXDIR_DRIVES="T=$work/$input" hyperfine -N --output=null --warmup 1 --min-runs 3 \
    --export-json "$work/$input.json" "$vxdir" "ls -l" >/dev/null)
done
echo "timing (f) ..." >&2
# ls -lR stops with "File name too long" where the path passes the host's limit: it is timed to there.
(cd "$work/f" && VXDIR_DRIVES="T=$work/f" hyperfine -N -i --output=null --warmup 1 --min-runs 3 \
  --export-json "$work/f.json" "$vxdir /S /B" "$vxdir /S" "ls -lR" >/dev/null 2>&1)

d_vx=$(median "$work/d.json" 0); d_ls=$(median "$work/d.json" 1)
e_vx=$(median "$work/e.json" 0); e_ls=$(median "$work/e.json" 1)
f_bare=$(median "$work/f.json" 0); f_vx=$(median "$work/f.json" 1); f_ls=$(median "$work/f.json" 2)
mem_empty=$(peak "$work/empty" "$vxdir")
mem_d=$(peak "$work/d" "$vxdir"); mem_d_ls=$(peak "$work/d" ls -l)
mem_e=$(peak "$work/e" "$vxdir"); mem_e_ls=$(peak "$work/e" ls -l)
mem_f=$(peak "$work/f" "$vxdir" /S); mem_f_ls=$(peak "$work/f" ls -lR 2>/dev/null || true)
per_entry() { python3 -c 'import sys; print("%.0f" % ((float(sys.argv[1]) - float(sys.argv[2])) * 1024 / 1e6))' "$1" "$2"; }

cat <<MD

## Scale

Machine: $(nproc) cores, $(uname -sr); date $(date -u +%Y-%m-%d); inputs from \`bench/make_scale_inputs.py\`, warm
caches, medians from hyperfine, output into /dev/null.

| input | command | median (s) | ratio to ls | peak memory (KiB) | ratio to ls |
|---|---|---|---|---|---|
| (d) 1,000,000 long names sharing their start | vxdir | $d_vx | $(ratio "$d_vx" "$d_ls") | $mem_d | $(ratio "$mem_d" "$mem_d_ls") |
| (d) | ls -l | $d_ls | 1.00 | $mem_d_ls | 1.00 |
| (e) 1,000,000 valid 8.3 names | vxdir | $e_vx | $(ratio "$e_vx" "$e_ls") | $mem_e | $(ratio "$mem_e" "$mem_e_ls") |
| (e) | ls -l | $e_ls | 1.00 | $mem_e_ls | 1.00 |
| (f) chain of 20,000 folders | vxdir /S /B | $f_bare | $(ratio "$f_bare" "$f_ls") | | |
| (f) | vxdir /S | $f_vx | $(ratio "$f_vx" "$f_ls") | $mem_f | $(ratio "$mem_f" "$mem_f_ls") |
| (f) | ls -lR (gives up at the host's path limit) | $f_ls | 1.00 | $mem_f_ls | 1.00 |

Memory per listed entry (peak of a folder of 1,000,000 files less that of an empty folder, $mem_empty KiB):
(d) $(per_entry "$mem_d" "$mem_empty") bytes, (e) $(per_entry "$mem_e" "$mem_empty") bytes.

Targets: (d) and (e) at most 1.5 x ls -l's time and at most ls -l's peak memory; (f) in seconds.
MD
