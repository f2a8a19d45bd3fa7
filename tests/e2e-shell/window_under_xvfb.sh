#!/usr/bin/env bash
# Runs of kalvo-pilot in a real SDL window under Xvfb, driven by real X input.
#  1. The demo: xdotool clicks the demo's text field, types into it and presses Escape (the
#     back key); the run's own script then takes a screenshot and quits.
#  2. The remote (given the emulator and netns-run): inside a private network namespace, the
#     app starts against kalvo-box-sim, reaches the remote, and xdotool presses keys of the
#     computer's keyboard; the emulator's request log must hold the remote keys they stand for.
# Skips itself (77) without Xvfb or xdotool.
# Usage: window_under_xvfb.sh PATH-TO-KALVO-PILOT WORK-FOLDER [PATH-TO-KALVO-BOX-SIM NETNS-RUN]
set -euo pipefail
remotePart=false
if [ "${1:-}" = "--remote-keys" ]; then
    remotePart=true
    shift
fi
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
boxpid=""
cleanup() {
    [ -n "$pilotpid" ] && kill "$pilotpid" 2>/dev/null || true
    [ -n "$boxpid" ] && kill "$boxpid" 2>/dev/null || true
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

# Waits until the app has written a line (each step waits for the previous one to arrive, so
# that a slow machine only makes the run slower).
await() {
    for _ in $(seq "${2:-100}"); do
        grep -qF "$1" "$work/out.txt" && return 0
        sleep 0.1
    done
    echo "FAILED: waited in vain for: $1"
    cat "$work/out.txt"
    exit 1
}
fail() { echo "FAILED: $*"; exit 1; }

if $remotePart; then
    boxsim=$3
    "$boxsim" --box 127.0.0.2:80 --content 127.0.0.1:8080 --mx-scale 0.01 --promo off --log "$work/requests.jsonl" >"$work/box.txt" 2>&1 &
    boxpid=$!
    for _ in $(seq 100); do
        grep -qx ready "$work/box.txt" && break
        sleep 0.05
    done
    grep -qx ready "$work/box.txt" || { echo "kalvo-box-sim did not start:"; cat "$work/box.txt"; exit 1; }
    mkdir -p "$work/documents"
    # Instructions seen already, so that nothing covers the remote.
    echo '{"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"stbList":[],"stbActive":"000.000.000.000"}' >"$work/documents/data.js"
    printf 'wait 60000\nquit\n' >"$work/script.txt"
    SDL_AUDIODRIVER=dummy "$pilot" --device iphone4 --network wifi --content-server 127.0.0.1:8080 --documents "$work/documents" --temp "$work/tmp" \
        --script "$work/script.txt" --screenshots "$work" >"$work/out.txt" 2>&1 &
    pilotpid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Kalvo Player Pilot" | head -n1)
    [ -n "$wid" ] || { echo "no window"; cat "$work/out.txt"; exit 1; }
    # The start: the splash, the options popup's 12 s search, then the menu and the remote.
    for _ in $(seq 300); do
        grep -qF 'build custom: remote_menu' "$work/out.txt" && break
        if grep -qF 'no popup module: options' "$work/out.txt"; then
            echo "the options popup is not in this build yet: the start cannot reach the remote: skipped"
            exit 77
        fi
        sleep 0.1
    done
    await 'build custom: remote_menu' 1
    sleep 0.5
    # The pointer over the window gives it the keyboard.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --window "$wid" $((WIDTH / 2)) 5
    expected=""
    for pair in Up:up Return:ok 5:5 Page_Up:channel_up plus:volume_up BackSpace:back XF86AudioMute:mute; do
        xkey=${pair%%:*}
        remote=${pair#*:}
        xdotool key --delay 80 "$xkey"
        await "is the remote's $remote"
        sleep 0.3
        expected="$expected $remote"
        [ "$remote" = volume_up ] && expected="$expected volume_up"
    done
    sleep 1
    sent=$(grep -F '"path":"/RemoteControl/KeyHandling/sendKey"' "$work/requests.jsonl" | grep -o '"query":{"key":"[^"]*"' | sed 's/.*"key":"//; s/"$//' | tr '\n' ' ')
    echo "sent: $sent"
    [ "$(echo $sent)" = "$(echo $expected)" ] || fail "the box got \"$sent\", not \"$expected\""
    grep -q 'Sound Button' "$work/out.txt" || fail "the keys did not click as taps do"
    echo "remote keys passed"
    exit 0
fi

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
[ "$status" -eq 0 ] || fail "kalvo-pilot ended with $status"
grep -q 'demo: field editing "o" = "Kalvo"' "$work/out.txt" || fail "the typed text did not reach the field"
grep -q 'demo: field editing -1 = "Kalv"' "$work/out.txt" || fail "backspace did not reach the field"
grep -q 'demo: back key' "$work/out.txt" || fail "Escape did not reach the app as the back key"
[ -f "$work/window.png" ] || fail "no screenshot"
size=$(stat -c %s "$work/window.png")
[ "$size" -gt 20000 ] || fail "the screenshot is nearly empty ($size bytes)"
echo "window run passed: $work/window.png"

# The remote's keys, in a namespace of their own (the app searches by multicast at start).
if [ $# -ge 4 ]; then
    status=0
    "$4" "$0" --remote-keys "$pilot" "$work/remote" "$3" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi
