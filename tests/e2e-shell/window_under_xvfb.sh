#!/usr/bin/env bash
# One run of kalvo-pilot in a real SDL window under Xvfb, driven by real X input: xdotool
# clicks the demo's text field, types into it and presses Escape (the back key); the run's own
# script then takes a screenshot and quits. Skips itself (77) without Xvfb or xdotool.
# Usage: window_under_xvfb.sh PATH-TO-KALVO-PILOT WORK-FOLDER
set -euo pipefail
pilot=$1
work=$2
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "Xvfb or xdotool is missing: skipped"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"

xvfb=""
pilotpid=""
cleanup() {
    [ -n "$pilotpid" ] && kill "$pilotpid" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to descriptor 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1024x1280x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

cat >"$work/script.txt" <<'SCRIPT'
# The X input arrives meanwhile; then the app's own screenshot and the end.
wait 15000
screenshot window
quit
SCRIPT
# A sanitizer build checks for leaks at exit, and what the system libraries keep is told apart
# from the app's by library name (tests/sanitizers/lsan.supp). The GL driver that SDL loads is
# unloaded before that: preloaded, it stays until the end. Its default rasterizer and vertex
# stage run code they generate, which belongs to no library; the plain ones draw the same
# pictures without.
preload=()
if ldd "$pilot" | grep -q libasan; then
    preload=(env "LD_PRELOAD=$(ldd "$pilot" | awk '/libasan/ {print $3}') libGL.so.1 libGLX_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0)
fi
SDL_AUDIODRIVER=dummy "${preload[@]}" "$pilot" --demo --device iphone4 --network wifi --documents "$work/documents" --temp "$work/tmp" \
    --script "$work/script.txt" --screenshots "$work" >"$work/out.txt" 2>&1 &
pilotpid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Kalvo Player Pilot" | head -n1)
[ -n "$wid" ] || { echo "no window"; cat "$work/out.txt"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The 640 x 960 screen is letterboxed into the window; the field's centre is at content
# (160, 382), device pixel (320, 764).
read -r fx fy < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    s = w / 640; if (h / 960 < s) s = h / 960;
    ox = (w - 640 * s) / 2; oy = (h - 960 * s) / 2;
    printf "%d %d\n", ox + 320 * s, oy + 764 * s }')
# Waits until the app has written a line (each step waits for the previous one to arrive, so
# that a slow machine only makes the run slower).
await() {
    for _ in $(seq 100); do
        grep -qF "$1" "$work/out.txt" && return 0
        sleep 0.1
    done
    echo "FAILED: waited in vain for: $1"
    cat "$work/out.txt"
    exit 1
}
# A click that comes while the window is still settling may not reach it: click again then.
xdotool mousemove --window "$wid" "$fx" "$fy"
for attempt in 1 2 3 4 5; do
    xdotool click 1
    for _ in $(seq 20); do
        grep -qF 'demo: field began' "$work/out.txt" && break 2
        sleep 0.1
    done
    echo "click $attempt did not reach the field yet"
    xdotool mousemove --window "$wid" "$((fx + attempt))" "$fy"
done
await 'demo: field began'
xdotool type --delay 60 "Kalvo"
await 'demo: field editing "o" = "Kalvo"'
xdotool key BackSpace
await 'demo: field editing -1 = "Kalv"'
xdotool key Escape
await 'demo: back key'
status=0
wait "$pilotpid" || status=$?
pilotpid=""

cat "$work/out.txt"
fail() { echo "FAILED: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "kalvo-pilot ended with $status"
grep -q 'demo: field editing "o" = "Kalvo"' "$work/out.txt" || fail "the typed text did not reach the field"
grep -q 'demo: field editing -1 = "Kalv"' "$work/out.txt" || fail "backspace did not reach the field"
grep -q 'demo: back key' "$work/out.txt" || fail "Escape did not reach the app as the back key"
[ -f "$work/window.png" ] || fail "no screenshot"
size=$(stat -c %s "$work/window.png")
[ "$size" -gt 20000 ] || fail "the screenshot is nearly empty ($size bytes)"
echo "window run passed: $work/window.png"
