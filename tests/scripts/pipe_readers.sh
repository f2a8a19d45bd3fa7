#!/usr/bin/env bash
# Our shell scripts never read a pipe with a reader that may quit before its writer is done
# (grep -q, grep -m, head, sed ...q, awk ... exit): under `set -o pipefail` the writer then dies of
# SIGPIPE and the check is false however the text reads, only on some runs (a slow writer, a long
# text). Capture the text first and match it in the shell, or read a file.
# Usage: pipe_readers.sh SOURCE-DIR
set -euo pipefail
cd "$1"
# Every tracked shell script: the *.sh files and the scripts without a suffix that bash runs.
mapfile -t scripts < <(git ls-files -- '*.sh' 'scripts/*' '.ci/*' 2>/dev/null || find . -name '*.sh' -o -path './scripts/*' -type f)
found=0
for script in "${scripts[@]}"; do
    [ -f "$script" ] || continue
    [ "$script" = tests/scripts/pipe_readers.sh ] && continue # its own pattern
    first=$(head -c 64 "$script")
    [[ $script == *.sh || $first == '#!'*sh* ]] || continue
    # A pipe into an early reader; `|| ` is not a pipe.
    hits=$(grep -nE '(^|[^|])\|[[:space:]]*(grep[[:space:]]+(-[a-zA-Z]*[qm]|--quiet|--max-count)|head\b|sed[[:space:]]+-n[^|]*q|awk[^|]*\bexit\b)' "$script" || true)
    if [ -n "$hits" ]; then
        printf '%s:\n%s\n' "$script" "$hits"
        found=1
    fi
done
[ "$found" -eq 0 ] || { echo "FAILED: these pipes may cut their writer off (see the top of $0)"; exit 1; }
echo "no pipe into an early reader in ${#scripts[@]} scripts"
