#!/usr/bin/env bash
# What an idle monitor costs: Lumora watching ups-sim, with nothing happening, measured from
# /proc while its main window is hidden in the tray, while it is shown, and while it is shown on a
# desktop without a tray ("notray": it waits there for a tray to come), with no schedule, a weekly
# schedule and a special-date schedule, on the serial link (a pseudo-terminal) and on USB.
#
#   idle-monitor.sh PROGRAM_FOLDER [WINDOW_SECONDS [WINDOWS]]
#
# When the folder holds qt-floor (built with the benchmarks), the same figures of a bare Qt tray
# program that ticks once a second follow, as "qt-floor": the toolkit's own cost.
#
# Each figure is the median of WINDOWS windows of WINDOW_SECONDS (default 5 of 30 s):
#   CPU s/h       time on a CPU of all its threads (/proc/PID/task/*/schedstat) per hour of
#                 monitoring
#   wake-ups/s    voluntary context switches of all its threads per second: each is a thread
#                 that went to sleep and had to be woken again
#   syscalls/min  system calls of all its threads per minute, counted by strace -c in windows of
#                 their own (strace slows the process, so it is never attached while CPU time is
#                 measured)
# The environment narrows the matrix: LINKS="serial usb", VIEWS="hidden shown",
# SCHEDULES="none weekly special" (VIEWS="notray" alone, or with the others); SYSCALL_WINDOWS
# (default 3) windows count system calls.
# HISTORY=0 switches history recording off in the monitor's settings: its sample still ticks but
# writes no row, which shows what the rows cost.
# The monitor runs on an X server of its own (Xvfb) when there is one, else offscreen; a system
# tray (trayer) runs there when it is installed. The "notray" monitor runs on a second X server
# with no tray; it is measured only where there is an X server.
set -euo pipefail
built=$(cd "${1:?program folder}" && pwd)
window=${2:-30}
windows=${3:-5}
syscallWindows=${SYSCALL_WINDOWS:-3}
links=${LINKS:-serial usb}
views=${VIEWS:-hidden shown notray}
schedules=${SCHEDULES:-none weekly special}
history=${HISTORY:-1}
warmup=12  # start-up, the identification and the first status replies are not idle monitoring

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Nanoseconds on a CPU, summed over the threads (the first field of each thread's schedstat).
cpuNs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
wakeUps() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

# One window of CPU time and wake-ups: "CPU-s/h wake-ups/s".
measureWindow() {
  local pid=$1 t0 w0 t1 w1
  t0=$(cpuNs "$pid"); w0=$(wakeUps "$pid")
  sleep "$window"
  t1=$(cpuNs "$pid"); w1=$(wakeUps "$pid")
  awk -v t=$((t1 - t0)) -v w=$((w1 - w0)) -v s="$window" \
    'BEGIN { printf "%.2f %.2f\n", t / 1e9 * 3600 / s, w / s }'
}

# One window of system calls, per minute.
syscallWindow() {
  local pid=$1 out="$work/strace.out"
  timeout -s INT "$window" strace -f -c -p "$pid" -o "$out" >/dev/null 2>&1 || true
  awk -v s="$window" '$NF == "total" { printf "%.0f\n", $4 * 60 / s }' "$out"
}

# The median figures of the running monitor: "CPU-s/h wake-ups/s syscalls/min".
measure() {
  local pid=$1 samples="$work/samples" i
  : > "$samples"
  for ((i = 0; i < windows; i++)); do measureWindow "$pid" >> "$samples"; done
  local cpu wake calls
  cpu=$(awk '{ print $1 }' "$samples" | median)
  wake=$(awk '{ print $2 }' "$samples" | median)
  calls=$(for ((i = 0; i < syscallWindows; i++)); do syscallWindow "$pid"; done | median)
  echo "$cpu $wake ${calls:-n/a}"
}

# An X server, if this machine has one to start: sets the variable named NAME to its display name,
# or to nothing. (Not in a subshell: the server goes into pids, which the end of the run stops.)
startXServer() {
  local -n name=$1
  local out="$work/display-$1"
  name=""
  command -v Xvfb >/dev/null || return 0
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 > "$out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
  if [ -s "$out" ]; then name=":$(head -n1 "$out")"; fi
}
# One for the monitor, with a tray; one with no tray at all for the "notray" view.
startXServer display
trayless=""
if [[ " $views " == *" notray "* ]]; then
  startXServer trayless
  [ -n "$trayless" ] || echo "idle-monitor: no X server: no notray figures" >&2
fi

# The programs draw on it, or offscreen when there is none.
platform=offscreen
[ -n "$display" ] && platform=xcb

# A system tray on it (Debian's trayer): without one the monitor shows its window after a grace
# time, so "hidden" would not be hidden.
tray=none
if [ -n "$display" ] && command -v trayer >/dev/null; then
  DISPLAY=$display trayer >/dev/null 2>&1 &
  pids+=($!)
  tray=trayer
  sleep 1
elif [ -n "$display" ]; then
  echo "idle-monitor: no trayer (apt-get install trayer): the hidden window will show itself" >&2
fi

# The monitor's main window is mapped on the X server DISPLAY (it is the large window called
# "Lumora").
mainWindowShown() {
  local id
  for id in $(xwininfo -root -tree | awk '/"Lumora": \("Lumora"/ { print $1 }'); do
    xwininfo -id "$id" |
      awk '/Width:/ { w = $2 } /Map State: IsViewable/ { v = 1 } END { exit !(v && w > 600) }' && return 0
  done
  return 1
}

# The schedule keys of a plan whose next slot is about twelve hours away, so that no warning
# opens while it is measured: every weekday, or one special date a month from now.
scheduleKeys() {
  local at
  at=$(date -d '+12 hours' +%H:%M:%S)
  case $1 in
    none) ;;
    weekly)
      printf '[Schema]\nSchemaEveryShutFlag=1\n'
      for k in 1 2 3 4 5 6 7; do
        printf 'SchemaEveryShutFlag%s=1\nSchemaEveryShutTime%s=%s\n' "$k" "$k" "$at"
        printf 'SchemaEveryRebootFlag%s=0\nSchemaEveryRebootTime%s=None\n' "$k" "$k"
      done ;;
    special)
      printf '[Schema]\nSchemaSpecialShutFlag=1\nSchemaSpecialShutFlag1=1\n'
      printf 'SchemaSpecialShutYear1=%s\nSchemaSpecialShutTime1=%s\n' "$(date -d '+30 days' +%F)" "$at"
      printf 'SchemaSpecialRebootFlag1=0\nSchemaSpecialRebootYear1=None\nSchemaSpecialRebootTime1=None\n' ;;
  esac
}

# Runs one monitor on LINK with SCHEDULE on the X server DISPLAY and prints a table row for each
# of VIEWS.
run() {
  local link=$1 schedule=$2 display=$3 views=$4 folder="$work/$1-$2-${4// /-}"
  mkdir -p "$folder/runtime"
  chmod 700 "$folder/runtime"
  cp "$built/Lumora" "$built/liborv.so" "$folder/"
  printf '%s\n' "$folder/ups-sim.sock" > "$folder/orv-sim.conf"
  "$built/ups-sim" --socket "$folder/ups-sim.sock" --log "$folder/ups-sim.log" \
    --pty-file "$folder/ups-sim.pty" < /dev/null > /dev/null 2>&1 &
  local sim=$!
  pids+=($sim)
  for _ in $(seq 100); do [ -S "$folder/ups-sim.sock" ] && [ -s "$folder/ups-sim.pty" ] && break; sleep 0.1; done
  {
    printf '[AlarmMessage]\nNormalMessage=UPS is  Normal !\nCutACTimeMessage=5\nShutTimeMessage=60\n'
    printf 'ShutAlarmTimeMessage=10\nBatteryTime=10\nBatteryEndTime=1\nBefoShutDownTime=120\n'
    printf '[DataRecord]\nHistoryZiLiao=%s\nHistoryTimerDelay=5\n' "$history"
    if [ "$link" = serial ]; then
      printf '[Mscomm]\nComboPort=1\nComDevice1=%s\n' "$(head -n1 "$folder/ups-sim.pty")"
    else
      printf '[Mscomm]\nComboPort=5\n'
    fi
    scheduleKeys "$schedule"
  } > "$folder/UpsConfigure.ini"

  (
    cd "$folder"
    exec env QT_QPA_PLATFORM=$platform DISPLAY="$display" XDG_RUNTIME_DIR="$folder/runtime" \
      DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/no-bus" "$folder/Lumora" > "$folder/lumora.out" 2>&1
  ) &
  local lumora=$!
  pids+=($lumora)
  sleep "$warmup"

  for view in $views; do
    if [ "$view" = notray ]; then
      # Without a tray the window shows itself after a grace time, which the warm-up outlasts.
      if [ -n "$display" ] && command -v xwininfo >/dev/null && ! DISPLAY=$display mainWindowShown; then
        echo "warning: the main window of the $link monitor without a tray is not shown" >&2
      fi
    fi
    if [ "$view" = shown ]; then
      # A second start asks the running monitor to show its window, as the user would.
      env QT_QPA_PLATFORM=$platform DISPLAY="$display" XDG_RUNTIME_DIR="$folder/runtime" \
        "$folder/Lumora" > /dev/null 2>&1 || true
      sleep 2
      if [ -n "$display" ] && command -v xwininfo >/dev/null && ! DISPLAY=$display mainWindowShown; then
        echo "warning: the main window of the $link monitor is not shown" >&2
      fi
    fi
    read -r cpu wake calls < <(measure "$lumora")
    echo "| $link | $view | $schedule | $cpu | $wake | $calls |"
  done
  local polls
  polls=$(grep -c . "$folder/ups-sim.log" || true)
  kill "$lumora" "$sim" 2>/dev/null || true
  wait "$lumora" "$sim" 2>/dev/null || true
  [ "$polls" -gt 0 ] || echo "warning: ups-sim on $link received no command" >&2
}

# The same figures of qt-floor, a bare Qt program with a tray icon that ticks once a second (and,
# shown, draws one digit of a window again each tick): what the toolkit costs before the monitor
# does anything. It runs when it was built beside the monitor.
runFloor() {
  local view=$1
  mkdir -p "$work/floor-runtime"
  chmod 700 "$work/floor-runtime"
  env QT_QPA_PLATFORM=$platform DISPLAY="$display" XDG_RUNTIME_DIR="$work/floor-runtime" \
    "$built/qt-floor" "$view" > /dev/null 2>&1 &
  local floor=$!
  pids+=($floor)
  sleep "$warmup"
  read -r cpu wake calls < <(measure "$floor")
  echo "| qt-floor | $view | none | $cpu | $wake | $calls |"
  kill "$floor" 2>/dev/null || true
  wait "$floor" 2>/dev/null || true
}

echo "Lumora idle, median of $windows windows of $window s (system calls: $syscallWindows windows)"
echo "machine: $(lscpu | awk -F: '/Model name/ { gsub(/^ +/, "", $2); print $2; exit }'), $(nproc) cores, Linux $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$display" ]; then echo "display: Xvfb $display, tray: $tray"; else echo "display: offscreen"; fi
[ -z "$trayless" ] || echo "display without a tray (notray): Xvfb $trayless"
echo
echo "| link | window | schedule | CPU s/h | wake-ups/s | syscalls/min |"
echo "|---|---|---|---|---|---|"
trayViews=$(for v in $views; do [ "$v" = notray ] || printf '%s ' "$v"; done)
for link in $links; do
  for schedule in $schedules; do
    [ -n "$trayViews" ] && run "$link" "$schedule" "$display" "$trayViews"
    [ -n "$trayless" ] && run "$link" "$schedule" "$trayless" notray
  done
done
if [ -x "$built/qt-floor" ]; then
  for view in $trayViews; do runFloor "$view"; done
fi
