#!/bin/sh
# One row of the fault matrix: runs the program headless and checks its exit status, the
# message boxes it showed (the platform's record on standard error) and what else it logged.
# Usage: run_row.sh <program> <expected status> <expected box count> [pattern]...
# A pattern must appear in standard error; one starting with '!' must not. With FAULT_FILES
# set, the program runs in a fresh folder holding copies of just those files; FAULT_LINKS
# ("name=target ...") adds symbolic links there, for inputs that cannot be copied (devices,
# directories).
program=$1 expected=$2 boxes=$3
# Under the sanitizers: leaks inside system libraries are not ours.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../../scripts/lsan.supp}"
shift 3
log=$(mktemp)
folder=$(mktemp -d)
if [ -n "$FAULT_FILES" ]; then cp $FAULT_FILES "$folder"/; else cp ./* "$folder"/; fi
for link in $FAULT_LINKS; do ln -s "${link#*=}" "$folder/${link%%=*}"; done
(cd "$folder" && "$program") 2>"$log"
status=$?
rm -rf "$folder"
cat "$log" >&2
failed=0
if [ "$status" -ne "$expected" ]; then
    echo "fault row: exit status $status, expected $expected" >&2
    failed=1
fi
shown=$(grep -c '^glow: message box ' "$log")
if [ "$shown" -ne "$boxes" ]; then
    echo "fault row: $shown message boxes, expected $boxes" >&2
    failed=1
fi
if grep -q 'AddressSanitizer\|LeakSanitizer\|runtime error:' "$log"; then
    echo "fault row: the sanitizer reported a fault" >&2
    failed=1
fi
for pattern in "$@"; do
    case "$pattern" in
    !*) if grep -q -- "${pattern#!}" "$log"; then echo "fault row: standard error holds: ${pattern#!}" >&2; failed=1; fi ;;
    *) if ! grep -q -- "$pattern" "$log"; then echo "fault row: standard error lacks: $pattern" >&2; failed=1; fi ;;
    esac
done
rm -f "$log"
exit $failed
