#!/usr/bin/env bash
# Benchmark: vxdir against ls -l, ls -lR and file(1) on the same inputs, warm
# caches, the commands of each input alternating round after round in one run.
# Run by hand: bench/run.sh [build folder] [large] [scale]; "large" adds a folder of
# 1,000,000 files, "scale" the section of bench/scale.sh
# (two folders of a million files, a chain of 20,000 folders; needs hyperfine).
# Needs python3, strace, file and GNU time (Debian packages python3 strace file
# time), and for the real-file folder the tools that .ci/run installs; writes bench/RESULTS.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
scale=${2:-}
vxdir=$(cd "$build" && pwd)/vxdir
[ -x "$vxdir" ] || { echo "build vxdir first (cmake --build build)"; exit 1; }
for tool in strace file python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install strace file python3 time)"; exit 1; }
done

work=$(mktemp -d /tmp/vxdir-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "building inputs in $work ..."
python3 "$here/make_inputs.py" "$work" $scale
python3 "$here/make_real_inputs.py" "$work/r"
export TZ=UTC LC_ALL=C VXDIR_DRIVES="T=$work"
count_a=$(find "$work/a" -type f | wc -l)
# On a POSIX host every file is opened: a name that no row takes (.BIN) is
# tried against the strong signatures.
analysed_a=$count_a
count_b=$(find "$work/b" -type f | wc -l)
count_c=$(find "$work/c" -type f | wc -l)
count_r=$(find "$work/r" -type f | wc -l)
# (u): a folder like /usr/bin, copies of this machine's programs and shared
# libraries, whose names carry no extension that a row takes.
mkdir -p "$work/u"
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f \( -path '/usr/bin/*' -o -name 'lib*.so.*' \) \
  -exec cp -n -t "$work/u" {} + 2>/dev/null || true
count_u=$(find "$work/u" -type f | wc -l)
typed_u=0

alternate() {  # rounds, warmup, folder, json, label command ...
  python3 "$here/alternate.py" "$@"
}
get() {  # json, label: the median
  python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"
}
peak() {  # folder, command...: peak resident memory in KiB
  local dir=$1; shift
  (cd "$dir" && /usr/bin/time -f %M -o "$work/peak.txt" "$@" > /dev/null 2>&1) && cat "$work/peak.txt"
}
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

echo "timing (a) ..."
files_a=$(cd "$work/a" && ls | tr '\n' ' ')
alternate 21 3 "$work/a" "$work/a.json" -- \
  vx "$vxdir" one "VXDIR_THREADS=1 $vxdir" bare "$vxdir /B" ls "ls -l" file "file $files_a"
echo "timing (r) ..."
files_r=$(cd "$work/r" && ls | tr '\n' ' ')
alternate 21 3 "$work/r" "$work/r.json" -- \
  vx "$vxdir" one "VXDIR_THREADS=1 $vxdir" ls "ls -l" file "file $files_r"
echo "timing (u) ..."
files_u=$(cd "$work/u" && ls | tr '\n' ' ')
alternate 21 3 "$work/u" "$work/u.json" -- \
  vx "$vxdir" one "VXDIR_THREADS=1 $vxdir" ls "ls -l" file "file -- $files_u"
# A typed line goes on after the time of day.
typed_u=$(cd "$work/u" && "$vxdir" | grep -cE '[0-9][ap] .')
echo "timing /S over /usr/lib and /usr/share ..."
alternate 5 1 /usr/lib "$work/ul.json" -- vx "$vxdir /S" one "VXDIR_THREADS=1 $vxdir /S" ls "ls -lR"
alternate 5 1 /usr/share "$work/us.json" -- vx "$vxdir /S" one "VXDIR_THREADS=1 $vxdir /S" ls "ls -lR"
echo "timing (b) ..."
alternate 7 1 "$work/b" "$work/b.json" -- \
  bare "$vxdir /S /B" vx "$vxdir /S" one "VXDIR_THREADS=1 $vxdir /S" ls "ls -lR"
alternate 7 1 "$work/b" "$work/bj.json" -- vx "$vxdir /S" json "$vxdir /S /XJ"  # the catalog against the listing
echo "timing (c) ..."
files_c=$(cd "$work/c" && ls | tr '\n' ' ')
alternate 21 3 "$work/c" "$work/c.json" -- vx "$vxdir" ls "ls -l" file "file $files_c"
echo "timing (d) ..."
scale_rows=""
mkdir -p "$work/empty"
for dir in $(ls "$work/d" | sort -n); do
  # The listing of an empty folder alongside: its time is the start-up and end that every run pays once.
  alternate 5 1 "$work/d/$dir" "$work/d$dir.json" -- vx "$vxdir" ls "ls -l" start "$vxdir $work/empty"
  vx=$(get "$work/d$dir.json" vx); ls_=$(get "$work/d$dir.json" ls); start=$(get "$work/d$dir.json" start)
  per=$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) * 1e6 / int(sys.argv[2])))' "$vx" "$dir")
  beyond=$(python3 -c 'import sys; print("%.2f" % ((float(sys.argv[1]) - float(sys.argv[2])) * 1e6 / int(sys.argv[3])))' "$vx" "$start" "$dir")
  scale_rows="$scale_rows| (d) $dir files | $vx | $per | $beyond | $(ratio "$vx" "$ls_") | $(peak "$work/d/$dir" "$vxdir") | $(peak "$work/d/$dir" ls -l) |
"
done

strace_count() {  # folder, log, args...: all calls, and all but the reads
  local dir=$1 log=$2; shift 2
  (cd "$dir" && strace -c -f -o "$log" "$vxdir" "$@" > /dev/null)
  awk '/^100.00/ {total = $4} $NF == "read" || $NF == "pread64" {reads += $4} END {print total, total - reads}' "$log"
}
read -r base_all base_noread <<<"$(strace_count "$work/empty" "$work/strace0.txt")"
read -r a_all a_noread <<<"$(strace_count "$work/a" "$work/strace-a.txt")"
read -r _ a1_noread <<<"$(VXDIR_THREADS=1 strace_count "$work/a" "$work/strace-a1.txt")"
read -r b_all b_noread <<<"$(strace_count "$work/b" "$work/strace-b.txt" /S)"
# Per analysed file: the calls beyond those of an empty folder and beyond the
# two (status and attributes) of each file that is listed without analysis.
per() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
sc_a=$(per "$a_all" "$count_a"); sc_a_noread=$(per "$a_noread" "$count_a")
sc_analysed=$(per "$((a_noread - base_noread - 2 * (count_a - analysed_a)))" "$analysed_a")
sc_analysed1=$(per "$((a1_noread - base_noread - 2 * (count_a - analysed_a)))" "$analysed_a")
sc_b=$(per "$b_all" "$count_b"); sc_b_noread=$(per "$b_noread" "$count_b")

m() { get "$work/$1.json" "$2"; }
# The measurements recorded by hand below the marker line are kept; the run's own tables replace the rest.
marker="## Earlier measurements"
history=""
[ -f "$here/RESULTS.md" ] && history=$(sed -n "/^$marker/,\$p" "$here/RESULTS.md")
cat > "$here/RESULTS.md" <<MD
# Benchmark results

Machine: $(nproc) cores, $(uname -sr); date $(date -u +%Y-%m-%d); inputs from \`bench/make_inputs.py\`, warm caches;
medians of one run of \`bench/alternate.py\` per input, in which the commands alternate round after round;
output into /dev/null. "vxdir" runs with the default threads ($(nproc) cores here, at most 16), "one thread"
with VXDIR_THREADS=1.

| input | command | median (s) | ratio to ls | ratio file / vxdir | peak memory (KiB) |
|---|---|---|---|---|---|
| (a) $count_a files | vxdir | $(m a vx) | $(ratio "$(m a vx)" "$(m a ls)") | $(ratio "$(m a file)" "$(m a vx)") | $(peak "$work/a" "$vxdir") |
| (a) | vxdir, one thread | $(m a one) | $(ratio "$(m a one)" "$(m a ls)") | $(ratio "$(m a file)" "$(m a one)") | $(VXDIR_THREADS=1 peak "$work/a" "$vxdir") |
| (a) | vxdir /B | $(m a bare) | $(ratio "$(m a bare)" "$(m a ls)") | | $(peak "$work/a" "$vxdir" /B) |
| (a) | ls -l | $(m a ls) | 1.00 | | $(peak "$work/a" ls -l) |
| (a) | file * | $(m a file) | $(ratio "$(m a file)" "$(m a ls)") | | |
| (b) $count_b files | vxdir /S /B | $(m b bare) | $(ratio "$(m b bare)" "$(m b ls)") | | $(peak "$work/b" "$vxdir" /S /B) |
| (b) | vxdir /S | $(m b vx) | $(ratio "$(m b vx)" "$(m b ls)") | | $(peak "$work/b" "$vxdir" /S) |
| (b) | vxdir /S, one thread | $(m b one) | $(ratio "$(m b one)" "$(m b ls)") | | $(VXDIR_THREADS=1 peak "$work/b" "$vxdir" /S) |
| (b) | ls -lR | $(m b ls) | 1.00 | | $(peak "$work/b" ls -lR) |
| (b) | vxdir /S /XJ, a run against vxdir /S | $(m bj json) | $(ratio "$(m bj json)" "$(m bj vx)") x /S | | $(peak "$work/b" "$vxdir" /S /XJ) |
| (r) $count_r real files | vxdir | $(m r vx) | $(ratio "$(m r vx)" "$(m r ls)") | $(ratio "$(m r file)" "$(m r vx)") | $(peak "$work/r" "$vxdir") |
| (r) | vxdir, one thread | $(m r one) | $(ratio "$(m r one)" "$(m r ls)") | $(ratio "$(m r file)" "$(m r one)") | $(VXDIR_THREADS=1 peak "$work/r" "$vxdir") |
| (r) | ls -l | $(m r ls) | 1.00 | | $(peak "$work/r" ls -l) |
| (r) | file * | $(m r file) | $(ratio "$(m r file)" "$(m r ls)") | | |
| (u) $count_u programs and libraries | vxdir | $(m u vx) | $(ratio "$(m u vx)" "$(m u ls)") | $(ratio "$(m u file)" "$(m u vx)") | $(peak "$work/u" "$vxdir") |
| (u) | vxdir, one thread | $(m u one) | $(ratio "$(m u one)" "$(m u ls)") | $(ratio "$(m u file)" "$(m u one)") | $(VXDIR_THREADS=1 peak "$work/u" "$vxdir") |
| (u) | ls -l | $(m u ls) | 1.00 | | $(peak "$work/u" ls -l) |
| (u) | file * | $(m u file) | $(ratio "$(m u file)" "$(m u ls)") | | |
| /usr/lib | vxdir /S | $(m ul vx) | $(ratio "$(m ul vx)" "$(m ul ls)") | | |
| /usr/lib | vxdir /S, one thread | $(m ul one) | $(ratio "$(m ul one)" "$(m ul ls)") | | |
| /usr/lib | ls -lR | $(m ul ls) | 1.00 | | |
| /usr/share | vxdir /S | $(m us vx) | $(ratio "$(m us vx)" "$(m us ls)") | | |
| /usr/share | vxdir /S, one thread | $(m us one) | $(ratio "$(m us one)" "$(m us ls)") | | |
| /usr/share | ls -lR | $(m us ls) | 1.00 | | |
| (c) $count_c ZIPs of 2,000 members | vxdir | $(m c vx) | $(ratio "$(m c vx)" "$(m c ls)") | $(ratio "$(m c file)" "$(m c vx)") | $(peak "$work/c" "$vxdir") |
| (c) | ls -l | $(m c ls) | 1.00 | | |
| (c) | file * | $(m c file) | $(ratio "$(m c file)" "$(m c ls)") | | |

Time per file as the folder grows (vxdir with analysis, default threads):

| input | median (s) | per file (µs) | per file beyond an empty folder's run (µs) | ratio to ls -l | peak memory (KiB) | ls -l peak memory (KiB) |
|---|---|---|---|---|---|---|
$scale_rows
System calls (\`strace -c -f\`, threads included):

| input | per listed file | without read calls | per analysed file, without reads | the same on one thread |
|---|---|---|---|---|
| (a) vxdir | $sc_a | $sc_a_noread | $sc_analysed | $sc_analysed1 |
| (b) vxdir /S | $sc_b | $sc_b_noread | | |

"Per analysed file" is the count without reads, less that of a run in an empty folder ($base_noread calls) and
less two calls for each of the $((count_a - analysed_a)) files that no analyser reads, over the $analysed_a
analysed files.

(u) is a folder like /usr/bin: copies of this machine's /usr/bin and /usr/lib/x86_64-linux-gnu/lib*.so.*, of
which vxdir gives $typed_u of $count_u files a type by signature alone (their names carry no extension that a
row takes).

(r) is copied from this machine's /usr/share, /usr/lib and /usr/bin and made by the tools the CI installs
(\`bench/make_real_inputs.py\`): it differs from machine to machine, so compare its ratios, not its times.

Targets: (a) at most 0.8 x ls -l with the default threads and 1.3 x on one thread, at least 30 x faster than
file; (u) at most 0.8 x ls -l with the default threads; (b) /S at most 1.0 x ls -lR; at most 4 system calls per analysed file apart from a format's reads; peak
memory below 16 MiB on (a) and (b); time per file flat from 1,000 files on.
MD
for arg in "${@:2}"; do
  [ "$arg" = scale ] && "$here/scale.sh" "$build" >> "$here/RESULTS.md"
done
[ -n "$history" ] && printf '\n%s\n' "$history" >> "$here/RESULTS.md"
cat "$here/RESULTS.md"
