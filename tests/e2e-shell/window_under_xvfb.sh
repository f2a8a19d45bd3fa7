#!/usr/bin/env bash
# Runs of kalvo-pilot in a real SDL window under Xvfb, driven by real X input.
#  1. The demo: xdotool clicks the demo's text field, types into it and presses Escape (the
#     back key); the run's own script then takes a screenshot and quits.
#  2. The app's flows (given the emulator and netns-run): inside a private network namespace,
#     the app starts against two emulated boxes and xdotool works it as a person would: a click
#     picks a box in the start's search, the computer's keys work the remote, a click on the
#     d-pad, a drag for a swipe, typing in the keyboard popup, a click that opens the timeline.
#     The emulator's request log must hold every key as it stands, and the timeline's requests;
#     then a picture of the window is taken (ImageMagick's import).
# Skips itself (77) without Xvfb or xdotool.
# Usage: window_under_xvfb.sh PATH-TO-KALVO-PILOT WORK-FOLDER [PATH-TO-KALVO-BOX-SIM NETNS-RUN]
set -euo pipefail
remotePart=false
if [ "${1:-}" = "--flows" ]; then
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
. "$(dirname "$0")/sanitizer_preload.sh"
sanitizerPreload "$pilot" || exit 1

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
# Sets wid to the app's window once it shows. The whole answer is read before its first line is
# taken: a reader that quits early would kill xdotool mid-write, and pipefail would fail the run.
awaitWindow() {
    local windows
    windows=$(timeout 20 xdotool search --sync --onlyvisible --name "Kalvo Player Pilot") || windows=""
    wid=${windows%%$'\n'*}
    [ -n "$wid" ] || { echo "no window"; cat "$work/out.txt"; exit 1; }
}

if $remotePart; then
    boxsim=$3
    "$boxsim" --box 127.0.0.2:80 --box 127.0.0.3:80 --content 127.0.0.1:8080 --mx-scale 0.01 --promo off --log "$work/requests.jsonl" >"$work/box.txt" 2>&1 &
    boxpid=$!
    for _ in $(seq 100); do
        grep -qx ready "$work/box.txt" && break
        sleep 0.05
    done
    grep -qx ready "$work/box.txt" || { echo "kalvo-box-sim did not start:"; cat "$work/box.txt"; exit 1; }
    mkdir -p "$work/documents"
    # Instructions seen already, so that nothing covers the screens; no box known yet.
    echo '{"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"stbList":[],"stbActive":"000.000.000.000"}' >"$work/documents/data.js"
    printf 'wait 90000\nquit\n' >"$work/script.txt"
    SDL_AUDIODRIVER=dummy "${preload[@]}" "$pilot" --device iphone4 --network wifi --content-server 127.0.0.1:8080 --documents "$work/documents" --temp "$work/tmp" \
        --script "$work/script.txt" --screenshots "$work" >"$work/out.txt" 2>&1 &
    pilotpid=$!
    awaitWindow
    checkPreloadInEffect "$pilotpid" || exit 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # A point of the 320 x 480 content (the 640 x 960 screen letterboxed into the window) in
    # window pixels.
    at() {
        awk -v w="$WIDTH" -v h="$HEIGHT" -v x="$1" -v y="$2" 'BEGIN {
            s = w / 640; if (h / 960 < s) s = h / 960;
            printf "%d %d\n", (w - 640 * s) / 2 + 2 * x * s, (h - 960 * s) / 2 + 2 * y * s }'
    }
    click() {
        read -r px py < <(at "$1" "$2")
        xdotool mousemove --window "$wid" "$px" "$py" click 1
    }
    # The keys the box has got so far, in order.
    sent() {
        grep -F '"path":"/RemoteControl/KeyHandling/sendKey"' "$work/requests.jsonl" | grep -o '"query":{"key":"[^"]*"' | sed 's/.*"key":"//; s/"$//' | tr '\n' ' '
    }
    expected=""
    # Waits until the box has got the keys expected so far plus these.
    awaitKeys() {
        expected="$expected $*"
        for _ in $(seq 50); do
            [ "$(echo $(sent))" = "$(echo $expected)" ] && return 0
            sleep 0.1
        done
        fail "the box got \"$(sent)\", not \"$expected\""
    }
    # How often the app has logged the analytics event NAME; true once that is at least COUNT.
    timesLogged() { grep -cF "\"event\":\"$1\"" "$work/documents/analytics.jsonl" 2>/dev/null || true; }
    logged() { [ "$(timesLogged "$1")" -ge "$2" ]; }
    # True once the box has got every key expected so far plus these (set by clickForKeys).
    keysArrived() { [ "$(echo $(sent))" = "$(echo $expected $*)" ]; }
    # Clicks at a content point until CHECK... holds. On a loaded machine a click can come while the
    # screen under it is still settling in and press nothing; it is given again then. A click that
    # pressed something turns CHECK true within the wait, so it is never repeated.
    clickUntil() {
        local x=$1 y=$2 attempt
        shift 2
        for attempt in 1 2 3; do
            click "$x" "$y"
            for _ in $(seq 40); do
                "$@" && return 0
                sleep 0.1
            done
            echo "click $attempt at $x,$y pressed nothing yet ($*)"
        done
        fail "three clicks at $x,$y pressed nothing: $*"
    }
    # A click on a remote key until the box has got its keys.
    clickForKeys() {
        local x=$1 y=$2
        shift 2
        clickUntil "$x" "$y" keysArrived "$@"
        expected="$expected $*"
    }
    awaitRequest() {
        for _ in $(seq "${2:-100}"); do
            grep -qF "\"path\":\"$1\"" "$work/requests.jsonl" && return 0
            sleep 0.1
        done
        fail "the box never got $1"
    }

    # The start: the splash, then the options popup, whose search finds both boxes.
    for _ in $(seq 100); do
        [ "$(grep -cF '"path":"/Main/State/get"' "$work/requests.jsonl" 2>/dev/null)" -ge 2 ] && break
        sleep 0.1
    done
    sleep 1.5
    # Pick the box of the second row (the one that answered first).
    clickUntil 100 249 grep -qF 'build custom: remote_menu' "$work/out.txt"
    sleep 0.8
    xdotool mousemove --window "$wid" $((WIDTH / 2)) 5
    # The computer's keys, each the remote key it stands for.
    for pair in Up:up Return:ok 5:5 Page_Up:channel_up plus:volume_up BackSpace:back XF86AudioMute:mute; do
        xkey=${pair%%:*}
        remote=${pair#*:}
        xdotool key --delay 80 "$xkey"
        await "is the remote's $remote"
        if [ "$remote" = volume_up ]; then awaitKeys volume_up volume_up; else awaitKeys "$remote"; fi
        sleep 0.3
    done
    # The d-pad's pad again (the keys above left the tv pad showing), a click on its "down".
    multi=$(timesLogged Remote_Multi)
    clickUntil 120 90 logged Remote_Multi $((multi + 1))
    sleep 0.5
    clickForKeys 160 340 down
    # A drag to the right beside the d-pad: the volume swipe.
    read -r x1 y1 < <(at 10 190)
    read -r x2 _ < <(at 170 190)
    xdotool mousemove --window "$wid" "$x1" "$y1" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$wid" $((x1 + (x2 - x1) * step / 8)) "$y1"
        sleep 0.04
    done
    xdotool mouseup 1
    awaitKeys volume_up volume_up # a volume swipe is two steps
    sleep 1.2
    # The keyboard popup from the digit pad: the computer's typing goes to the box letter by letter.
    abc=$(timesLogged 'Enter: Remote_Abc')
    clickUntil 280 90 logged 'Enter: Remote_Abc' $((abc + 1))
    sleep 0.5
    clickUntil 300 339 logged 'Enter: Remote_Abc_Keyboard' 1
    sleep 1.2
    xdotool type --delay 150 "Kalvo"
    awaitKeys K a l v o
    xdotool key Return
    awaitKeys ok
    sleep 1
    # The timeline, from the menu: it asks the box for the programmes.
    clickUntil 100 44 logged 'Enter: Epg' 1
    awaitRequest /EPG/Programs/getRange
    sleep 2
    import -window "$wid" "$work/timeline.png"
    size=$(stat -c %s "$work/timeline.png")
    [ "$size" -gt 20000 ] || fail "the window's picture is nearly empty ($size bytes)"
    grep -q 'Sound Button' "$work/out.txt" || fail "the keys did not click as taps do"
    echo "sent: $(sent)"
    echo "flows passed: $work/timeline.png"
    exit 0
fi

cat >"$work/script.txt" <<'SCRIPT'
# The X input arrives meanwhile; then the app's own screenshot and the end.
wait 15000
screenshot window
quit
SCRIPT
SDL_AUDIODRIVER=dummy "${preload[@]}" "$pilot" --demo --device iphone4 --network wifi --documents "$work/documents" --temp "$work/tmp" \
    --script "$work/script.txt" --screenshots "$work" >"$work/out.txt" 2>&1 &
pilotpid=$!

awaitWindow
checkPreloadInEffect "$pilotpid" || exit 1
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

# The flows, in a namespace of their own (the app searches by multicast at start).
if [ $# -ge 4 ]; then
    status=0
    "$4" "$0" --flows "$pilot" "$work/flows" "$3" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi
