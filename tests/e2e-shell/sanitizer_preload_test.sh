#!/usr/bin/env bash
# The window runs' sanitizer check (sanitizer_preload.sh) with stand-ins for ldd and ldconfig on
# PATH: an ldd that names libasan at once and writes the rest of its long list after a pause (as a
# loaded machine does), one without libasan, one that fails, and a missing GL driver. A check that
# reads only the start of ldd's list, or runs without the preload it names, fails here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
touch "$work/libasan.so.8" "$work/libGL.so.1" "$work/libGLX_mesa.so.0" "$work/swrast_dri.so"

cat >"$work/bin/ldconfig" <<STANDIN
#!/usr/bin/env bash
echo "3 libs found in cache \\\`/etc/ld.so.cache'"
echo "	libGL.so.1 (libc6,x86-64) => $work/libGL.so.1"
echo "	libGLX_mesa.so.0 (libc6,x86-64) => $work/libGLX_mesa.so.0"
STANDIN
# ldd PROGRAM: the program's name says which list to write.
cat >"$work/bin/ldd" <<STANDIN
#!/usr/bin/env bash
case "\$1" in
    *failing*) echo "ldd: \$1: not a dynamic executable" >&2; exit 1 ;;
    *plain*) echo "	libSDL2-2.0.so.0 => /lib/libSDL2-2.0.so.0 (0x1)" ;;
    *)
        echo "	linux-vdso.so.1 (0x1)"
        echo "	libasan.so.8 => $work/libasan.so.8 (0x2)"
        sleep 0.5
        for i in \$(seq 200); do echo "	libsomething-\$i.so.0 => /lib/libsomething-\$i.so.0 (0x\$i)"; done
        ;;
esac
STANDIN
chmod +x "$work/bin/ldd" "$work/bin/ldconfig"
export PATH="$work/bin:$PATH"

failures=0
# check NAME PROGRAM DRIVER EXPECTED-STATUS EXPECTED-PRELOAD (a word the preload must hold, or "none")
check() {
    local name=$1 program=$2 driver=$3 expectedStatus=$4 expectedPreload=$5 status=0
    local output
    output=$(KALVO_GL_DRIVER=$driver bash -c '
        set -euo pipefail
        . "$1"
        sanitizerPreload "$2"
        printf "%s\n" "${preload[*]:-none}"' check "$here/sanitizer_preload.sh" "$program" 2>&1) || status=$?
    if [ "$status" -ne "$expectedStatus" ]; then
        echo "FAILED: $name: status $status, not $expectedStatus: $output"
        failures=$((failures + 1))
    elif [[ $output != *"$expectedPreload"* ]]; then
        echo "FAILED: $name: the preload is \"$output\", without \"$expectedPreload\""
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}
check "a slow ldd naming libasan" "$work/sanitized-pilot" "$work/swrast_dri.so" 0 "GALLIUM_DRIVER=softpipe"
check "the preload names every library" "$work/sanitized-pilot" "$work/swrast_dri.so" 0 \
    "LD_PRELOAD=$work/libasan.so.8 $work/libGL.so.1 $work/libGLX_mesa.so.0 $work/swrast_dri.so"
check "a build without the sanitizers" "$work/plain-pilot" "$work/swrast_dri.so" 0 "none"
check "a missing GL driver fails loudly" "$work/sanitized-pilot" "$work/missing_dri.so" 1 "the GL driver $work/missing_dri.so is missing"
check "a failing ldd fails loudly" "$work/failing-pilot" "$work/swrast_dri.so" 1 "ldd $work/failing-pilot failed"
[ "$failures" -eq 0 ]
