#!/usr/bin/env bash
# Runs scripts/tour on one device with the programs of this build and checks what it leaves: a
# screenshot of every step, each a picture of the device's size, not a blank one and without the
# placeholder of a missing picture (nor does the console name one), each showing the screen its
# step names (scripts/tour checks what the app said it showed, and fails otherwise), and the two
# index pages naming them all in the order they were taken.
# Usage: tour_runs.sh SOURCE-DIR BUILD-DIR OUT-DIR DEVICE
set -euo pipefail
source=$1
build=$2
out=$3
device=$4
fail() { echo "FAILED: $*"; exit 1; }

status=0
"$source/scripts/tour" --no-build --build-dir "$build" --out "$out" --device "$device" || status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || fail "scripts/tour ended with $status"

[ -f "$out/index.html" ] || fail "no index.html"
[ -f "$out/index.md" ] || fail "no index.md"
# The device's screen, as kalvo-pilot lists it: "iphone4 (640x960, iPhone)".
help=$("$source/scripts/netns-run" "$build/sim/kalvo-pilot" --help)
size=$(sed -n "s/^ *$device (\([0-9]*x[0-9]*\), .*$/\1/p" <<<"$help")
[ -n "$size" ] || fail "kalvo-pilot does not list $device"
! grep -E "picture of the app's own art missing|picture not found" "$out/$device/console.txt" || fail "pictures missing on $device"
listed=$(grep -o "($device/[^)]*\.png)" "$out/index.md" | tr -d '()')
[ "$(echo "$listed" | wc -l)" -eq 23 ] || fail "index.md lists only: $listed"
[ "$(echo "$listed" | sort)" = "$listed" ] || fail "index.md lists the $device steps out of order"
for shot in $listed; do
    [ -f "$out/$shot" ] || fail "index.md names $shot, which is missing"
    grep -qF "src=\"$shot\"" "$out/index.html" || fail "index.html does not show $shot"
    grep -qaF "screenshot: $out/$shot shows " "$out/$device/console.txt" || fail "the app did not say what $shot shows"
    # Its size, its colours, and its pixels of the red of the placeholder's cross
    # (engine/render/RendererChrome.cpp), which no picture has: one read of the file.
    read -r geometry colours crossed < <(convert "$out/$shot" -format '%wx%h %k ' -write info: \
        -alpha off -fill black +opaque "#DB2929" -fill white -opaque "#DB2929" -format '%[fx:int(mean*w*h+0.5)]\n' info:)
    [ "$geometry" = "$size" ] || fail "$shot is $geometry, not $size"
    [ "$colours" -gt 50 ] || fail "$shot is nearly blank ($colours colours)"
    [ "$crossed" -eq 0 ] || fail "$shot shows the placeholder of a missing picture ($crossed pixels of its cross)"
done
# The tour went through the box: the keys and the guide's requests reached it. (The reminder's
# request is not asked for: in the last hour of a broadcast day the programme the tour taps may
# have no successor that day.)
log="$out/$device/requests.jsonl"
for path in /RemoteControl/KeyHandling/sendKey /EPG/Programs/getRange /Live/Channels/getList; do
    grep -qF "\"path\":\"$path\"" "$log" || fail "the box never got $path on $device"
done
# The read-out asked for the volume at the start and again after each of the swipe's two steps.
reads=$(grep -cF '"path":"/RemoteControl/Volume/get"' "$log" || true)
[ "$reads" -ge 3 ] || fail "the box was asked for its volume $reads times on $device, not after the swipe"
echo "tour passed: $out/index.html"
