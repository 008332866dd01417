#!/usr/bin/env bash
# Runs the start probe and checks its exit code and the order of its log's start and end lines.
#   start-probe.sh <fail|run> <zarnet_start_probe.exe> <work folder> <wine-run command...>
set -u
mode=$1 probe=$2 work=$3; shift 3
wine_run=("$@")
rm -rf "$work"; mkdir -p "$work"; cd "$work" || exit 1

"${wine_run[@]}" --timeout 100 "$probe" "$mode" > probe.out 2>&1 &
runner=$!
# The names of the host threads of the processes under the runner, sampled while the probe runs.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done
}
: > threads-seen.txt
while kill -0 $runner 2>/dev/null; do
    for pid in $(descendants $runner); do cat /proc/$pid/task/*/comm 2>/dev/null; done | sort -u >> threads-seen.txt
    sleep 0.05
done
wait $runner
rc=$?
page=zarnet_start_probe_log.html
log=$(/usr/bin/python3 - "$page" <<'PY'
import html, re, sys
try:
    page = open(sys.argv[1], encoding="utf-8").read()
except OSError:
    sys.exit(0)
for text in re.findall(r'<p class="[^"]*">(.*?)</p>', page):
    print(html.unescape(text))
PY
)
fail=0
# Prints the lines of the log that match one of the given lines, in the log's order.
in_log_order() {
    local args=() line
    for line in "$@"; do args+=(-e "$line"); done
    grep -xF "${args[@]}" <<<"$log"
}
expect_order() {
    local got
    got=$(in_log_order "$@")
    [ "$got" = "$(printf '%s\n' "$@")" ] || { echo "expected, in this order:"; printf '  %s\n' "$@"; echo "got:"; sed 's/^/  /' <<<"$got"; fail=1; }
}
lacks() {
    grep -qxF "$1" <<<"$log" && { echo "log should not have: $1"; fail=1; }
}

start_lines=("アプリケーションを開始します。" "エンジンを初期化します。" "Zarnet Engine version August 2016 v2 (x86)")
# The second line of the log is the start time.
sed -n 2p <<<"$log" | grep -qE '^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2}$' \
    || { echo "the second line is not the start time: $(sed -n 2p <<<"$log")"; fail=1; }

case "$mode" in
    fail)
        [ $rc -eq 255 ] || { echo "exit code $rc, expected 255 (-1)"; fail=1; }
        expect_order "${start_lines[@]}" "probe: GDI+ fails" \
            "エンジンの初期化に失敗したため、アプリケーションを終了します。" \
            "MessageBox: [Zarnet 初期化エラー] エンジンの初期化に失敗しました。詳細は生成されたログファイルを確認してください。 -> 1" \
            "probe: slot 52 destroyed" "probe: slot 7 destroyed" "probe: slot 5 destroyed" "エンジンを終了しました。"
        # Nothing after GDI+ started, and the main thread never ran.
        lacks "ウィンドウクラスを登録しました。"
        lacks "エンジンの初期化が完了しました。"
        lacks "メインスレッドを開始しました。"
        ;;
    run)
        [ $rc -eq 0 ] || { echo "exit code $rc, expected 0"; fail=1; }
        expect_order "${start_lines[@]}" "probe: GDI+ starts" "ウィンドウクラスを登録しました。" \
            "エンジンの初期化が完了しました。" "メインスレッドを開始しました。" "メインスレッドを終了しました。" \
            "ウィンドウ表示を終了しました。" "probe: slot 52 destroyed" "ウィンドウクラスの登録を解除しました。" \
            "probe: slot 7 destroyed" "probe: slot 5 destroyed" "エンジンを終了しました。"
        ;;
esac
grep -q "</html>" "$page" 2>/dev/null || { echo "the log page is not closed"; fail=1; }
# The wineserver kills a process still running half a second after its last Windows thread ended.
# The host's exit handlers wait for Mesa's shader disk-cache thread ("disk$0"), which runs at the
# lowest priority: on a loaded machine a clean run then ends with 137. The test session runs
# without that cache.
# A failing start can be over before the first sample: only the run is sure to be seen.
if [ "$mode" = run ] && [ ! -s threads-seen.txt ]; then
    echo "no thread of the probe was seen"; fail=1
elif grep -q 'disk\$' threads-seen.txt; then
    echo "the probe ran a shader disk-cache thread:"; sort -u threads-seen.txt | sed 's/^/  /'; fail=1
fi
[ $fail -eq 0 ] && echo "ok: $mode"
[ $fail -eq 0 ] || { echo "--- log:"; head -40 <<<"$log"; }
exit $fail
