#!/bin/sh
# Lists the writable data of the product's objects (.data, .bss, .tdata and
# .tbss, tables built at start-up included) and fails when there are more
# symbols than the limit. Guard variables of local statics (counted with
# their static), the compiler's exception-personality references and a
# sanitizer's own marks are no state of the program and are left out.
# Usage: writable_data.sh LIMIT OBJECT_OR_ARCHIVE...
set -eu
limit=$1
shift
list=$(objdump -t "$@" | awk '
    /file format/ { object = $1 }
    $0 ~ / O / && $4 ~ /^\.(data|bss|tdata|tbss)/ && $4 !~ /^\.data\.rel\.ro/ { print object, $4, $NF }' |
    grep -v -E ' (_ZGV|DW\.ref\.|__odr_asan|__asan|__tsan|__sancov)' | c++filt || true)
count=$(printf '%s' "$list" | grep -c . || true)
printf '%s\n' "$list"
echo "writable data symbols: $count (limit $limit)"
[ "$count" -le "$limit" ]
