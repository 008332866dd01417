#!/usr/bin/env bash
# Sets the machine up for the 64-bit build (tools/setup.sh x86_64), then runs the engine's
# benchmark and the plain Direct3D 11 limit program under Wine on a private display, runs
# interleaved, and prints one table of medians (figure, engine, limit, ratio), also written to
# build/x86_64/artifacts/bench.md. A third program, the same sprites through SDL2's own renderer
# (bench/sdl/, on the SDL2 that tools/build-sdl2.sh cross-builds from Debian's source package),
# gives the one-sample sprite and empty-frame rows a peer's column. Sound: a minute of stereo
# converted 44.1 -> 48 and 48 -> 44.1 kHz by the engine against sox's "rate -v" on the same files,
# and the game's music decoded from MP3 through the engine against libmpg123 called directly.
# Memory: the peak resident of each program under Wine (tools/peak-resident.py) drawing 10,000
# sprites at one sample, and of the game clicked past its splash and standing on its title for
# ZARNET_BENCH_TITLE_SECONDS (default 10).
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
for program in ZarnetBench.exe ZarnetLimit.exe Hollowpane.exe; do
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

# The conversion's input: a minute of stereo at each rate, the same files for the engine and sox.
sound_input=()
if command -v sox >/dev/null; then
    for rate in 44100 48000; do
        sox -n -r $rate -c 2 -b 16 "$work/minute-$rate.wav" synth 60 pinknoise synth 60 sine mix 220-3520 \
            gain -n -3 2>/dev/null
        sound_input+=("ZARNET_BENCH_SOUND_$rate=Z:${work//\//\\}\\minute-$rate.wav")
    done
else
    echo "bench: sox is missing; the conversion rows stay empty" >&2
fi

# sox's own conversion of the same files, timed around the whole program (its reading and writing
# of a 10 MB file are a small part of it).
sox_run() {
    local i=$1 rate other start
    for rate in 44100 48000; do
        other=$([ $rate = 44100 ] && echo 48000 || echo 44100)
        start=$(date +%s.%N)
        "${pin[@]}" sox "$work/minute-$rate.wav" -b 16 "$work/sox-out.wav" rate -v $other
        awk -v s="$start" -v e="$(date +%s.%N)" -v n="convert_${rate}_${other}_s_per_minute" \
            'BEGIN { printf "%s %.6f\n", n, e - s }' >> "$work/sox-$i.txt"
    done
    rm -f "$work/sox-out.wav"
}

# One run of a program in a folder of its own; its figures land in <name>.txt there. A memory or
# title run measures the program's peak resident memory from outside (which holds up the end of
# the run by up to a tenth of a second: the other runs time their exits).
run() {
    local name=$1 program=$2; shift 2
    local dir="$work/$name" measure=()
    mkdir -p "$dir"
    case "$name" in
        memory-*) measure=("$top/tools/peak-resident.py" "$program" --) ;;
    esac
    if [ "$name" != "${name#engine-1-}" ] || [ "$name" != "${name#memory-engine-}" ]; then
        # The user's way to a single-sample scene: the WARP driver type, on which the
        # multisampling probe asks for one sample.
        zarnet_one_sample_config "$dir"
    fi
    local rc=0
    (cd "$dir" && env "$@" ZARNET_BENCH_OUT="result.txt" "${measure[@]}" \
        "${pin[@]}" "$top/tools/wine-run.sh" --prefix "$build/wineprefix" --timeout 300 "$bin/$program" \
        >out.txt 2>/dev/null) || rc=$?
    local ended
    ended=$(date +%s.%N)
    [ $rc = 0 ] || echo "bench: $name exited with $rc" >&2
    touch "$dir/result.txt"
    [ ${#measure[@]} = 0 ] || grep '^peak_resident_mb ' "$dir/out.txt" | tail -n 1 >> "$dir/result.txt"
    local ended
    ended=$(date +%s.%N)
    # From the last figure (its wall-clock time) to the end of the process.
    awk -v ended="$ended" '$1 == "end_clock" { printf "exit_s %.6f\n", ended - $2 }' "$dir/result.txt" >> "$dir/result.txt"
    cp "$dir/result.txt" "$work/$name.txt"
    rm -rf "$dir"
}

# The game's peak resident memory on its title: started, clicked past its splash, left on the
# title, then ended; the figure lands in title-<round>.txt.
title_run() {
    local dir="$work/title-$1" window="" pid
    local seconds=${ZARNET_BENCH_TITLE_SECONDS:-10}
    mkdir -p "$dir"
    (cd "$dir" && exec "$top/tools/peak-resident.py" Hollowpane.exe -- "${pin[@]}" timeout $((seconds + 180)) \
        "${ZARNET_WINE_START[@]}" "$ZARNET_WINE" "$bin/Hollowpane.exe" >out.txt 2>/dev/null) &
    pid=$!
    for _ in $(seq 1 240); do
        window=$(xdotool search --onlyvisible --name '^Hollowpane$' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.5
    done
    if [ -n "$window" ]; then
        sleep 3
        xdotool mousemove --window "$window" 4 4 mousedown 1 sleep 0.4 mouseup 1 2>/dev/null || true
        sleep "$seconds"
    else
        echo "bench: the game's window did not appear" >&2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep '^peak_resident_mb ' "$dir/out.txt" | tail -n 1 > "$work/title-$1.txt" || true
    rm -rf "$dir"
    # The next run starts with the game's window gone.
    for _ in $(seq 1 40); do
        xdotool search --onlyvisible --name '^Hollowpane$' >/dev/null 2>&1 || break
        sleep 0.5
    done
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
    run "sound-$i" ZarnetBench.exe ZARNET_BENCH_MODE=sound "${sound_input[@]}"
    [ ${#sound_input[@]} -eq 0 ] || sox_run "$i"
    # The same 10,000 sprites at one sample for the three, one after the other.
    run "memory-engine-$i" ZarnetBench.exe ZARNET_BENCH_MODE=frames ZARNET_BENCH_SPRITES=10000
    run "memory-limit-$i" ZarnetLimit.exe ZARNET_BENCH_LIMIT_SAMPLES=1 ZARNET_BENCH_SPRITES=10000
    [ -z "$sdl_program" ] || run "memory-sdl-$i" "$sdl_program" ZARNET_BENCH_SPRITES=10000
    title_run "$i"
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
s, x = figures("sound"), figures("sox")
for rate, other, label in (("44100", "48000", "44.1 -> 48"), ("48000", "44100", "48 -> 44.1")):
    name = f"convert_{rate}_{other}"
    if s.get(name + "_exact_length") == 0:
        notes.append(f"The engine's {label} kHz conversion did not give the exact length.")
    row(f"{label} kHz, a minute of stereo converted (s), ResampleWave vs sox rate -v", s.get(name + "_s_per_minute"),
        x.get(name + "_s_per_minute"), False, 3)
if s.get("mp3_sound_s"):
    row(f"MP3 decode of the game's music (ms; {int(s.get('mp3_files', 0))} files, {s['mp3_sound_s']:.0f} s of sound), "
        "CMP3 vs libmpg123", s["mp3_decode_engine_s"] * 1e3, s["mp3_decode_direct_s"] * 1e3, False, 1)
me, ml, ms = figures("memory-engine"), figures("memory-limit"), figures("memory-sdl")
row("peak resident (MiB), 10,000 sprites, 1 sample", me.get("peak_resident_mb"), ml.get("peak_resident_mb"), False, 1,
    ms.get("peak_resident_mb"))
t = figures("title")
row("peak resident (MiB), the game on its title", t.get("peak_resident_mb"), None, False, 1)

lines = ["| figure | engine | limit | ratio | SDL2 | ratio to SDL2 |", "| --- | ---: | ---: | ---: | ---: | ---: |"]
lines += [f"| {' | '.join(r)} |" for r in rows]
text = "\n".join(lines) + "\n"
if notes:
    text += "\n" + "\n".join(notes) + "\n"
text += ("\nMedians of the interleaved runs. Sprites and frames: higher is better; times: lower is better. "
         "The limit of decoding is the library called directly, of archive reads a plain file of the same bytes, "
         "of conversion sox's own (Debian's sox, natively; the engine under Wine). Peak resident: the high-water mark "
         "of the program's process under Wine (VmHWM), the three programs drawing the same sprites one after the "
         "other. "
         "SDL2: its own renderer on Direct3D 11 (one sample, linear filtering, one copy call a sprite), "
         f"Debian's {sdl_version}.\n")
open(out, "w").write(text)
print(text, end="")
PY
echo "bench: table written to $build/artifacts/bench.md" >&2
