#!/usr/bin/env bash
# Sets the machine up for the 64-bit build (tools/setup.sh x86_64), then runs the engine's
# benchmark and the plain Direct3D 11 limit program under Wine on a private display, runs
# interleaved, and prints one table of medians (figure, engine, limit, ratio), also written to
# build/x86_64/artifacts/bench.md. A third program, the same sprites through SDL2's own renderer
# (bench/sdl/, on the SDL2 that tools/build-sdl2.sh cross-builds from Debian's source package),
# gives the one-sample sprite and empty-frame rows a peer's column.
#   tools/bench.sh            ZARNET_BENCH_RUNS (default 3) runs of each; ZARNET_BENCH_SECONDS per figure
#   ZARNET_BENCH_NO_SETUP=1   uses the existing build as it is
#   ZARNET_BENCH_CPUS=4-7     pins the programs and their display to these CPUs (taskset -c)
#   ZARNET_BENCH_FRAMES       frames each figure takes at least (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "${ZARNET_BENCH_NO_SETUP:-0}" = 1 ] || "$top/tools/setup.sh" x86_64
build="$top/build/x86_64"
bin="$build/bin"
runs=${ZARNET_BENCH_RUNS:-3}
for program in ZarnetBench.exe ZarnetLimit.exe; do
    [ -f "$bin/$program" ] || { echo "bench: $bin/$program is missing; build first" >&2; exit 1; }
done

# The SDL2 peer, made here: nothing else in the build uses SDL2. Without it the column stays empty.
sdl_program=""
sdl_version="-"
if sdl=$("$top/tools/build-sdl2.sh" | tail -n 1) \
    && x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -I"$top" -I"$sdl/include/SDL2" "$top/bench/sdl/SdlSprites.cpp" \
        -o "$bin/ZarnetSdl.exe" -mwindows -static -L"$sdl/lib" -lSDL2 -lm -luser32 -lgdi32 -lwinmm -limm32 -lole32 \
        -loleaut32 -lversion -luuid -ladvapi32 -lsetupapi -lshell32 -ldinput8; then
    sdl_program=ZarnetSdl.exe
    sdl_version=$(cat "$sdl/version.txt")
else
    echo "bench: the SDL2 peer could not be built; its column stays empty" >&2
fi

. "$top/tools/wine-env.sh"
work="$build/bench-runs"
rm -rf "$work"
mkdir -p "$work" "$build/artifacts"
zarnet_wine_env "$build/wineprefix"
zarnet_wine_prefix
# The programs and their display on the same CPUs, when asked: the machine's other load then
# falls on both alike.
pin=()
[ -n "${ZARNET_BENCH_CPUS:-}" ] && pin=(taskset -c "$ZARNET_BENCH_CPUS")
xvfb_pid=""
cleanup() {
    "$ZARNET_WINESERVER" -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    pidfile=$(mktemp)
    display=$(zarnet_start_xvfb "$pidfile")
    xvfb_pid=$(cat "$pidfile"); rm -f "$pidfile"
    export DISPLAY=":$display"
    [ ${#pin[@]} -gt 0 ] && taskset -pc "$ZARNET_BENCH_CPUS" "$xvfb_pid" >/dev/null
fi
# One server for every run, as in the test session: no run pays for starting Wine's server.
"$ZARNET_WINESERVER" -p

# One run of a program in a folder of its own; its figures land in <name>.txt there.
run() {
    local name=$1 program=$2; shift 2
    local dir="$work/$name"
    mkdir -p "$dir"
    if [ "$name" != "${name#engine-1-}" ]; then
        # The user's way to a single-sample scene: the WARP driver type, on which the
        # multisampling probe asks for one sample.
        zarnet_one_sample_config "$dir"
    fi
    (cd "$dir" && env "$@" ZARNET_BENCH_OUT="result.txt" \
        "${pin[@]}" "$top/tools/wine-run.sh" --prefix "$build/wineprefix" --timeout 300 "$bin/$program" >/dev/null 2>&1) \
        || echo "bench: $name exited with $?" >&2
    local ended
    ended=$(date +%s.%N)
    touch "$dir/result.txt"
    # From the last figure (its wall-clock time) to the end of the process.
    awk -v ended="$ended" '$1 == "end_clock" { printf "exit_s %.6f\n", ended - $2 }' "$dir/result.txt" >> "$dir/result.txt"
    cp "$dir/result.txt" "$work/$name.txt"
    rm -rf "$dir"
}

# Engine and limit alternate, so the machine's load falls on both alike.
for i in $(seq 1 "$runs"); do
    echo "bench: round $i of $runs" >&2
    for samples in 4 1; do
        run "engine-$samples-$i" ZarnetBench.exe ZARNET_BENCH_MODE=frames
        run "limit-$samples-$i" ZarnetLimit.exe ZARNET_BENCH_LIMIT_SAMPLES=$samples
    done
    [ -z "$sdl_program" ] || run "sdl-1-$i" "$sdl_program"
    run "decode-$i" ZarnetBench.exe ZARNET_BENCH_MODE=decode
    run "archive-$i" ZarnetBench.exe ZARNET_BENCH_MODE=archive
done

python3 - "$work" "$build/artifacts/bench.md" "$sdl_version" <<'PY'
import glob, os, statistics, sys
work, out, sdl_version = sys.argv[1], sys.argv[2], sys.argv[3]

def figures(prefix):
    values = {}
    for path in sorted(glob.glob(os.path.join(work, prefix + "-*.txt"))):
        for line in open(path):
            parts = line.split()
            if len(parts) == 2:
                values.setdefault(parts[0], []).append(float(parts[1]))
    return {k: statistics.median(v) for k, v in values.items()}

rows = []
def value(v, unit):
    return "-" if v is None else f"{v:,.{unit}f}"
def ratio(a, b):
    return "-" if not a or not b else f"{a / b:.2f}"
def row(name, engine, limit, higher_is_better, unit, peer=None):
    rows.append((name, value(engine, unit), value(limit, unit), ratio(engine, limit), value(peer, unit), ratio(engine, peer)))

notes = []
sdl = figures("sdl-1")
for samples in ("4", "1"):
    e, l = figures(f"engine-{samples}"), figures(f"limit-{samples}")
    p = sdl if samples == "1" else {}
    got = e.get("samples")
    word = "sample" if samples == "1" else "samples"
    label = f"{samples} {word}" if got is None or int(got) == int(samples) else f"{samples} {word} asked, engine had {int(got)}"
    if got is not None and int(got) != int(samples):
        notes.append(f"The engine's {samples}-sample run drew with {int(got)} samples.")
    for n in ("1000", "10000", "40000", "100000"):
        row(f"sprites/s, {int(n):,} sprites, {label}", e.get("sprites_per_s_" + n), l.get("sprites_per_s_" + n), True, 0,
            p.get("sprites_per_s_" + n))
    row(f"empty frames/s, {label}", e.get("empty_fps"), l.get("empty_fps"), True, 1, p.get("empty_fps"))
    row(f"draw calls per frame, 100,000 sprites, {label}", e.get("draw_calls_100000"), l.get("draw_calls_100000"), False, 0)
    row(f"start-up to first present (s), {label}", e.get("startup_s"), l.get("startup_s"), False, 3, p.get("startup_s"))
    row(f"start-up to the end of the engine's initialisation (s), {label}", e.get("initialised_s"), l.get("startup_s"), False, 3)
    row(f"last figure to process exit (s), {label}", e.get("exit_s"), l.get("exit_s"), False, 3, p.get("exit_s"))
d = figures("decode")
for f in ("png", "jpeg"):
    if d.get(f + "_same_pixels") == 0:
        notes.append(f"Image and the library gave different pixels for the {f.upper()} file.")
row("PNG decode (ms), Image vs libpng", d.get("png_decode_engine_s") and d["png_decode_engine_s"] * 1e3,
    d.get("png_decode_direct_s") and d["png_decode_direct_s"] * 1e3, False, 3)
row("JPEG decode (ms), Image vs libjpeg-turbo", d.get("jpeg_decode_engine_s") and d["jpeg_decode_engine_s"] * 1e3,
    d.get("jpeg_decode_direct_s") and d["jpeg_decode_direct_s"] * 1e3, False, 3)
a = figures("archive")
if a.get("archive_bytes"):
    mb = a["archive_bytes"] / 1e6
    row(f"FILE 1010 read (MB/s), FileArchive vs plain file ({int(a.get('archive_members', 0))} members, {mb:.1f} MB)",
        mb / a["archive_read_engine_s"], mb / a["archive_read_plain_s"], True, 1)

lines = ["| figure | engine | limit | ratio | SDL2 | ratio to SDL2 |", "| --- | ---: | ---: | ---: | ---: | ---: |"]
lines += [f"| {' | '.join(r)} |" for r in rows]
text = "\n".join(lines) + "\n"
if notes:
    text += "\n" + "\n".join(notes) + "\n"
text += ("\nMedians of the interleaved runs. Sprites and frames: higher is better; times: lower is better. "
         "The limit of decoding is the library called directly, of archive reads a plain file of the same bytes. "
         "SDL2: its own renderer on Direct3D 11 (one sample, linear filtering, one copy call a sprite), "
         f"Debian's {sdl_version}.\n")
open(out, "w").write(text)
print(text, end="")
PY
echo "bench: table written to $build/artifacts/bench.md" >&2
