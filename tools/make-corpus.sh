#!/usr/bin/env bash
# Makes one kind of the outside-files suite (tests/corpus/<kind>/) with the tools users make such
# files with, into the cache beside the dependencies, and prints the folder as its last line.
#   tools/make-corpus.sh <kind>
# The folder is <root>/corpus/<kind>-<hash>, the hash taken over the kind's folder and the versions
# its tools.txt names, so a changed generator or an upgraded tool makes the files anew. What only
# reads the files (the judge, the Windows program, the committed verdicts) is left out of the hash. It is made
# in <folder>.tmp and renamed when complete: an interrupted making is never reused. Makings of one
# kind are serialised by a lock.
# Environment: ZARNET_DEPS_CACHE (cache root, default /var/cache/zarnet-deps), ZARNET_JOBS (worker
# processes the generator may use, default nproc).
set -euo pipefail
shopt -s inherit_errexit
[ $# -eq 1 ] || { echo "usage: $0 <kind>" >&2; exit 2; }
kind=$1
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
src=$top/tests/corpus/$kind
[ -x "$src/make" ] || { echo "corpus[$kind]: no generator $src/make" >&2; exit 2; }
root=${ZARNET_DEPS_CACHE:-/var/cache/zarnet-deps}/corpus
export ZARNET_JOBS=${ZARNET_JOBS:-$(nproc)}

say() { printf 'corpus[%s]: %s\n' "$kind" "$*" >&2; }

# The recipe: every file of the kind's folder, and what each line of tools.txt prints.
recipe() {
    (cd "$src" && find . -type f ! -name judge.py ! -name verdicts.tsv ! -name '*.cpp' ! -name CMakeLists.txt -print0 |
        LC_ALL=C sort -z | xargs -0 -r sha256sum)
    if [ -f "$src/tools.txt" ]; then
        while IFS= read -r command; do
            [ -z "$command" ] || [ "${command:0:1}" = "#" ] && continue
            printf '%s => ' "$command"
            bash -c "$command" 2>&1 || echo "(exit $?)"
        done < "$src/tools.txt"
    fi
}
hash=$(recipe | sha256sum | cut -c1-12)
out=$root/$kind-$hash
if [ -f "$out/manifest.tsv" ]; then
    echo "$out"
    exit 0
fi

mkdir -p "$root"
exec 8>"$root/.$kind.lock"
flock 8
if [ -f "$out/manifest.tsv" ]; then
    echo "$out"
    exit 0
fi
rm -rf "$out.tmp"
mkdir -p "$out.tmp/files" "$out.tmp/reference"
recipe > "$out.tmp/recipe.txt"
say "making $out ($ZARNET_JOBS jobs)"
started=$(date +%s)
if ! "$src/make" "$out.tmp" >&2; then
    say "error: the generator failed; its partial output is in $out.tmp"
    exit 1
fi
[ -s "$out.tmp/manifest.tsv" ] || { say "error: the generator wrote no manifest.tsv"; exit 1; }
mv -T "$out.tmp" "$out"
say "made $(wc -l < "$out/manifest.tsv") files in $(( $(date +%s) - started )) s"
echo "$out"
