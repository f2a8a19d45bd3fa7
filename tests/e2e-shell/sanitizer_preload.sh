# Sourced by the window runs: the environment a sanitizer build of kalvo-pilot needs in a real window.
#
# A sanitizer build checks for leaks at exit, and what the system libraries keep is told apart from
# the app's by library name (tests/sanitizers/lsan.supp). The GL driver that SDL loads is unloaded
# before that, so its allocations would be reported as leaks of a module that is gone, which no
# suppression can name: preloaded, it stays until the end. Its default rasterizer and vertex stage
# run code they generate, which belongs to no library; the plain ones draw the same pictures without.
#
# sanitizerPreload PROGRAM fills the array `preload` with the command prefix (env ...) to run
# PROGRAM with, empty for a build without AddressSanitizer. It fails loudly when what it names is
# missing, instead of running without it. checkPreloadInEffect PID then checks that the running
# program has the driver mapped.

sanitizerPreload() {
    local program=$1 libraries asan multiarch library path
    preload=()
    # The whole list first: a reader that quits at the first match would cut ldd off mid-write.
    libraries=$(ldd "$program") || { echo "FAILED: ldd $program failed" >&2; return 1; }
    [[ $libraries == *libasan* ]] || return 0
    asan=$(awk '/libasan/ { print $3; exit }' <<<"$libraries")
    [ -f "$asan" ] || { echo "FAILED: $program names libasan, but ldd found no file for it" >&2; return 1; }
    multiarch=$(gcc -print-multiarch 2>/dev/null) || multiarch=""
    gldriver=${KALVO_GL_DRIVER:-/usr/lib/$multiarch/dri/swrast_dri.so}
    [ -f "$gldriver" ] || {
        echo "FAILED: the GL driver $gldriver is missing (the sanitizer build's window run preloads it;" \
             "set KALVO_GL_DRIVER to this machine's software rasterizer)" >&2
        return 1
    }
    local preloaded=("$asan") cache
    cache=$(ldconfig -p)
    for library in libGL.so.1 libGLX_mesa.so.0; do
        path=$(awk -v name="$library" '$1 == name { print $NF; exit }' <<<"$cache")
        [ -n "$path" ] || { echo "FAILED: $library is missing (the window run preloads it)" >&2; return 1; }
        preloaded+=("$path")
    done
    preloaded+=("$gldriver")
    preload=(env "LD_PRELOAD=${preloaded[*]}" GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0)
}

checkPreloadInEffect() {
    local pid=$1
    [ ${#preload[@]} -eq 0 ] && return 0
    grep -qF "$gldriver" "/proc/$pid/maps" 2>/dev/null || {
        echo "FAILED: kalvo-pilot ($pid) runs without the preloaded GL driver $gldriver" >&2
        return 1
    }
}
