#!/bin/sh
# Runs a command on a pseudo-terminal of 25 rows and 80 columns, so that Wine
# gives the program a console. The terminal's input stays open until the
# command ends: at the end of its input script(1) would type an end-of-file
# key into the terminal.
set -eu
fifo=$(mktemp -u)
mkfifo "$fifo"
script -qec "stty rows 25 cols 80; $*" /dev/null <"$fifo" &
exec 3>"$fifo"
rm "$fifo"
wait $!
