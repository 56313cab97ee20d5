#!/bin/bash
# Input storm: thousands of random key, frame drag, minimize/restore/maximize, focus and menu
# events against the headless window, then a check that the program is still in a sound
# state: after a final restore it presents a frame again (it is not left paused and renders),
# it leaves with Esc with status 0, and it showed no message box.
#   storm.sh <glow> [events] [seed]
set -uo pipefail
glow=$1
events=${2:-3000}
RANDOM=${3:-1}
media="$(cd "$(dirname "$0")/../../media" && pwd)"
work=$(mktemp -d)
trap '[ -n "${STORM_KEEP:-}" ] && cp "$work"/storm.script "$work"/stderr.log "$STORM_KEEP"/; rm -rf "$work"' EXIT

keys=(LEFT RIGHT UP DOWN Z X A SPACE F1 TAB)
# Window-size events come in full screen too (a full-screen window restored from the taskbar
# must cover its display again), and a minimize need not be followed by its restore.
fullscreen=0
{
  for ((n = 0; n < events; n++)); do
    kind=$((RANDOM % 12))
    case $kind in
      0|1|2) echo "key press ${keys[$((RANDOM % ${#keys[@]}))]}" ;;
      3) k=${keys[$((RANDOM % 6))]}; echo "key down $k"; echo "wait 1f"; echo "key up $k" ;;
      4) echo "resize $((64 + RANDOM % 900)) $((48 + RANDOM % 700))" ;;
      5) echo "minimize"; ((RANDOM % 2)) && echo "wait 1f"; ((RANDOM % 2)) && echo "restore" ;;
      6) echo "restore" ;;
      7) echo "maximize"; ((RANDOM % 2)) && echo "wait 1f"; echo "restore" ;;
      8) if ((RANDOM % 2)); then echo "focus lost"; else echo "focus gained"; fi ;;
      9) echo "key press alt+RETURN"; fullscreen=$((1 - fullscreen)) ;;
      # The settings dialog, cancelled: F2 leaves full screen first, so the menu bar is
      # there for the second way in.
      10) echo "key press F2"; echo "key press ESCAPE"; fullscreen=0
          if ((RANDOM % 2)); then echo "menu 40002"; echo "key press ESCAPE"; fi ;;
      11) echo "wait $((1 + RANDOM % 3))f" ;;
    esac
  done
  [ $fullscreen -eq 1 ] && echo "key press alt+RETURN"
  echo "restore"
  echo "focus gained"
  echo "wait 3f"
  echo "capture $work/after-storm.png"
  echo "wait 3f"
  echo "key press ESCAPE"
} >"$work/storm.script"

cp "$media"/ufo.x "$media"/ufo_hull.png "$media"/hlsl.fx "$work"/
start=$(date +%s)
(cd "$work" && GLOW_BACKEND=headless GLOW_CLOCK=virtual:0.0166667 GLOW_SCRIPT="$work/storm.script" exec "$glow") \
  2>"$work/stderr.log"
status=$?
failed=0
boxes=$(grep -c '^glow: message box' "$work/stderr.log")
echo "storm: $events events (seed ${3:-1}) in $(( $(date +%s) - start ))s, exit $status, $boxes message boxes"
[ "$status" -eq 0 ] || { echo "storm: exit status $status" >&2; failed=1; }
[ "$boxes" -eq 0 ] || { grep '^glow: message box' "$work/stderr.log" >&2; failed=1; }
[ -s "$work/after-storm.png" ] || { echo "storm: no frame was presented after the storm" >&2; failed=1; }
if grep -q 'AddressSanitizer\|LeakSanitizer\|runtime error:\|script line .*: unknown' "$work/stderr.log"; then
  echo "storm: fault reported" >&2; failed=1
fi
[ "$failed" -eq 0 ] || grep -v 'ends early' "$work/stderr.log" | tail -20 >&2
exit $failed
