#!/bin/sh
# Runs the program headless and checks its exit status and what it wrote to standard error.
# Usage: run_glow.sh <program> <expected status> [pattern that standard error must hold]...
program=$1
expected=$2
shift 2
log=$(mktemp)
"$program" 2>"$log"
status=$?
cat "$log" >&2
failed=0
if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    failed=1
fi
for pattern in "$@"; do
    if ! grep -q -- "$pattern" "$log"; then
        echo "standard error lacks: $pattern" >&2
        failed=1
    fi
done
rm -f "$log"
exit $failed
