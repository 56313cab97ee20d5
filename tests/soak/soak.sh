#!/bin/bash
# Soak: a long headless run with the virtual clock, a frame drag to a new size every
# RESIZE_EVERY frames and a lost device every LOSS_EVERY presents. Samples the resident memory
# while it runs and fails when memory after warm-up grows by more than TOLERANCE percent, when
# the live GDI or COM object count logged every RESIZE_EVERY presents moves away from its value
# after start-up or is not 0 at exit, when a message box appears, or when the exit status is
# not 0.
#   soak.sh <glow> [frames]        environment: RESIZE_EVERY LOSS_EVERY TOLERANCE SAMPLE_SECONDS
#                                  SOAK_KEEP (a folder that receives the logs and the script)
set -uo pipefail
glow=$1
frames=${2:-100000}
resize_every=${RESIZE_EVERY:-1000}
loss_every=${LOSS_EVERY:-5000}
tolerance=${TOLERANCE:-5}
interval=${SAMPLE_SECONDS:-2}
media="$(cd "$(dirname "$0")/../../media" && pwd)"
work=$(mktemp -d)
trap '[ -n "${SOAK_KEEP:-}" ] && cp "$work"/rss.txt "$work"/stderr.log "$work"/soak.script "$SOAK_KEEP"/; rm -rf "$work"' EXIT

# The script: a frame drag to the next of four client sizes every RESIZE_EVERY frames and,
# every LOSS_EVERY frames, a lost device: full screen, the focus lost (which loses the
# device), the focus back, the wait for the reset, and back to the window. Then Esc.
sizes=("640 480" "400 300" "800 600" "320 240")
{
  done_frames=0 turn=0 next_loss=$loss_every
  while [ $done_frames -lt "$frames" ]; do
    step=$(( frames - done_frames < resize_every ? frames - done_frames : resize_every ))
    echo "wait ${step}f"
    done_frames=$((done_frames + step))
    [ $done_frames -lt "$frames" ] || break
    if [ $done_frames -ge $next_loss ]; then
      printf 'key press alt+RETURN\nwait 5f\nfocus lost\nwait 5f\nfocus gained\nwait 10f\nkey press alt+RETURN\n'
      next_loss=$((next_loss + loss_every))
    fi
    echo "resize ${sizes[$((turn % 4))]}"; turn=$((turn + 1))
  done
  echo "key press ESCAPE"
} >"$work/soak.script"

cp "$media"/ufo.x "$media"/ufo_hull.png "$media"/hlsl.fx "$work"/
start=$(date +%s)
(cd "$work" && GLOW_BACKEND=headless GLOW_CLOCK=virtual:0.0166667 GLOW_SCRIPT="$work/soak.script" \
   GLOW_OBJECT_COUNTS=$resize_every exec "$glow") 2>"$work/stderr.log" &
pid=$!
: >"$work/rss.txt"
while kill -0 $pid 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null)
  [ -n "$rss" ] && echo "$(( $(date +%s) - start )) $rss" >>"$work/rss.txt"
  sleep "$interval"
done
wait $pid
status=$?
elapsed=$(( $(date +%s) - start ))

samples=$(wc -l <"$work/rss.txt")
failed=0
losses=$(grep -c 'device lost: the window lost the focus' "$work/stderr.log")
boxes=$(grep -c '^glow: message box' "$work/stderr.log")
if [ "$samples" -ge 4 ]; then
  # Warm-up is the first tenth of the run (first frames, every client size once, allocator
  # growth). Memory swings with the client size and full screen, so a tenth is summed up by
  # its median: "start" is that of the second tenth, "end" that of the last one. A leak
  # raises the median; a large full-screen back buffer for a moment does not.
  tenth=$(( samples / 10 ))
  median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  rss_start=$(sed -n "$((tenth + 1)),$((2 * tenth + 1))p" "$work/rss.txt" | cut -d' ' -f2 | median)
  rss_end=$(tail -n $((tenth + 1)) "$work/rss.txt" | cut -d' ' -f2 | median)
  rss_peak=$(cut -d' ' -f2 "$work/rss.txt" | sort -n | tail -1)
  growth=$(awk -v a="$rss_start" -v b="$rss_end" 'BEGIN { printf "%.1f", (b - a) * 100.0 / a }')
  echo "soak: $frames frames in ${elapsed}s, $losses device losses, $boxes message boxes, exit $status"
  echo "soak: resident memory after warm-up ${rss_start} kB, at end ${rss_end} kB (${growth}%), peak ${rss_peak} kB"
  if awk -v g="$growth" -v t="$tolerance" 'BEGIN { exit !(g > t) }'; then
    echo "soak: memory grew by more than ${tolerance}%" >&2; failed=1
  fi
else
  echo "soak: too short to sample memory ($samples samples)" >&2; failed=1
fi
# Object counts: the value at the first present (everything created) must hold at every later
# report, and nothing may be left at exit.
for kind in GDI COM; do
  counts=$(sed -n "s/^glow: live $kind objects at present [0-9]*: //p" "$work/stderr.log")
  first=$(echo "$counts" | head -1) last=$(echo "$counts" | tail -1)
  lowest=$(echo "$counts" | sort -n | head -1) highest=$(echo "$counts" | sort -n | tail -1)
  at_exit=$(sed -n "s/^glow: live $kind objects at exit: //p" "$work/stderr.log")
  reports=$(echo "$counts" | grep -c .)
  echo "soak: live $kind objects after start-up ${first:-?}, at the last of $reports reports ${last:-?}" \
       "(range ${lowest:-?}-${highest:-?}), at exit ${at_exit:-?}"
  if [ -z "$first" ] || [ "$lowest" != "$first" ] || [ "$highest" != "$first" ]; then
    echo "soak: the live $kind object count changed during the run" >&2; failed=1
  fi
  [ "$at_exit" = 0 ] || { echo "soak: live $kind objects left at exit" >&2; failed=1; }
done
[ "$status" -eq 0 ] || { echo "soak: exit status $status" >&2; tail -20 "$work/stderr.log" >&2; failed=1; }
[ "$boxes" -eq 0 ] || { echo "soak: message boxes shown" >&2; grep '^glow: message box' "$work/stderr.log" >&2; failed=1; }
if grep -q 'AddressSanitizer\|LeakSanitizer\|runtime error:' "$work/stderr.log"; then
  echo "soak: the sanitizer reported a fault" >&2; failed=1
fi
exit $failed
