#!/bin/bash
# The processor time of the program left alone: once with the main window open and once
# with only the tray icon, under Xvfb (Mesa's OpenGL there is llvmpipe, on the processor)
# with the basic render loop.
#
#   bench/idle_cpu.sh [--build DIR] [--seconds N] [--settle N] [--mode both|window|tray]
#                     [--backend auto|software|opengl] [--log FILE]
#
# --backend auto (the default) leaves the scene graph to the program, which picks Qt
# Quick's software scene graph where OpenGL draws on the processor; software sets
# QT_QUICK_BACKEND=software, opengl sets QSG_RHI_BACKEND=opengl (both are kept by the
# program). The first output line names the scene graph the program logged it chose.
#
# Starts build/brinmoor in a throwaway HOME on a display of its own (Xvfb, openbox and a
# tray host, trayer or tint2), waits --settle seconds (20) for the start to calm down,
# then reads utime+stime from /proc/<pid>/stat before and after --seconds (60) and
# prints the share of one core, with the frames the windows drew meanwhile (the program
# logs them with BRINMOOR_FRAME_LOG). For "tray" the main window is closed first (the
# program stays in the tray). Output lines, one a measurement:
#   idle scene-graph: software (OpenGL renderer "llvmpipe (…)" draws on the processor)
#   idle window-open: 0.52 % of a core, 0 frames in 60 s, peak 180 MiB
#   idle tray-only: 0.31 % of a core, 0 frames in 60 s, peak 150 MiB
# Goal: window open ≤ 1 % of a core.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BRINMOOR_BUILD:-$here/build}
seconds=60
settle=20
mode=both
keeplog=""
backend=auto
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --settle) settle=$2; shift ;;
    --mode) mode=$2; shift ;;
    --log) keeplog=$2; shift ;;
    --backend) backend=$2; shift ;;
    *) echo "usage: $0 [--build DIR] [--seconds N] [--settle N] [--mode both|window|tray] [--backend auto|software|opengl] [--log FILE]" >&2; exit 2 ;;
  esac
  shift
done
case "$backend" in
  auto|software|opengl) ;;
  *) echo "idle: --backend is auto, software or opengl" >&2; exit 2 ;;
esac
app=$build/brinmoor
for tool in Xvfb openbox xdotool dbus-run-session; do
  if ! command -v $tool >/dev/null; then
    echo "idle: $tool is not installed"
    exit 0
  fi
done
[ -x "$app" ] || { echo "idle: $app is not built" >&2; exit 1; }
tray=""
command -v trayer >/dev/null && tray="trayer --edge top --align right --widthtype pixel --width 120 --height 24"
[ -z "$tray" ] && command -v tint2 >/dev/null && tray="tint2"

work=$(mktemp -d /tmp/brinmoor-idle.XXXXXX)
xpid=""
cleanup() {
  [ -f "$work/app.pid" ] && kill "$(cat "$work/app.pid")" 2>/dev/null
  [ -f "$work/session.pid" ] && kill "$(cat "$work/session.pid")" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  sleep 0.5
  [ -n "$keeplog" ] && cp "$work/app.log" "$keeplog"
  rm -rf "$work"
}
trap cleanup EXIT

# A display nobody uses.
display=""
for n in $(seq 71 140); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "idle: no free display" >&2; exit 1; }
Xvfb :$display -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display

# A first run that has been onboarded: no sheet over the window.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Brinmoor" "$XDG_DATA_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
echo "${BRINMOOR_IDLE_DEFAULTS:-{ \"app.onboarded\": true }}" > "$XDG_CONFIG_HOME/Brinmoor/defaults.json"
export QSG_RENDER_LOOP=basic BRINMOOR_FRAME_LOG=1
unset QT_QPA_PLATFORM QT_QUICK_BACKEND QMLSCENE_DEVICE QSG_RHI_BACKEND
[ "$backend" = software ] && export QT_QUICK_BACKEND=software
[ "$backend" = opengl ] && export QSG_RHI_BACKEND=opengl

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
frames() { grep -c '^frame ' "$work/app.log" 2>/dev/null; }

dbus-run-session -- bash -c "
  echo \$\$ > '$work/session.pid'
  openbox >/dev/null 2>&1 &
  sleep 0.5
  ${tray:+$tray >/dev/null 2>&1 &}
  sleep 0.5
  echo \$\$ > '$work/app.pid'
  exec '$app'" >"$work/app.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/app.pid" ] && grep -q '^frame main' "$work/app.log" && break; sleep 0.1; done
pid=$(cat "$work/app.pid" 2>/dev/null)
if [ -z "$pid" ] || [ ! -d /proc/$pid ]; then
  echo "idle: the program did not start" >&2
  tail -20 "$work/app.log" >&2
  exit 1
fi

chosen=$(sed -n 's/^scene graph: //p' "$work/app.log" | head -1)
echo "idle scene-graph: ${chosen:-not logged}"

measure() {
  local label=$1
  sleep "$settle"
  local c0 f0 c1 f1
  c0=$(cpu_ticks "$pid"); f0=$(frames)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); f1=$(frames)
  if [ -z "$c1" ]; then echo "idle $label: the program ended" >&2; return 1; fi
  local peak
  peak=$(awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' /proc/$pid/status)
  awk -v d=$((c1 - c0)) -v t="$ticks" -v s="$seconds" -v f=$((f1 - f0)) -v l="$label" -v p="$peak" \
    'BEGIN { printf "idle %s: %.2f %% of a core, %d frames in %d s, peak %s MiB\n", l, 100 * d / t / s, f, s, p }'
}

if [ "$mode" != tray ]; then
  measure window-open || exit 1
fi
if [ "$mode" != window ]; then
  # Close the main window through the window manager; the program stays in the tray.
  # The main window: the program's large visible window (the tray icon is one too).
  win=""
  for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Brinmoor$' 2>/dev/null); do
    width=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
    [ "${width:-0}" -gt 200 ] && win=$w && break
  done
  if [ -n "$win" ]; then
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    xdotool key alt+F4 >/dev/null 2>&1
  fi
  sleep 1
  if [ -z "$win" ] || xdotool search --onlyvisible --pid "$pid" --name '^Brinmoor$' 2>/dev/null | grep -qx "$win"; then
    echo "idle tray-only: the main window did not close" >&2
  fi
  [ -d /proc/$pid ] || { echo "idle tray-only: the program quit with its window (no tray host?)" >&2; exit 1; }
  measure tray-only || exit 1
fi
