#!/usr/bin/env bash
# The suite's runner against a stand-in program: a file that crashes the program, hangs it or takes
# its peak past the limit fails and the run goes on at the next file; a refusal needs a line.
#   run.sh <tests/corpus folder> <work folder>
set -euo pipefail
corpus_src=$1; work=$2
rm -rf "$work"; mkdir -p "$work/corpus" "$work/out"
names=(good-1 crash-2 good-3 hang-4 refuse-5 greedy-6 silent-7 good-8 good-9 refuse-10 good-11 refuse-12 zexit-13)
for name in "${names[@]}"; do
    printf '%s\tfiles/%s\tstand-in\tnone\n' "$name" "$name"
done > "$work/corpus/manifest.tsv"
rc=0
ZARNET_CORPUS_FILE_SECONDS=3 /usr/bin/python3 "$corpus_src/run-corpus.py" runner-test "$work/corpus" \
    "$corpus_src/runner-test/program" "$work/out" "$work/table.md" > "$work/log" 2>&1 || rc=$?
fail() { echo "runner test: $*" >&2; cat "$work/log" >&2; exit 1; }
[ $rc -eq 1 ] || fail "exit status $rc, not 1 (files failed)"
verdict() { awk -F'\t' -v n="$1" '$1 == n { print $3 }' "$work/out/verdicts.tsv"; }
expect() { [ "$(verdict "$1")" = "$2" ] || fail "$1 was $(verdict "$1"), not $2"; }
expect good-1 decoded; expect crash-2 failed; expect good-3 decoded; expect hang-4 failed
expect refuse-5 refused; expect greedy-6 failed; expect silent-7 failed; expect good-8 decoded
expect good-9 failed; expect refuse-10 failed; expect good-11 failed; expect refuse-12 failed
note() { awk -F'\t' -v n="$1" '$1 == n { print $5 }' "$work/out/verdicts.tsv"; }
has_note() { note "$1" | grep -qF -- "$2" || fail "$1's note is \"$(note "$1")\", not with \"$2\""; }
has_note good-9 "verdict changed: decoded, its committed verdict is refused (cannot read good-9: why)"
has_note refuse-10 "verdict changed: refused (cannot read refuse-10: why), its committed verdict is decoded"
has_note good-11 "verdict changed: no committed verdict"
has_note refuse-12 "verdict changed: refused as \"cannot read refuse-12: why\", committed as \"cannot read refuse-12 at all\""
expect zexit-13 decoded
grep -q "failed: the program ended with exit status 3 after its last file" "$work/log" || fail "the failing exit not named"
grep -q "failed: gone-13 has a line in .* and is no file of the manifest" "$work/log" || fail "the stale line not named"
# The judge's own verdict stays beside, for verdicts.py print.
awk -F'\t' '$1 == "good-9" && $6 == "decoded"' "$work/out/verdicts.tsv" | grep -q . || fail "good-9's judged verdict lost"
grep -q 'crash-2	stand-in	failed	0	crash' "$work/out/verdicts.tsv" || fail "crash-2 not named a crash"
grep -q 'hang-4	stand-in	failed	0	hang' "$work/out/verdicts.tsv" || fail "hang-4 not named a hang"
grep -q 'greedy-6.*peak 2048 MiB, above 1.25 GiB' "$work/out/verdicts.tsv" || fail "greedy-6 not named a peak"
# The logged line comes back unescaped, and the table groups the refusal under it.
grep -qF -- "- cannot read refuse-5:	why (1: refuse-5)" "$work/table.md" || fail "refusal line missing from the table"
grep -q '| stand-in | 13 | 4 | 1 | 8 |' "$work/table.md" || fail "counts wrong in the table"
# Started at 0, again after the crash, the hang and the peak.
[ "$(tr '\n' ' ' < "$work/out/launches")" = "0 2 4 6 " ] || fail "launches $(tr '\n' ' ' < "$work/out/launches")"
echo "runner test: passed"
