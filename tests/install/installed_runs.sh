#!/usr/bin/env bash
# Checks an installed tree as a user would meet it, inside a private network namespace (run it
# under scripts/netns-run): every program prints "NAME VERSION" for --version and ends with 2 on
# wrong arguments; kalvo-pilot runs
# headless from there with the pictures and sounds found beside it, and without them (a copy of
# the program elsewhere) refuses to start with a clear error; the man pages read as man pages;
# the bash completion completes commands, options, key names and saved boxes, and it and the zsh
# one know every command, option and key that kalvo-cli's --help names; the desktop entry, its
# icon and the metainfo are where the desktop looks for them.
# Usage: installed_runs.sh [--install BUILD-DIR] PREFIX VERSION-FILE (the build's version/version.txt)
#   --install  first installs BUILD-DIR into PREFIX (cmake --install), anew
set -euo pipefail
if [ "${1:-}" = "--install" ]; then
    rm -rf "$3"
    cmake --install "$2" --prefix "$3" >/dev/null
    shift 2
fi
prefix=$1
version=$(cat "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

for program in kalvo-pilot kalvo-box-sim kalvo-cli tv_grab_kalvo; do
    printed=$("$prefix/bin/$program" --version)
    [ "$printed" = "$program $version" ] || fail "$program --version printed \"$printed\", not \"$program $version\""
    status=0
    "$prefix/bin/$program" --no-such-option >/dev/null 2>&1 || status=$?
    [ $status -eq 2 ] || fail "$program --no-such-option ended with $status, not 2 (wrong arguments)"
done

# A headless start of the app from the installed tree: the start screen, no picture missing.
printf 'wait 1500\nscreenshot start\n' >"$work/start.txt"
status=0
SDL_AUDIODRIVER=dummy "$prefix/bin/kalvo-pilot" --headless --network wifi --documents "$work/documents" --temp "$work/tmp" \
    --script "$work/start.txt" --screenshots "$work" >"$work/console.txt" 2>&1 || status=$?
[ $status -eq 0 ] || { cat "$work/console.txt"; fail "the installed kalvo-pilot ended with $status"; }
! grep -E "ERROR|picture not found|sound not found|font .* not found" "$work/console.txt" || fail "the installed kalvo-pilot missed files"
[ -f "$work/start.png" ] || fail "no screenshot"
[ "$(identify -format %k "$work/start.png")" -gt 50 ] || fail "the start screen is nearly blank"
# Without its pictures and sounds beside it, the program says so and does not start.
mkdir -p "$work/elsewhere/bin"
cp "$prefix/bin/kalvo-pilot" "$work/elsewhere/bin/"
status=0
"$work/elsewhere/bin/kalvo-pilot" --headless --documents "$work/documents" --temp "$work/tmp" >"$work/moved.txt" 2>&1 || status=$?
[ $status -eq 1 ] || fail "kalvo-pilot without its pictures ended with $status, not 1"
grep -qF "kalvo-pilot: the app's pictures and sounds are missing: neither $work/elsewhere/share/kalvo-pilot nor $work/elsewhere/assets holds them" "$work/moved.txt" ||
    { cat "$work/moved.txt"; fail "kalvo-pilot without its pictures did not say where it looked"; }

for program in kalvo-pilot kalvo-box-sim kalvo-cli tv_grab_kalvo; do
    page="$prefix/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "no man page $page"
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man-warnings.txt")
    [ ! -s "$work/man-warnings.txt" ] || { cat "$work/man-warnings.txt"; fail "$page has warnings"; }
    # Matched in the shell: a reader quitting at the first match cuts the writer off mid-write.
    [[ $text == *--version* ]] || fail "$page does not tell of --version"
done
text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/kalvo-cli.1.gz")
[[ $text == *"~/.local/share/kalvo-pilot"* ]] || fail "kalvo-cli's man page names the builder's home"

for file in share/applications/pl.kalvo.pilot.desktop share/icons/hicolor/scalable/apps/pl.kalvo.pilot.svg share/metainfo/pl.kalvo.pilot.metainfo.xml \
    share/bash-completion/completions/kalvo-cli share/zsh/vendor-completions/_kalvo-cli share/doc/kalvo-pilot/copyright share/kalvo-pilot/Audio/Tock.wav; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done

# The completions know every command, option and key kalvo-cli's help names.
cli="$prefix/bin/kalvo-cli"
words=$( {
    "$cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NF && !/:$/ { print $1 }'
    for help in "--help" "discover --help" "guide --help"; do
        $cli $help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,'
    done
    "$cli" key --help | sed -n 's/.*Keys, in any case: //p' | tr ' ' '\n'
} | sort -u)
for completion in share/bash-completion/completions/kalvo-cli share/zsh/vendor-completions/_kalvo-cli; do
    for word in $words; do
        grep -qwF -- "$word" "$prefix/$completion" || fail "$completion does not know $word"
    done
done
if command -v zsh >/dev/null; then
    zsh -n "$prefix/share/zsh/vendor-completions/_kalvo-cli" || fail "the zsh completion does not parse"
fi

# The bash completion at work: the line so far, and what it must offer (all of it).
mkdir -p "$work/boxes"
cat >"$work/boxes/data.js" <<'JSON'
{"stbList":[{"ip":"192.168.1.20","name":"Salon duży"},{"ip":"192.168.1.21","name":"Sypialnia"},{"ip":"10.0.0.9","name":"$(touch PWNED)"}],"stbActive":"192.168.1.20"}
JSON
complete_line() {
    (
        PATH="$prefix/bin:$PATH"
        cd "$work"
        source "$prefix/share/bash-completion/completions/kalvo-cli"
        read -r -a COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _kalvo_cli
        printf '%s\n' "${COMPREPLY[@]}"
    )
}
docs="--documents $work/boxes"
while IFS='|' read -r line offered; do
    got=$(complete_line "$line")
    IFS=',' read -r -a expected <<<"$offered"
    for want in "${expected[@]}"; do
        grep -qxF -- "$want" <<<"$got" || fail "completing \"$line\" offers \"$(echo $got)\", not \"$want\""
    done
done <<LINES
kalvo-cli |discover,boxes,key,guide,unrecord
kalvo-cli --|--documents,--json,--version,--timeout
kalvo-cli gu|guide
kalvo-cli discover --|--save,--time,--until,--json
kalvo-cli $docs key |192.168.1.20,Salon duży,192.168.1.21,Sypialnia,\$(touch PWNED)
kalvo-cli $docs state Sy|Sypialnia
kalvo-cli $docs key Sypialnia vol|volume_up,volume_down
kalvo-cli key 192.168.1.20 ok KEY_|KEY_SPACE
kalvo-cli guide 192.168.1.20 --|--days,--xmltv
LINES
[ ! -e "$work/PWNED" ] || fail "the completion ran what a saved box's name holds"
[ -z "$(complete_line "kalvo-cli $docs boxes ")" ] || fail "boxes takes no box"
echo "installed tree passed: $prefix"
