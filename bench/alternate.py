#!/usr/bin/env python3
"""Times commands in one run in which they alternate: round after round, each
command once, so that a slow spell of the machine falls on all of them alike.

    alternate.py ROUNDS WARMUP FOLDER OUT.json -- LABEL COMMAND [LABEL COMMAND ...]

A COMMAND is split like a shell line; leading NAME=VALUE words set its
environment. Output goes to /dev/null. Writes, per label, the median wall time
in seconds and the peak resident memory in KiB of the largest run."""
import json
import os
import shlex
import statistics
import subprocess
import sys
import time


def parse(command):
    words = shlex.split(command)
    env = dict(os.environ)
    while words and "=" in words[0] and not words[0].startswith("/"):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return words, env


def run_once(words, env, folder):
    start = time.perf_counter()
    child = subprocess.Popen(words, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss


def main():
    rounds, warmup, folder, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rest = sys.argv[sys.argv.index("--") + 1:]
    commands = [(rest[i], *parse(rest[i + 1])) for i in range(0, len(rest), 2)]
    times = {label: [] for label, _, _ in commands}
    peaks = {label: 0 for label, _, _ in commands}
    for round_number in range(warmup + rounds):
        for label, words, env in commands:
            seconds, peak = run_once(words, env, folder)
            if round_number >= warmup:
                times[label].append(seconds)
                peaks[label] = max(peaks[label], peak)
    result = {label: {"median": statistics.median(times[label]), "peak_kib": peaks[label]}
              for label, _, _ in commands}
    with open(out, "w") as f:
        json.dump(result, f, indent=1)


main()
