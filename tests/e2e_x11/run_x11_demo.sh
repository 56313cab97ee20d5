#!/bin/bash
# The demo in a real window on a virtual X server: the model and its glow are drawn, holding
# Left turns the model, holding Right stops its own spin (also with the focus elsewhere),
# Alt+Enter goes full screen and back with the window and device alive, F2 runs the settings
# dialog (Fullscreen + OK, then Esc), and Esc ends the program with status 0. A second run
# drags the window's frame (a quick burst of resizes) and must reset the device once, at the
# end of the drag. Each step that fails names itself and leaves a screenshot in the output
# folder.
#   run_x11_demo.sh <glow executable> <media folder> <output folder> <profile: resets after the first fail>
# Exit status 77 (skipped) only when the virtual X server is not installed.
set -u
glow="$1"
media="$2"
out="$3"
reset_once_profile="$4"
skip=77

for tool in Xvfb; do
  if ! command -v "$tool" > /dev/null; then
    echo "e2e_x11: $tool is not installed; skipping"
    exit $skip
  fi
done
for tool in xdotool import compare convert; do
  if ! command -v "$tool" > /dev/null; then
    echo "e2e_x11: FAIL: $tool is needed beside Xvfb but is missing"
    exit 1
  fi
done

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
xvfb_pid=""
glow_pid=""
cleanup() {
  if [ -n "$glow_pid" ] && kill -0 "$glow_pid" 2> /dev/null; then
    kill "$glow_pid" 2> /dev/null
    sleep 0.5
    kill -9 "$glow_pid" 2> /dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
  fi
}
trap cleanup EXIT INT TERM

shot() { import -window root "$out/$1.png" 2> /dev/null; }
fail() {
  echo "e2e_x11: FAIL: $1"
  shot "failed"
  echo "e2e_x11: screenshot: $out/failed.png; program output: $log"
  tail -n 20 "$log" 2> /dev/null | sed 's/^/  glow: /'
  exit 1
}

# A display number nobody uses; -displayfd would be neater but needs a pipe dance.
display=""
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2> /dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      display=":$n"
      break
    fi
    xvfb_pid=""
  fi
done
[ -n "$display" ] || { echo "e2e_x11: FAIL: could not start Xvfb on any display"; exit 1; }
export DISPLAY="$display"
echo "e2e_x11: Xvfb on $DISPLAY"

# Starts the program with the extra environment given and waits for its window "main".
launch() {
  log="$out/$1"
  shift
  env GLOW_BACKEND=sdl "$@" "$glow" > "$log" 2>&1 &
  glow_pid=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name '^main$' 2> /dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$glow_pid" 2> /dev/null || fail "the program ended before its window appeared"
    sleep 0.2
  done
  [ -n "$window" ] || fail "no window titled \"main\" within 30 s"
}

log="$out/glow.log"
cd "$media" || fail "no media folder $media"
launch glow.log
xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"

# Frames are being presented once the client area stops being the loading text.
alive() { kill -0 "$glow_pid" 2> /dev/null && xdotool search --name '^main$' > /dev/null 2>&1; }
grab() { import -window "$window" "$out/$1.png" 2> /dev/null || fail "could not capture the window for $1"; }
sleep 4
alive || fail "the window or the program went away while starting"
grab start
shot desktop_start

# The model and its glow: many bright, clearly coloured pixels (not one flat colour).
colours=$(convert "$out/start.png" -colors 64 -format '%k' info:)
bright=$(convert "$out/start.png" -colorspace Gray -threshold 50% -format '%[fx:mean]' info:)
awk -v c="$colours" -v b="$bright" 'BEGIN { exit !(c >= 16 && b > 0.02) }' \
  || fail "the window shows no model and glow (colours $colours, bright share $bright)"

# Holding Left turns the model: the image changes beyond the frame-statistics text.
xdotool keydown Left
sleep 2.5
grab turning
xdotool keyup Left
difference=$(compare -metric AE -fuzz 10% "$out/start.png" "$out/turning.png" null: 2>&1 | cut -d' ' -f1)
awk -v d="$difference" 'BEGIN { exit !(d > 5000) }' \
  || fail "holding Left did not turn the model ($difference pixels changed)"

# The model spins by itself, so a change alone proves nothing about the keys. Holding Right
# turns it back at the rate of its own spin, per frame of the same clock: the model then stands
# still however slowly frames come, while without a key the same interval changes it a lot.
# Only the frame-statistics text may change while it stands.
xdotool keyup Left
sleep 0.5
grab spin_a
sleep 1
grab spin_b
spinning=$(compare -metric AE -fuzz 10% "$out/spin_a.png" "$out/spin_b.png" null: 2>&1 | cut -d' ' -f1)
xdotool keydown Right
sleep 1
grab held_a
sleep 1
grab held_b
xdotool keyup Right
held=$(compare -metric AE -fuzz 10% "$out/held_a.png" "$out/held_b.png" null: 2>&1 | cut -d' ' -f1)
echo "e2e_x11: pixels changed in 1 s: $spinning spinning, $held with Right held"
awk -v s="$spinning" -v h="$held" 'BEGIN { exit !(s > 5000 && h * 10 < s) }' \
  || fail "holding Right did not stop the model's spin ($spinning pixels changed without it, $held with it)"

# The program reads the keys directly, so a key held while another window has the focus
# still counts: with the focus on the desktop, holding Right stops the spin as before.
root=$(xdotool search --maxdepth 0 --name '' 2> /dev/null | head -n 1)
[ -n "$root" ] && xdotool windowfocus --sync "$root" 2> /dev/null || fail "could not move the focus to the desktop"
xdotool keydown Right
sleep 1
grab away_a
sleep 1
grab away_b
xdotool keyup Right
away=$(compare -metric AE -fuzz 10% "$out/away_a.png" "$out/away_b.png" null: 2>&1 | cut -d' ' -f1)
echo "e2e_x11: pixels changed in 1 s with Right held and the focus elsewhere: $away"
awk -v s="$spinning" -v h="$away" 'BEGIN { exit !(h * 10 < s) }' \
  || fail "a key held while another window has the focus did not count ($away pixels changed)"
xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
sleep 0.5

# Alt+Enter: full screen (the window covers the display), then back to the window.
xdotool key alt+Return
sleep 3
alive || fail "the program or its window ended on the switch to full screen"
shot fullscreen
geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null)
echo "$geometry" | grep -q "Geometry: 1280x1024" \
  || fail "Alt+Enter did not cover the display: $geometry"
xdotool key alt+Return
sleep 3
alive || fail "the program or its window ended on the switch back to a window"
geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null)
echo "$geometry" | grep -q "Geometry: 1280x1024" && fail "the second Alt+Enter left full screen on: $geometry"
grab back_windowed
before=$(convert "$out/back_windowed.png" -colors 64 -format '%k' info:)
sleep 1.5
grab still_drawing
changed=$(compare -metric AE -fuzz 10% "$out/back_windowed.png" "$out/still_drawing.png" null: 2>&1 | cut -d' ' -f1)
awk -v c="$before" -v d="$changed" 'BEGIN { exit !(c >= 16 && d > 500) }' \
  || fail "after full screen the device no longer draws (colours $before, $changed pixels changed)"

# F2 opens the settings dialog over the paused demo; Fullscreen and OK recreate the device
# in full screen; F2 there first returns to a window, and Esc cancels the dialog.
find_dialog() {
  dialog=""
  for _ in $(seq 1 50); do
    dialog=$(xdotool search --onlyvisible --name '^Direct3D Settings$' 2> /dev/null | head -n 1)
    [ -n "$dialog" ] && return 0
    sleep 0.2
  done
  return 1
}
xdotool windowfocus "$window" 2> /dev/null
xdotool key F2
find_dialog || fail "F2 did not open the \"Direct3D Settings\" dialog"
xdotool windowfocus --sync "$dialog" 2> /dev/null || xdotool windowfocus "$dialog"
sleep 1
import -window "$dialog" "$out/dialog.png" 2> /dev/null || fail "could not capture the dialog"
dialog_colours=$(convert "$out/dialog.png" -colors 16 -format '%k' info:)
awk -v c="$dialog_colours" 'BEGIN { exit !(c >= 3) }' || fail "the dialog is not drawn (colours $dialog_colours)"
xdotool key alt+f
sleep 0.5
xdotool key Return
sleep 3
alive || fail "the program or its window ended after OK in the dialog"
xdotool search --onlyvisible --name '^Direct3D Settings$' > /dev/null 2>&1 && fail "OK did not close the dialog"
shot dialog_fullscreen
geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null)
echo "$geometry" | grep -q "Geometry: 1280x1024" || fail "Fullscreen and OK did not cover the display: $geometry"
xdotool key F2
find_dialog || fail "F2 in full screen did not open the dialog"
geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null)
echo "$geometry" | grep -q "Geometry: 1280x1024" && fail "the dialog opened over full screen: $geometry"
xdotool windowfocus --sync "$dialog" 2> /dev/null || xdotool windowfocus "$dialog"
xdotool key Escape
sleep 2
xdotool search --onlyvisible --name '^Direct3D Settings$' > /dev/null 2>&1 && fail "Esc did not close the dialog"
alive || fail "the program or its window ended after Esc in the dialog"
grab after_dialog
sleep 1.5
grab after_dialog_drawing
changed=$(compare -metric AE -fuzz 10% "$out/after_dialog.png" "$out/after_dialog_drawing.png" null: 2>&1 | cut -d' ' -f1)
awk -v d="$changed" 'BEGIN { exit !(d > 500) }' || fail "after the dialog the demo no longer draws ($changed pixels changed)"

# Esc ends the program with status 0.
xdotool windowfocus "$window" 2> /dev/null
xdotool key Escape
for _ in $(seq 1 100); do
  kill -0 "$glow_pid" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$glow_pid" 2> /dev/null && fail "Esc did not end the program within 10 s"
wait "$glow_pid"
status=$?
glow_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after Esc"

# A frame drag. Without a window manager there is no interactive drag; a quick burst of
# resizes from outside is what a drag looks like to the program. Every reset after the
# first fails in this run, so the first drag must reset exactly once: not more (a failure
# now), not less (the second drag's reset would then be the first, and succeed).
launch glow_drag.log GLOW_D3D_PROFILE="$reset_once_profile"
xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
sleep 4
alive || fail "the window or the program went away while starting (drag run)"
drag() {
  for size in "$@"; do
    xdotool windowsize "$window" ${size/x/ } 2> /dev/null || fail "could not resize the window to $size"
    sleep 0.05
  done
  sleep 2
}
# The program pauses from the first step of a drag to its end: during a burst of moves the
# spinning model stands still.
(for i in $(seq 1 20); do xdotool windowmove "$window" $((40 + i % 2 * 30)) 40; sleep 0.1; done) &
mover=$!
sleep 0.6
grab moving_a
sleep 0.8
grab moving_b
wait "$mover"
moving=$(compare -metric AE -fuzz 10% "$out/moving_a.png" "$out/moving_b.png" null: 2>&1 | cut -d' ' -f1)
echo "e2e_x11: pixels changed in 0.8 s of a move burst: $moving (spinning: $spinning in 1 s)"
awk -v s="$spinning" -v m="$moving" 'BEGIN { exit !(m * 10 < s) }' \
  || fail "the demo went on rendering during a drag ($moving pixels changed)"
sleep 1
drag 600x500 640x480 700x520
alive || fail "the program or its window ended after a frame drag"
grep -q "Reset failed" "$log" && fail "one frame drag reset the device more than once"
geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null)
echo "$geometry" | grep -q "Geometry: 700x520" || fail "the window did not keep the drag's last size: $geometry"
grab dragged_a
sleep 1.5
grab dragged_b
changed=$(compare -metric AE -fuzz 10% "$out/dragged_a.png" "$out/dragged_b.png" null: 2>&1 | cut -d' ' -f1)
awk -v d="$changed" 'BEGIN { exit !(d > 500) }' || fail "after the drag the demo no longer draws ($changed pixels changed)"
drag 560x420
grep -q "Reset failed" "$log" || fail "the first frame drag did not reset the device"
# The failure is reported in a message box; its OK ends the program with status 0.
for box in $(xdotool search --onlyvisible --name '^main$' 2> /dev/null); do
  [ "$box" = "$window" ] && continue
  xdotool windowfocus --sync "$box" 2> /dev/null || xdotool windowfocus "$box"
  xdotool key Return
done
for _ in $(seq 1 100); do
  kill -0 "$glow_pid" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$glow_pid" 2> /dev/null && fail "the reset failure's message box did not end the program within 10 s"
wait "$glow_pid"
status=$?
glow_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after the reset failure"
echo "e2e_x11: passed (screenshots in $out)"
