#!/bin/bash
# Runs inside the sway desktop of capture-on-sway.sh.
set -u
. "$(dirname "$0")/pictavo-checks.sh"
export QT_QPA_PLATFORM=wayland
saved="$HOME/Pictures/Pictavo"
mkdir -p "$HOME/Pictures"

# The desktop shows a picture of known pixels: the captures must hold exactly those.
pattern=$OUT/pattern.png
convert -size 1920x1080 xc:'#336699' \
  -fill '#cc3300' -draw 'rectangle 300,200 499,349' \
  -fill '#ffee00' -draw 'rectangle 500,350 699,499' \
  -fill '#00aa55' -draw 'rectangle 1500,800 1899,1059' \
  -fill white -draw 'rectangle 20,20 21,1059' "$pattern"
swaymsg output HEADLESS-1 scale "${SWAY_SCALE:-1}" bg "$pattern" fill >/dev/null
same() { # captured.png left top: the capture shows the pattern from (left, top) pixel for pixel
  local size; size=$(identify -format "%wx%h" "$1")
  convert "$pattern" -crop "${size}+$2+$3" +repage "$OUT/expected.png"
  [[ $(compare -metric AE "$1" "$OUT/expected.png" null: 2>&1) == 0 ]]
}

editor_open() { swaymsg -t get_tree | grep -q '"name": "Pictavo Editor"'; }

# A keyboard for the whole run: the headless seat has none, and one that comes and goes with each
# wtype call is gone again before the focused window has learnt of it.
wtype -s 600000 -k Shift_L &
keyboard=$!
# And a pointer, which the headless seat lacks as well.
coproc POINTER_INPUT { "$POINTER" 1920 1080; }
pointer_pid=$POINTER_INPUT_PID
read -r -t 10 ready <&"${POINTER_INPUT[0]}"
[[ ${ready:-} == ready ]] || fail "no virtual pointer"
pointer() { echo "$1" >&"${POINTER_INPUT[1]}"; read -r -t 10 _ <&"${POINTER_INPUT[0]}"; }
sleep 0.3
"$PICTAVO" >"$OUT/pictavo.log" 2>&1 &
pid=$!
trap 'kill $pid $keyboard $pointer_pid 2>/dev/null; wait $pid $keyboard 2>/dev/null' EXIT
# Printed once the running Pictavo has set up; later starts hand their commands to it.
wait_for grep -q "gives programs no global hot keys" "$OUT/pictavo.log" \
  || fail "no word about hot keys on Wayland"
pngs() { ls "$saved"/*.png 2>/dev/null | wc -l; }
# Ctrl+S in the editor until a new file is there: the window may take a moment to get the keyboard.
save() {
  local before; before=$(pngs)
  for _ in $(seq 10); do
    wtype -M ctrl s -m ctrl
    for _ in $(seq 10); do [[ $(pngs) -gt $before ]] && return 0; sleep 0.1; done
  done
  return 1
}

# The portal of wlroots draws the pointer into its pictures: it waits beside the toast, in the
# part of the screen no check looks at.
pointer "move 1000 560"

# The whole screen from a key bound in sway, the way the log tells a sway user to bind it (sway
# runs the command as the desktop's user, which hands it to the running Pictavo), then copied with
# Ctrl+C: another program pastes it from the Wayland clipboard.
swaymsg "bindsym Ctrl+Shift+2 exec '$PICTAVO' --capture-screen" >/dev/null || fail "sway refused the binding"
for _ in $(seq 5); do
  wtype -M ctrl -M shift -k 2 -m shift -m ctrl
  wait_for editor_open && break
done
editor_open || fail "no editor after Ctrl+Shift+2, bound to pictavo --capture-screen"
for _ in $(seq 10); do
  wtype -M ctrl c -m ctrl
  sleep 0.3
  wl-paste --no-newline --type image/png >"$OUT/pasted.png" 2>/dev/null && [[ -s $OUT/pasted.png ]] && break
done
size=$(identify -format "%wx%h" "$OUT/pasted.png" 2>/dev/null)
[[ $size == 1920x1080 ]] || fail "Ctrl+C put no 1920x1080 PNG on the clipboard (${size:-none})"
# The start-up toast sits in the middle: the quarters around it are compared.
convert "$OUT/pasted.png" -crop 700x500+0+0 +repage "$OUT/top-left.png"
convert "$OUT/pasted.png" -crop 700x500+1220+580 +repage "$OUT/bottom-right.png"
same "$OUT/top-left.png" 0 0 || fail "the full-screen capture's top left differs from the desktop"
same "$OUT/bottom-right.png" 1220 580 || fail "the full-screen capture's bottom right differs from the desktop"
echo "capture-screen from a sway key binding, and copy: wl-paste gives $size, the desktop's pixels"
swaymsg '[title="Pictavo Editor"] kill' >/dev/null 2>&1
wait_for sh -c '! swaymsg -t get_tree | grep -q "\"name\": \"Pictavo Editor\""' || fail "the editor did not close"

# An area: a drag from (100,60) to (500,360) over the overlay, clear of the toast (which is twice
# as large at scale 2).
pointer "move 1000 560"
"$PICTAVO" --capture-area || fail "pictavo --capture-area failed"
wait_for sh -c 'swaymsg -t get_tree | grep -q "\"name\": \"Pictavo Selection\""' || fail "no overlay"
sleep 0.5
pointer "move 100 60"
pointer down
for x in 200 300 400 500; do pointer "move $x $((60 + (x - 100) * 3 / 4))"; sleep 0.05; done
pointer up
wait_for editor_open || fail "no editor after the drag"
# Saved with Ctrl+S: a PNG in the save folder.
save || fail "nothing saved after Ctrl+S in the area's editor"
area=$(ls -t "$saved"/*.png | head -1)
size=$(identify -format "%wx%h" "$area")
[[ $size == 400x300 ]] || fail "the area capture is $size, the drag framed 400x300"
same "$area" 100 60 || fail "the area capture differs from the desktop under the drag"
echo "capture-area: $size, exactly the pixels under the drag"

quit_cleanly
