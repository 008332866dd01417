#!/usr/bin/env bash
# Compiles one HLSL shader with the project's compiler under Wine, reusing the bytecode of an
# earlier compile of the same inputs (compiler, arguments, source and headers, by content) from a
# cache folder shared by every build folder. An empty cache folder compiles every time.
#   compile-shader.sh <cache folder> <Wine prefix> <compiler.exe> <output> <source> <headers> -- <compiler arguments...>
# <headers> is a |-separated list of the files the source may include.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 7 ] && [ "$7" = -- ] || { echo "usage: $0 <cache> <prefix> <compiler> <output> <source> <headers> -- <arguments...>" >&2; exit 2; }
cache=$1 prefix=$2 compiler=$3 output=$4 source=$5 headers=$6
shift 7

# compile <output> <arguments...>
compile() {
    local out=$1; shift
    "$here/wine-run.sh" --prefix "$prefix" --no-display --timeout 120 "$compiler" "$@" -o "$out" "$source"
}
if [ -z "$cache" ]; then
    compile "$output" "$@"
    exit
fi

key=$(
    {
        echo "shader cache 1"
        sha256sum < "$compiler"
        printf '%s\n' "$@"
        sha256sum < "$source"
        IFS='|' read -r -a files <<<"$headers"
        for f in "${files[@]}"; do
            [ -n "$f" ] || continue
            printf '%s\n' "$(basename "$f")"
            sha256sum < "$f"
        done
    } | sha256sum | cut -c1-32
)
cached="$cache/$key.dxbc"
if [ -f "$cached" ]; then
    cp "$cached" "$output.tmp" && mv -f "$output.tmp" "$output"
    exit 0
fi
mkdir -p "$cache"
rm -f "$output.tmp"
compile "$output.tmp" "$@"
[ -s "$output.tmp" ] || { echo "compile-shader: the compiler wrote no bytecode for $source" >&2; exit 1; }
cp "$output.tmp" "$cached.$$" && mv -f "$cached.$$" "$cached"
mv -f "$output.tmp" "$output"
