#!/usr/bin/env bash
# The set-up applies a Debian patch series whole, as quilt would, and skips a patch only when all
# it touches was not unpacked.
#   debian-patches-test.sh <repository root>
# No network and no Wine: made-up source trees, patched by the set-up's own function and, for the
# main case, built into a static library with the cross compiler, whose symbols show the patch.
set -u
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
. "$repo/tools/deps/debian-patches.sh"

# The orig tree: src/x.c and a README with a line that starts "-- " (removed, it reads "--- "
# in a hunk, like a file header).
make_tree() {
    local dir=$1
    rm -rf "$dir"
    mkdir -p "$dir/src" "$dir/contrib/zip" "$dir/debian/patches"
    printf 'int value(void) { return 1; }\n' >"$dir/src/x.c"
    printf 'zip\n' >"$dir/contrib/zip/zip.c"
    printf 'Notes\n-- the first\nend\n' >"$dir/README"
    : >"$dir/debian/patches/series"
}

# Patches, written into the tree's debian/patches and listed in its series in the order given.
add_patch() {
    local dir=$1 name=$2
    cat >"$dir/debian/patches/$name"
    echo "$name" >>"$dir/debian/patches/series"
}

creates_and_changes() {
    add_patch "$1" CVE-2099-0001.patch <<'EOF'
Description: adds a checked helper and uses it
--- a/README
+++ b/README
@@ -1,3 +1,2 @@
 Notes
--- the first
 end
--- /dev/null
+++ b/src/checked.c
@@ -0,0 +1 @@
+int checked_value(void) { return 2; }
--- a/src/x.c
+++ b/src/x.c
@@ -1 +1,2 @@
-int value(void) { return 1; }
+int checked_value(void);
+int value_after_the_fix(void) { return checked_value(); }
EOF
}

changes_the_created_file() {
    add_patch "$1" CVE-2099-0001-part2.patch <<'EOF'
--- a/src/checked.c
+++ b/src/checked.c
@@ -1 +1,2 @@
 int checked_value(void) { return 2; }
+int second_part(void) { return 3; }
EOF
}

for_a_left_out_member() {
    add_patch "$1" CVE-2099-0002.patch <<'EOF'
--- a/src/x.c
+++ b/src/x.c
@@ -1 +1 @@
-int value(void) { return 1; }
+int value(void) { return 5; }
EOF
}

for_both_parts() {
    add_patch "$1" both.patch <<'EOF'
--- a/src/x.c
+++ b/src/x.c
@@ -1 +1 @@
-int value(void) { return 1; }
+int value(void) { return 5; }
--- a/contrib/zip/zip.c
+++ b/contrib/zip/zip.c
@@ -1 +1 @@
-zip
+zap
EOF
}

does_not_apply() {
    add_patch "$1" CVE-2099-0003.patch <<'EOF'
--- a/src/x.c
+++ b/src/x.c
@@ -1 +1 @@
-int value(void) { return 7; }
+int value(void) { return 8; }
EOF
}

component_patch() {
    add_patch "$1" extra-component.patch <<'EOF'
--- a/extra/module.c
+++ b/extra/module.c
@@ -1 +1 @@
-a
+b
EOF
}

# 1. A patch that creates a file and changes existing ones, then one that changes the created
#    file: both applied, and the library built from the tree holds the patched code.
dir=$tmp/whole
make_tree "$dir"
creates_and_changes "$dir"
changes_the_created_file "$dir"
if debian_patches "$dir" p /dev/null 2>"$tmp/log"; then
    cc=x86_64-w64-mingw32-gcc-posix
    (cd "$dir" && $cc -c src/x.c -o x.o && $cc -c src/checked.c -o checked.o &&
        x86_64-w64-mingw32-ar crs libp.a x.o checked.o) >"$tmp/build.log" 2>&1 || fail "build: $(cat "$tmp/build.log")"
    symbols=$(x86_64-w64-mingw32-nm -g --defined-only "$dir/libp.a" 2>/dev/null | awk 'NF == 3 {print $3}' | sort | tr '\n' ' ')
    if [ "$symbols" = "checked_value second_part value_after_the_fix " ] &&
        [ "$(cat "$dir/README")" = $'Notes\nend' ]; then
        pass "a patch creating a file is applied with its changes: the library defines $symbols"
    else
        fail "the library defines '$symbols', README: $(tr '\n' '|' <"$dir/README"); log: $(cat "$tmp/log")"
    fi
else
    fail "the series did not apply: $(cat "$tmp/log")"
fi

# 2. A table: the tree unpacked (all or some members), the series, and what becomes of it.
#   name | members | patches | succeeds | x.c afterwards | words in the log
dsc=$tmp/p_1.0-1.dsc
printf 'Checksums-Sha256:\n %s 10 p_1.0.orig-extra.tar.xz\n' "$(printf '%064d' 0)" >"$dsc"
cases=(
    "member left out|contrib/zip|for_a_left_out_member|yes|return 1|CVE-2099-0002.patch (skipped: only for parts not unpacked)"
    "member unpacked|src|for_a_left_out_member|yes|return 5|patch p: CVE-2099-0002.patch"
    "other orig component||component_patch for_a_left_out_member|yes|return 5|extra-component.patch (skipped"
    "touches both parts|src|for_both_parts|no|return 1|both.patch touches both"
    "security fix does not apply||does_not_apply|no|return 1|the security fix CVE-2099-0003.patch does not apply"
    "later patch does not apply||creates_and_changes does_not_apply|no|value_after_the_fix|CVE-2099-0003.patch does not apply"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name members patches succeeds after words <<<"$c"
    dir=$tmp/case
    make_tree "$dir"
    for p in $patches; do "$p" "$dir"; done
    # shellcheck disable=SC2086 # the members are words
    if debian_patches "$dir" p "$dsc" $members 2>"$tmp/log"; then got=yes; else got=no; fi
    if [ "$got" != "$succeeds" ]; then
        fail "$name: succeeded: $got, expected $succeeds; log: $(cat "$tmp/log")"
    elif ! grep -qF "$after" "$dir/src/x.c"; then
        fail "$name: src/x.c reads '$(cat "$dir/src/x.c")', expected '$after'"
    elif ! grep -qF "$words" "$tmp/log"; then
        fail "$name: no '$words' in the log: $(cat "$tmp/log")"
    elif find "$dir" -name '*.rej' -o -name '*.orig' | grep -q .; then
        fail "$name: a failed patch left rejects behind"
    else
        pass "$name: $(grep -F "$words" "$tmp/log" | head -n1)"
    fi
done

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
