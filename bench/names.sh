#!/usr/bin/env bash
# Names from the shell: "vxdir NAMES..." against "ls -l NAMES..." with the
# same names, as "vxdir *.gif" gets them, in folders of 1,000 and of
# 1,000,000 entries, and against "vxdir" of the whole folder (the cost per
# name). Warm caches; the commands of each case alternate round after round
# in one run (bench/alternate.py). With a second vxdir (an older build) its
# figures come alongside as "before"; a case in which it would take more than
# a minute a run is left out for it (builds from before names were looked up
# alone, which read the whole folder of a million for each run; BEFORE_ON_HUGE=yes
# times a newer one there too). With valgrind,
# the instructions of 10,000 names of a folder of 100,000 and of that folder's
# listing, on one thread, which a busy machine does not change.
# Run by hand: bench/names.sh [build folder] [older vxdir]; prints a Markdown
# section for bench/RESULTS.md. Needs python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
vxdir=$(cd "$build" && pwd)/vxdir
before=${2:-}
[ -x "$vxdir" ] || { echo "build vxdir first (cmake --build build)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no program $before" >&2; exit 1; }

work=$(mktemp -d /tmp/vxdir-names-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "building the folders in $work ..." >&2
python3 - "$work" <<'PY'
import os, sys
root = sys.argv[1]

def empty_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    fd = os.open(folder, os.O_RDONLY)
    for name in names:
        os.close(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
    os.close(fd)

# Lower-case 8.3 names, as cameras and scripts make them; long names, which need aliases.
empty_files(os.path.join(root, "small"), ("img%04d.gif" % i for i in range(1000)))
empty_files(os.path.join(root, "long"), ("Holiday photo %04d.jpeg" % i for i in range(1000)))
empty_files(os.path.join(root, "huge"), ("f%07d.gif" % i for i in range(1000000)))
empty_files(os.path.join(root, "mid"), ("f%06d.gif" % i for i in range(100000)))
os.makedirs(os.path.join(root, "empty"))
PY
export TZ=UTC LC_ALL=C
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

names_small=$(cd "$work/small" && echo *.gif)
names_long=$(cd "$work/long" && printf "'%s' " *.jpeg)
names_abs=$(cd "$work/small" && printf "$work/small/%s " *.gif)
names_1k=$(python3 -c 'print(" ".join("f%07d.gif" % i for i in range(0, 1000000, 1000)))')
names_10k=$(python3 -c 'print(" ".join("f%07d.gif" % i for i in range(0, 1000000, 100)))')
names_mid=$(python3 -c 'print(" ".join("f%06d.gif" % i for i in range(0, 100000, 10)))')

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
get() { python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
# case label, folder, rounds, names, with the older build (yes/no)
run_case() {
  local label=$1 dir=$2 rounds=$3 names=$4 old=$5
  local cmds=(vx "VXDIR_DRIVES=T=$dir $vxdir $names" ls "ls -l $names")
  [ "$dir" = "$work/huge" ] || cmds+=(folder "VXDIR_DRIVES=T=$dir $vxdir" empty "VXDIR_DRIVES=T=$dir $vxdir $work/empty")
  [ -z "$before" ] || [ "$old" != yes ] || cmds+=(was "VXDIR_DRIVES=T=$dir $before $names")
  echo "timing $label ..." >&2
  python3 "$here/alternate.py" "$rounds" 1 "$dir" "$work/$label.json" -- "${cmds[@]}"
  local j=$work/$label.json vx ls
  vx=$(get "$j" vx); ls=$(get "$j" ls)
  local per=""
  if [ "$dir" != "$work/huge" ]; then
    # The cost per name against the cost per entry of the folder's listing, less a run's start.
    local folder empty
    folder=$(get "$j" folder); empty=$(get "$j" empty)
    per=$(python3 -c 'import sys; v,f,e=map(float,sys.argv[1:]); print("%.2f" % ((v-e)/(f-e)))' "$vx" "$folder" "$empty")
  fi
  echo "| $label | vxdir NAMES | $vx | $(ratio "$vx" "$ls") | $per |"
  if [ -n "$before" ] && [ "$old" = yes ]; then
    local was; was=$(get "$j" was)
    echo "| | before | $was | $(ratio "$was" "$ls") | |"
  fi
  echo "| | ls -l NAMES | $ls | 1.00 | |"
}

rows=$(
  run_case "1,000 lower-case names, all of a folder of 1,000" "$work/small" 15 "$names_small" yes
  run_case "1,000 long names, all of a folder of 1,000" "$work/long" 15 "$names_long" yes
  run_case "1,000 names with their folder's host path, all of a folder of 1,000" "$work/small" 15 "$names_abs" yes
  run_case "1 name in a folder of 1,000,000" "$work/huge" 9 f0500000.gif yes
  run_case "1,000 names in a folder of 1,000,000" "$work/huge" 5 "$names_1k" "${BEFORE_ON_HUGE:-no}"
  run_case "10,000 names in a folder of 1,000,000" "$work/huge" 5 "$names_10k" "${BEFORE_ON_HUGE:-no}"
)

# Instructions on one thread (callgrind), less those of listing an empty folder.
instructions() {
  local dir=$1; shift
  (cd "$dir" && VXDIR_THREADS=1 VXDIR_DRIVES=T=$dir valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}
count_row() {
  local label=$1 program=$2 start listing named
  start=$(instructions "$work/empty" "$program")
  listing=$(instructions "$work/mid" "$program")
  # shellcheck disable=SC2086
  named=$(instructions "$work/mid" "$program" $names_mid)
  python3 -c 'import sys
s, l, n = map(int, sys.argv[2:])
name, entry = (n - s) / 10000, (l - s) / 100000
print("| %s | %s | %s | %.0f | %.0f | %.2f |" % (sys.argv[1], format(n, ","), format(l, ","), name, entry, name / entry))' \
    "$label" "$start" "$listing" "$named"
}
counts=""
if command -v valgrind >/dev/null; then
  echo "counting instructions ..." >&2
  counts=$(
    count_row "vxdir" "$vxdir"
    [ -z "$before" ] || count_row "before" "$before"
  )
fi
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cat <<MD

## Names from the shell

Machine: $(nproc) cores, $(uname -sr); date $(date -u +%Y-%m-%d); load average $load_start at the start,
$load_end at the end; folders from \`bench/names.sh\`, empty files, warm caches, output into /dev/null; medians
of one run of \`bench/alternate.py\` per case, in which the commands alternate round after round. "Per name
against the listing" is (vxdir NAMES − vxdir of an empty folder) / (vxdir of the whole folder − the same).

| case | command | median (s) | ratio to ls -l NAMES | per name against the listing |
|---|---|---|---|---|
$rows

Targets: vxdir NAMES at most 1.5 × ls -l NAMES, and per name at most 2 × the folder's listing.
MD
[ -z "$counts" ] || cat <<MD

Instructions on one thread (callgrind), 10,000 names of a folder of 100,000 against that folder's
listing; per name and per entry less the instructions of listing an empty folder:

| build | 10,000 names, in all | the folder's listing, in all | per name | per entry | per name against per entry |
|---|---|---|---|---|---|
$counts
MD
