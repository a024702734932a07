#!/usr/bin/env python3
"""Times commands in one run in which they alternate: round after round, each
command once, so that a slow spell of the machine falls on all of them alike.
Each round takes the commands in an order of its own (shuffled from a fixed
seed), so that no command always runs right after the same one: a command
that follows one which fills the caches with other data would otherwise
always start colder than the rest.
(Peak memory is measured apart, with GNU time: a child of this script would
count the script's own memory from before its exec.)

    alternate.py ROUNDS WARMUP FOLDER OUT.json -- LABEL COMMAND [LABEL COMMAND ...]

A COMMAND is split like a shell line; leading NAME=VALUE words set its
environment. Output goes to /dev/null. Writes the median wall time in seconds of each
label."""
import json
import os
import random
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
    child.wait()
    return time.perf_counter() - start


def main():
    rounds, warmup, folder, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rest = sys.argv[sys.argv.index("--") + 1:]
    commands = [(rest[i], *parse(rest[i + 1])) for i in range(0, len(rest), 2)]
    times = {label: [] for label, _, _ in commands}
    order = random.Random(1)
    for round_number in range(warmup + rounds):
        for label, words, env in order.sample(commands, len(commands)):
            seconds = run_once(words, env, folder)
            if round_number >= warmup:
                times[label].append(seconds)
    result = {label: statistics.median(times[label]) for label, _, _ in commands}
    with open(out, "w") as f:
        json.dump(result, f, indent=1)


main()
