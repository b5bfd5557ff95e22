#!/usr/bin/env bash
# Runs Lumora against ups-sim over USB for SECONDS (default 60) in a temporary program folder
# and prints the monitor's CPU seconds per hour of monitoring and its peak RSS (from /proc).
set -euo pipefail
built=${1:?program folder}
seconds=${2:-60}
work=$(mktemp -d)
trap 'kill "$lumora" "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$built/Lumora" "$built/liborv.so" "$work/"
printf '%s\n' "$work/ups-sim.sock" > "$work/orv-sim.conf"
printf '[Mscomm]\nComboPort=5\n[DataRecord]\nHistoryZiLiao=1\nHistoryTimerDelay=5\n' > "$work/UpsConfigure.ini"
"$built/ups-sim" --socket "$work/ups-sim.sock" --log "$work/ups-sim.log" </dev/null >/dev/null &
sim=$!
for _ in $(seq 50); do [ -S "$work/ups-sim.sock" ] && break; sleep 0.1; done
mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" "$work/Lumora" >/dev/null 2>&1 &
lumora=$!
sleep 5  # start-up and the first connect are not idle monitoring
# utime + stime: fields 14 and 15 of /proc/PID/stat, 12 and 13 after the command name.
ticks() { cut -d')' -f2- "/proc/$lumora/stat" | awk '{print $12 + $13}'; }
startTicks=$(ticks)
sleep "$seconds"
endTicks=$(ticks)
hz=$(getconf CLK_TCK)
peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$lumora/status")
cpu=$(awk -v t=$((endTicks - startTicks)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "%.2f", t / hz * 3600 / s }')
polls=$(grep -c . "$work/ups-sim.log" || true)
echo "idle monitor over USB for ${seconds} s: ${cpu} CPU seconds per hour, peak RSS ${peak}"
echo "ups-sim received ${polls} commands"
