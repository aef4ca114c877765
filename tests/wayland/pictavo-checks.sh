# Sourced by the scripts that drive Pictavo inside a Wayland test desktop. Pictavo's output goes
# to $OUT/pictavo.log; its process id is in $pid.
fail() { echo "FAIL: $*"; [[ -f $OUT/pictavo.log ]] && sed 's/^/  pictavo: /' "$OUT/pictavo.log"; exit 1; }
wait_for() { for _ in $(seq 150); do "$@" && return 0; sleep 0.1; done; return 1; }

# Quit as a user would: a clean end, and nothing the sanitizers of a checked build object to.
quit_cleanly() {
  "$PICTAVO" --quit
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid"
  local status=$?
  [[ $status == 0 ]] || fail "Pictavo ended with status $status after --quit"
  ! grep -qE "Sanitizer|runtime error" "$OUT/pictavo.log" || fail "the sanitizers reported a fault"
  echo "quit: clean"
}

# GNOME: keys and pointer through Mutter's RemoteDesktop API; `key CHORD` presses one ("ctrl+c",
# "tab"), `key "move X Y"`, `key press` and `key release` work the left button.
# The sourcing script sets $here.
gnome_keys() {
  coproc KEYS { /usr/bin/python3 "$here/gnome-keys.py"; }
  keys_pid=$KEYS_PID
  read -r -t 10 ready <&"${KEYS[0]}"
  [[ ${ready:-} == ready ]] || fail "no remote-desktop keyboard"
}
key() { echo "$1" >&"${KEYS[1]}"; read -r -t 10 _ <&"${KEYS[0]}"; }
