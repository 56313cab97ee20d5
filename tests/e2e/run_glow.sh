#!/bin/sh
# Runs the program headless and checks its exit status and what it wrote to standard error.
# Usage: run_glow.sh <program> <expected status> [pattern]...
# Standard error must hold every pattern; a pattern starting with '!' must not appear.
# With GLOW_E2E_ONLY set to a list of files, the program runs in a fresh folder that holds
# copies of just those files.
program=$1
expected=$2
shift 2
log=$(mktemp)
if [ -n "$GLOW_E2E_ONLY" ]; then
    folder=$(mktemp -d)
    cp $GLOW_E2E_ONLY "$folder"/
    (cd "$folder" && "$program") 2>"$log"
    status=$?
    rm -rf "$folder"
else
    "$program" 2>"$log"
    status=$?
fi
cat "$log" >&2
failed=0
if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    failed=1
fi
for pattern in "$@"; do
    case "$pattern" in
    !*)
        if grep -q -- "${pattern#!}" "$log"; then
            echo "standard error holds: ${pattern#!}" >&2
            failed=1
        fi
        ;;
    *)
        if ! grep -q -- "$pattern" "$log"; then
            echo "standard error lacks: $pattern" >&2
            failed=1
        fi
        ;;
    esac
done
rm -f "$log"
exit $failed
