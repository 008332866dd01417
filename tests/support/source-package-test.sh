#!/usr/bin/env bash
# The set-up uses a Debian source package only once every file its .dsc lists is verified by name.
#   source-package-test.sh <repository root>
# No network and no Wine: an apt-get of the test's own, first on PATH, "downloads" made-up packages
# into a cache folder of the test's own. The three set-up scripts that download sources must stop
# with the reason when the Debian tarball does not match the .dsc (as served, or as apt leaves a
# rejected download: renamed *.FAILED, apt failing); the verification itself is checked on a table
# of folders.
set -u
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A made-up source package <name>_1.0 in the current folder, as apt-get source leaves it.
#   make_package <name> good|wrong-debian-hash|rejected-debian|no-debian|no-signature|extra-file|slash-name
make_package() {
    local name=$1 mode=$2 orig deb sig debsum
    mkdir -p "pkg-$name/src"
    echo "int x;" >"pkg-$name/src/x.c"
    orig=${name}_1.0.orig.tar.gz deb=${name}_1.0-1.debian.tar.xz sig=$orig.asc
    tar -czf "$orig" "pkg-$name"
    mkdir -p debian/patches
    echo "evil.patch" >debian/patches/series
    printf -- '--- a/src/x.c\n+++ b/src/x.c\n@@ -1 +1 @@\n-int x;\n+int x = 1;\n' >debian/patches/evil.patch
    tar -cJf "$deb" debian
    echo "signature" >"$sig"
    debsum=$(sha256sum <"$deb" | cut -d' ' -f1)
    [ "$mode" = wrong-debian-hash ] && debsum=$(echo tampered | sha256sum | cut -d' ' -f1)
    {
        echo "Format: 3.0 (quilt)"
        echo "Source: $name"
        echo "Version: 1.0-1"
        echo "Checksums-Sha256:"
        echo " $(sha256sum <"$orig" | cut -d' ' -f1) $(stat -c %s "$orig") $orig"
        echo " $(sha256sum <"$sig" | cut -d' ' -f1) $(stat -c %s "$sig") $sig"
        echo " $debsum $(stat -c %s "$deb") $deb"
        [ "$mode" = slash-name ] && echo " $debsum 1 ../$deb"
        echo "Files:"
        echo " 0 0 $orig"
    } >"${name}_1.0-1.dsc"
    rm -rf "pkg-$name" debian
    case "$mode" in
        rejected-debian) mv "$deb" "$deb.FAILED" ;;
        no-debian) rm "$deb" ;;
        no-signature) rm "$sig" ;;
        extra-file) echo "other" >"${name}_0.9-1.debian.tar.xz" ;;
    esac
}

# The stand-in for apt-get: "source ... <package>/<suite>" makes the package in the current folder
# as FAKE_APT_MODE says, failing as apt does when a file was rejected or missing; "update" succeeds.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/apt-get" <<EOF
#!/usr/bin/env bash
. "$tmp/make-package.sh"
[ "\$1" = source ] || exit 0
request=\${!#}
make_package "\${request%%/*}" "\${FAKE_APT_MODE:-good}"
case "\${FAKE_APT_MODE:-good}" in
    rejected-debian) echo "E: Failed to fetch \${request%%/*}_1.0-1.debian.tar.xz  Hash Sum mismatch"; exit 100 ;;
    no-debian | no-signature) echo "E: Failed to fetch ...  404  Not Found"; exit 100 ;;
esac
exit 0
EOF
chmod +x "$tmp/bin/apt-get"
declare -f make_package >"$tmp/make-package.sh"

# 1. The set-up scripts stop, saying why, and use nothing of the package.
for mode in wrong-debian-hash rejected-debian; do
    for script in build-deps.sh build-sdl2.sh build-shaderc.sh; do
        cache=$tmp/cache-$mode-$script
        mkdir -p "$cache"
        args=()
        [ "$script" = build-deps.sh ] && args=(x86_64)
        out=$(cd "$tmp" && PATH="$tmp/bin:$PATH" FAKE_APT_MODE=$mode ZARNET_DEPS_CACHE=$cache \
            timeout 60 bash "$repo/tools/$script" "${args[@]}" 2>&1)
        status=$?
        case "$mode" in
            wrong-debian-hash) reason='_1.0-1.debian.tar.xz: its SHA-256 does not match the one [^ ]*_1.0-1.dsc lists' ;;
            *) reason='apt rejected [^ ]*_1.0-1.debian.tar.xz (its checksum did not match)' ;;
        esac
        used=$(find "$cache" -path "$cache/src/.*" -prune -o \( -name '*.debian.tar.xz*' -o -name 'evil.patch' \) -print |
            grep -v "^$cache/src/\." || true)
        if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
            fail "$script, $mode: exit status $status, expected a stop"
        elif ! grep -q "$reason" <<<"$out"; then
            fail "$script, $mode: no '$reason' in its output:"$'\n'"$(tail -n 15 <<<"$out")"
        elif [ -n "$used" ]; then
            fail "$script, $mode: the package's Debian tarball was kept or unpacked: $used"
        else
            pass "$script stops on $mode: $(grep -o "$reason" <<<"$out" | head -n1)"
        fi
    done
done

# 2. The verification and the names it hands out, folder by folder.
. "$repo/tools/source-package.sh"
#   mode | allowed missing | verifies | orig found | debian found
cases=(
    "good||yes|yes|yes"
    "no-signature||yes|yes|yes"
    "wrong-debian-hash||no|yes|yes"
    "rejected-debian||no|yes|no"
    "no-debian||no|yes|no"
    "no-debian|p_1.0-1.debian.tar.xz|yes|yes|no"
    "extra-file||no|yes|yes"
    "slash-name||no|yes|yes"
)
for c in "${cases[@]}"; do
    IFS='|' read -r mode allowed verifies orig_found deb_found <<<"$c"
    dir=$tmp/verify-$mode-${allowed:+allowed}
    mkdir -p "$dir"
    (cd "$dir" && make_package p "$mode")
    if source_verify "$dir" $allowed 2>"$tmp/why"; then got=yes; else got=no; fi
    [ "$got" = "$verifies" ] || fail "verify $mode${allowed:+ ($allowed allowed)}: $got, expected $verifies ($(cat "$tmp/why"))"
    [ "$got" = no ] && [ ! -s "$tmp/why" ] && fail "verify $mode: refused without saying why"
    orig=$(source_file "$dir" orig || true)
    deb=$(source_file "$dir" debian || true)
    [ "$orig_found" = yes ] && [ "$orig" != "$dir/p_1.0.orig.tar.gz" ] && fail "orig of $mode: '$orig'"
    [ "$deb_found" = yes ] && [ "$deb" != "$dir/p_1.0-1.debian.tar.xz" ] && fail "debian of $mode: '$deb'"
    [ "$deb_found" = no ] && [ -n "$deb" ] && fail "debian of $mode: '$deb', expected none"
    [ "$got" = "$verifies" ] && pass "verify $mode${allowed:+ ($allowed allowed)}: $got $(head -n1 "$tmp/why")"
done

# 3. A download whose only failure is a signature the mirror lacks is kept; a cached copy that
#    no longer verifies is downloaded again.
dir=$tmp/fetched/p
if PATH="$tmp/bin:$PATH" FAKE_APT_MODE=no-signature source_fetch "$dir" p/bookworm "$tmp/p.log" 2>"$tmp/why" &&
    [ -f "$dir/p_1.0-1.dsc" ] && [ ! -e "$dir/p_1.0.orig.tar.gz.asc" ]; then
    pass "a package without its signature is fetched"
else
    fail "a package without its signature: $(cat "$tmp/why")"
fi
echo "changed" >>"$dir/p_1.0-1.debian.tar.xz"
if PATH="$tmp/bin:$PATH" FAKE_APT_MODE=good source_fetch "$dir" p/bookworm "$tmp/p.log" 2>"$tmp/why" &&
    source_verify "$dir" 2>/dev/null && [ -e "$dir/p_1.0.orig.tar.gz.asc" ]; then
    pass "a cached copy changed since is downloaded again"
else
    fail "a changed cached copy: $(cat "$tmp/why")"
fi

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
