#!/bin/sh
# perf's counts for the benchmarks' measured parts only (the setup around them is not
# counted), totals over all measured iterations, one perf run per benchmark the regex matches.
# User-mode cycles leave out the kernel's page-fault work, so they show how a machine with
# cheap page faults would see the program; a virtual machine without a PMU has only software
# events (e.g. task-clock,page-faults).
# Usage: bench/perf_stat.sh BENCH_BINARY REGEX [EVENTS, default cycles:u,instructions:u]
set -eu
bench=$1 filter=$2 events=${3:-cycles:u,instructions:u}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/ctl" "$dir/ack"
exec 8<>"$dir/ctl" 9<>"$dir/ack"
names=$(QT_QPA_PLATFORM=offscreen "$bench" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | grep /)
for name in $names; do
    echo "== $name"
    LISTTREE_PERF_CTL=8,9 QT_QPA_PLATFORM=offscreen perf stat -x, -D -1 --control fd:8,9 -e "$events" \
        "$bench" --benchmark_filter="^$name\$" 2>&1 >"$dir/out" | grep -v '^Events\|XDG_RUNTIME'
    grep -o "^$name *[0-9.]* ms *[0-9.]* ms *[0-9]*" "$dir/out" || true
done
