#!/usr/bin/env bash
# The display platform the program chooses in a Wayland session, under a real
# compositor (weston's headless backend): with XWayland it runs on xcb and says why,
# without it natively and says why the panels are centred, and a QT_QPA_PLATFORM the
# user set stands. Skipped (status 77) where weston cannot start.
#   wayland_choice.sh PROGRAM
set -uo pipefail
program="$1"
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
scratch="$(mktemp -d)"
runtime="$scratch/run"
mkdir -m 700 "$runtime"
weston_pid=""
stop_weston() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  weston_pid=""
}
trap 'stop_weston; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts weston on the socket "brinmoor-wl" (extra arguments as given); with
# --xwayland, prints the X display XWayland listens on. Status 77 when it cannot start.
start_weston() {
  rm -f "$runtime/brinmoor-wl" "$scratch/weston.log"
  XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=brinmoor-wl --idle-time=0 \
    --log="$scratch/weston.log" "$@" >/dev/null 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$runtime/brinmoor-wl" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -S "$runtime/brinmoor-wl" ] || return 77
  if [ "${1:-}" = "--xwayland" ]; then
    for _ in $(seq 100); do
      display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$scratch/weston.log" | head -n1)"
      [ -n "$display" ] && { echo "$display"; return 0; }
      sleep 0.1
    done
    return 77
  fi
  return 0
}

# Runs the program in the compositor's session; its log goes to $scratch/program.log.
# The headless compositor's seat has no keyboard, which Qt 6.4's Wayland text input does
# not survive: no input method is asked for (a desktop session always has a keyboard).
run_program() {
  env -u QT_QPA_PLATFORM -u DISPLAY -u XDG_CONFIG_HOME -u XDG_DATA_HOME QT_IM_MODULE=none "$@" \
    WAYLAND_DISPLAY=brinmoor-wl XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$runtime" HOME="$scratch/home" \
    QT_QUICK_BACKEND=software BRINMOOR_QUIT_AFTER_MS=1500 \
    dbus-run-session -- "$program" >"$scratch/program.log" 2>&1
}

expect_line() {
  grep -qF "$1" "$scratch/program.log" || { cat "$scratch/program.log" >&2; fail "$2"; }
}

# Without XWayland: natively, with the line that says why the panels are centred.
start_weston
status=$?
[ $status -eq 77 ] && { echo "SKIP: weston cannot start here"; cat "$scratch/weston.log" 2>/dev/null; exit 77; }
run_program || { cat "$scratch/program.log" >&2; fail "the program did not run natively on Wayland"; }
expect_line "display: Wayland session without XWayland: running natively;" "no line says why it runs natively"
expect_line "the compositor opens the tray panels (mostly centred)" "no line says where the panels open"
stop_weston

# With XWayland: on xcb, with the line that says why; a QT_QPA_PLATFORM set by the user stands.
display="$(start_weston --xwayland)"
status=$?
if [ $status -eq 77 ]; then
  echo "SKIP: weston cannot start XWayland here (the native half passed)"
  exit 77
fi
run_program DISPLAY="$display" || { cat "$scratch/program.log" >&2; fail "the program did not run on XWayland"; }
expect_line "display: Wayland session with XWayland (DISPLAY=$display): running on xcb" "no line says why it chose xcb"
run_program DISPLAY="$display" QT_QPA_PLATFORM=wayland || { cat "$scratch/program.log" >&2; fail "the program did not run natively when asked"; }
expect_line "display: Wayland session, QT_QPA_PLATFORM=wayland is set and kept" "the user's choice was not kept"
if grep -q "running on xcb" "$scratch/program.log"; then fail "the program chose xcb over the user's choice"; fi
stop_weston
echo "wayland choice passed"
