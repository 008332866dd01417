#!/usr/bin/env bash
# The start probe where its log cannot be had, and from a long folder path.
#   start-probe-cases.sh <held-log|no-log|long-path> <zarnet_start_probe.exe> <work folder> <wine-run command...>
#   held-log   another copy of the program, in the same folder, holds the log open: the second
#              copy comes up all the same (its Main runs, exit code 0) and leaves the log alone
#   no-log     a folder of the log's name: the program comes up without a log, or ends showing
#              its message
#   long-path  the program lies in a folder whose path is longer than MAX_PATH: its log has the
#              program's name and an engine library's path is a full one below that folder
#   no-catalogue  the probe built without the program's resources cannot start its logger: it
#              ends with -1 after one message box
set -u
mode=$1 probe=$2 work=$3; shift 3
wine_run=("$@")
rm -rf "$work"; mkdir -p "$work"; cd "$work" || exit 1
log=zarnet_start_probe_log.html
fail=0
no() { echo "$*"; fail=1; }

case "$mode" in
    held-log)
        "${wine_run[@]}" --timeout 100 "$probe" hold > holder.out 2>&1 &
        holder=$!
        for _ in $(seq 1 600); do [ -s main-hold.txt ] && break; sleep 0.1; done
        [ -s main-hold.txt ] || no "the first copy did not come up: $(cat holder.out)"
        "${wine_run[@]}" --timeout 60 "$probe" run > probe.out 2>&1
        rc=$?
        touch release
        wait $holder
        holder_rc=$?
        [ $rc -eq 0 ] || no "the second copy ended with $rc, expected 0"
        [ -s main-run.txt ] || no "the second copy's Main did not run"
        [ -s boxes.txt ] && no "a message box was shown: $(cat boxes.txt)"
        [ "$holder_rc" -eq 0 ] || no "the first copy ended with $holder_rc"
        grep -q "メインスレッドを開始しました。" "$log" || no "the first copy's log lost its lines"
        [ "$(grep -c 'メインスレッドを開始しました。' "$log")" -eq 1 ] || no "the second copy wrote into the first's log"
        ;;
    no-log)
        mkdir "$log"
        "${wine_run[@]}" --timeout 60 "$probe" run > probe.out 2>&1
        rc=$?
        if [ $rc -eq 0 ]; then
            [ -s main-run.txt ] || no "exit code 0, but Main did not run"
        elif [ $rc -eq 255 ]; then
            grep -q '^\[Zarnet 初期化エラー\] ' boxes.txt 2>/dev/null || no "ended with -1 without a message box"
        else
            no "exit code $rc"
        fi
        [ -d "$log" ] || no "the folder of the log's name is gone"
        ;;
    long-path)
        # 6 folders of 48 characters beside the work folder's own path: well past 260.
        deep=$work
        for i in 1 2 3 4 5 6; do deep=$deep/$(printf 'folder%02d-%040d' "$i" 0); done
        mkdir -p "$deep"
        cp "$probe" "$deep/"
        # The runtime libraries the program needs beside it.
        for dll in "$(dirname "$probe")"/*.dll; do [ -e "$dll" ] && cp "$dll" "$deep/"; done
        exe=$deep/$(basename "$probe")
        [ ${#exe} -gt 270 ] || no "the program's path has only ${#exe} characters"
        "${wine_run[@]}" --timeout 60 "$exe" run > probe.out 2>&1
        rc=$?
        [ $rc -eq 0 ] || no "exit code $rc, expected 0"
        [ -f "$log" ] || no "no log named after the program: $(ls)"
        [ -e _log.html ] && no "the log is named _log.html"
        module=$(sed -n 's/^module: //p' main-run.txt 2>/dev/null)
        library=$(sed -n 's/^library: //p' main-run.txt 2>/dev/null)
        # Wine shows the host's files on drive Z:.
        want_module="Z:$exe"
        want_library="Z:${deep//\//\\}\\Engine\\dll(x86)\\probe\\probe.dll"
        [ "$module" = "$want_module" ] || no "module path '$module', expected '$want_module'"
        [ "$library" = "$want_library" ] || no "library path '$library', expected '$want_library'"
        ;;
    no-catalogue)
        "${wine_run[@]}" --timeout 60 "$probe" run > probe.out 2>&1
        rc=$?
        [ $rc -eq 255 ] || no "exit code $rc, expected 255 (-1)"
        [ -e main-run.txt ] && no "Main ran"
        box="[Zarnet 初期化エラー] エンジンの初期化に失敗したため、アプリケーションを終了します。"
        [ "$(cat boxes.txt 2>/dev/null)" = "$box" ] || no "boxes shown: '$(cat boxes.txt 2>/dev/null)', expected '$box'"
        ;;
    *) echo "unknown case $mode"; exit 2 ;;
esac
[ $fail -eq 0 ] && echo "ok: $mode"
[ $fail -eq 0 ] || { for f in probe.out holder.out boxes.txt main-*.txt; do [ -f "$f" ] && { echo "--- $f:"; head -20 "$f"; }; done; }
exit $fail
