#!/usr/bin/env bash
# Scale benchmark: vxdir against ls on folders of 1,000,000 files, a file
# named below such a folder, and a chain of 20,000 nested folders, warm
# caches; time and peak memory. With a second vxdir (an older build) its
# figures come alongside as "before".
# Run by hand: bench/scale.sh [build folder] [older vxdir]; prints a Markdown
# section that bench/run.sh adds to bench/RESULTS.md. Needs GNU time, python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
vxdir=$(cd "$build" && pwd)/vxdir
before=${2:-}
[ -x "$vxdir" ] || { echo "build vxdir first (cmake --build build)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no program $before" >&2; exit 1; }
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install time python3)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vxdir-scale-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "building scale inputs in $work ..." >&2
python3 "$here/make_scale_inputs.py" "$work"
mkdir "$work/empty"
export TZ=UTC LC_ALL=C
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
get() { python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
peak() {  # folder, command...: peak resident memory in KiB
  local dir=$1; shift
  (cd "$dir" && VXDIR_DRIVES="T=$dir" /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
}
# Rounds in which the commands alternate (bench/alternate.py), with T: on the folder.
alternate() {  # rounds, folder, json, label command ...
  local rounds=$1 dir=$2 out=$3; shift 3
  python3 "$here/alternate.py" "$rounds" 1 "$dir" "$out" -- "$@"
}
with_before() {  # label, arguments: the older build's command when there is one
  [ -z "$before" ] || printf '%s\n%s\n' "$1" "VXDIR_DRIVES=T=$2 $before ${3:-}"
}

for input in d e; do
  echo "timing ($input) ..." >&2
  mapfile -t old < <(with_before was "$work/$input")
  alternate 5 "$work/$input" "$work/$input.json" vx "VXDIR_DRIVES=T=$work/$input $vxdir" ls "ls -l" "${old[@]}"
done
echo "timing (g) ..." >&2
mapfile -t old < <(with_before was "$work" "'E\\SUB\\ONE.TXT'")
alternate 5 "$work" "$work/g.json" vx "VXDIR_DRIVES=T=$work $vxdir 'E\\SUB\\ONE.TXT'" ls "ls -l e/SUB/ONE.TXT" "${old[@]}"
echo "timing (f) ..." >&2
# ls -lR stops with "File name too long" where the path passes the host's limit: it is timed to there.
mapfile -t old < <(with_before was "$work/f" /S; with_before wasbare "$work/f" '/S /B')
alternate 3 "$work/f" "$work/f.json" bare "VXDIR_DRIVES=T=$work/f $vxdir /S /B" vx "VXDIR_DRIVES=T=$work/f $vxdir /S" \
  ls "ls -lR" "${old[@]}"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

mem_empty=$(peak "$work/empty" "$vxdir")
row() {  # input, label, json, time label, peak command...: a table row, and the older build's after it
  local input=$1 label=$2 json=$3 key=$4 ls_key=$5 ls_mem=$6; shift 6
  local t; t=$(get "$json" "$key")
  local ls_t; ls_t=$(get "$json" "$ls_key")
  local mem; mem=$(peak "$@")
  echo "| $input | $label | $t | $(ratio "$t" "$ls_t") | $mem | $(ratio "$mem" "$ls_mem") |"
}
d_ls_mem=$(peak "$work/d" ls -l); e_ls_mem=$(peak "$work/e" ls -l)
g_ls_mem=$(peak "$work" ls -l e/SUB/ONE.TXT); f_ls_mem=$(peak "$work/f" ls -lR 2>/dev/null || true)
mem_d=$(peak "$work/d" "$vxdir"); mem_e=$(peak "$work/e" "$vxdir")
per_entry() { python3 -c 'import sys; print("%.0f" % ((float(sys.argv[1]) - float(sys.argv[2])) * 1024 / 1e6))' "$1" "$2"; }

rows=$(
  echo "| (d) 1,000,000 long names sharing their start | vxdir | $(get "$work/d.json" vx) | $(ratio "$(get "$work/d.json" vx)" "$(get "$work/d.json" ls)") | $mem_d | $(ratio "$mem_d" "$d_ls_mem") |"
  [ -z "$before" ] || row "(d)" "vxdir before" "$work/d.json" was ls "$d_ls_mem" "$work/d" "$before"
  echo "| (d) | ls -l | $(get "$work/d.json" ls) | 1.00 | $d_ls_mem | 1.00 |"
  echo "| (e) 1,000,000 valid 8.3 names | vxdir | $(get "$work/e.json" vx) | $(ratio "$(get "$work/e.json" vx)" "$(get "$work/e.json" ls)") | $mem_e | $(ratio "$mem_e" "$e_ls_mem") |"
  [ -z "$before" ] || row "(e)" "vxdir before" "$work/e.json" was ls "$e_ls_mem" "$work/e" "$before"
  echo "| (e) | ls -l | $(get "$work/e.json" ls) | 1.00 | $e_ls_mem | 1.00 |"
  row "(g) one file below the folder of (e)" 'vxdir E\SUB\ONE.TXT' "$work/g.json" vx ls "$g_ls_mem" "$work" "$vxdir" 'E\SUB\ONE.TXT'
  [ -z "$before" ] || row "(g)" "vxdir before" "$work/g.json" was ls "$g_ls_mem" "$work" "$before" 'E\SUB\ONE.TXT'
  echo "| (g) | ls -l e/SUB/ONE.TXT | $(get "$work/g.json" ls) | 1.00 | $g_ls_mem | 1.00 |"
  echo "| (f) chain of 20,000 folders | vxdir /S /B | $(get "$work/f.json" bare) | $(ratio "$(get "$work/f.json" bare)" "$(get "$work/f.json" ls)") | | |"
  [ -z "$before" ] || echo "| (f) | vxdir /S /B before | $(get "$work/f.json" wasbare) | $(ratio "$(get "$work/f.json" wasbare)" "$(get "$work/f.json" ls)") | | |"
  row "(f)" "vxdir /S" "$work/f.json" vx ls "$f_ls_mem" "$work/f" "$vxdir" /S
  [ -z "$before" ] || row "(f)" "vxdir /S before" "$work/f.json" was ls "$f_ls_mem" "$work/f" "$before" /S
  echo "| (f) | ls -lR (gives up at the host's path limit) | $(get "$work/f.json" ls) | 1.00 | $f_ls_mem | 1.00 |"
)

cat <<MD

## Scale

Machine: $(nproc) cores, $(uname -sr); date $(date -u +%Y-%m-%d); load average $load_start at the start of the
timing, $load_end at its end; inputs from \`bench/make_scale_inputs.py\`, warm caches, output into /dev/null;
medians of one run of \`bench/alternate.py\` per input, in which the commands alternate round after round (5
rounds, 3 for (f), after one warm-up); peak memory from GNU time.

| input | command | median (s) | ratio to ls | peak memory (KiB) | ratio to ls |
|---|---|---|---|---|---|
$rows

Memory per listed entry (peak of a folder of 1,000,000 files less that of an empty folder, $mem_empty KiB):
(d) $(per_entry "$mem_d" "$mem_empty") bytes, (e) $(per_entry "$mem_e" "$mem_empty") bytes.

Targets: (d) and (e) at most 1.5 x ls -l's time and at most ls -l's peak memory; (f) in seconds; (g) without
reading the listing of the folder of a million entries.
MD
