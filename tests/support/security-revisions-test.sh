#!/usr/bin/env bash
# The set-up builds no library older than a revision Debian 12 has published with a security fix.
#   security-revisions-test.sh <repository root> [<dependency cache folder>]
# 1. Against apt's index of this machine (when it lists bookworm-security): every library in the
#    cache folder's sources.txt is of a revision, or carries the fixes of one, not older than the
#    newest Debian 12 revision of its source package.
# 2. Against a made-up index (no network, no Wine): tools/build-deps.sh stops, naming the package
#    and the CVEs it lacks, when Debian 12 lists a newer revision than the one it would build; it
#    stops when the suite a package is taken from lists another revision than the one the recipe
#    names; it uses a cached source package only when its .dsc is the one the index lists. So does
#    tools/build-fuzz-deps.sh for the packages it builds: it takes the Windows build's sources.
set -u
repo=$1
deps=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

. "$repo/tools/source-package.sh"

# ---------------------------------------------------------------- 1. this machine's index
if [ -n "$deps" ] && [ -f "$deps/sources.txt" ] &&
    compgen -G "/var/lib/apt/lists/*_dists_bookworm-security_*" >/dev/null; then
    source_lists=/var/lib/apt/lists
    pkgs=$(awk '{print $2}' "$deps/sources.txt" | sort -u | tr '\n' ' ')
    # shellcheck disable=SC2086 # package names are words
    source_index $pkgs >"$tmp/index"
    checked=0
    while read -r name pkg version suite fixes; do
        carries=$version
        [ -n "$fixes" ] && dpkg --compare-versions "$fixes" gt "$carries" && carries=$fixes
        if read -r newest where < <(source_newest "$tmp/index" "$pkg" bookworm bookworm-updates bookworm-security); then
            if dpkg --compare-versions "$carries" lt "$newest"; then
                fail "$name is built from $pkg $version ($suite), older than $newest in $where"
            else
                checked=$((checked + 1))
            fi
        else
            fail "$name: apt's index lists no $pkg in Debian 12"
        fi
    done <"$deps/sources.txt"
    [ "$checked" -gt 0 ] && pass "$checked libraries are not older than Debian 12's newest revisions (bookworm-security included)"
else
    echo "skipped: no dependency cache given or apt's index lists no bookworm-security"
fi

# ---------------------------------------------------------------- 2. a made-up index
# The packages build-deps.sh builds, and where tools/deps/sources.txt takes them from.
eval "$(sed -n '/^packages=(/,/)$/p; /^packages+=(/p' "$repo/tools/build-deps.sh")"
declare -A suite_of=() pin_of=() fixes_of=()
while read -r p s v f; do
    case "$p" in '' | '#'*) continue ;; esac
    suite_of[$p]=$s pin_of[$p]=$v fixes_of[$p]=${f:-}
done <"$repo/tools/deps/sources.txt"
[ ${#packages[@]} -gt 5 ] || fail "no package list read from build-deps.sh"

# make_lists <dir> [<suite> <package> <version> [<dsc sha256>]]...: Sources indexes listing every
# package at the revision build-deps.sh takes (bookworm's "1.0-1" for the unpinned) unless an entry
# given names that one, and the entries given; a Packages index of bookworm-security with a binary
# of each entry given there.
make_lists() {
    local dir=$1 p s v sum extra=()
    shift
    rm -rf "$dir"
    mkdir -p "$dir"
    entry() { printf 'Package: %s\nVersion: %s\nChecksums-Sha256:\n %s 100 %s_%s.dsc\n\n' "$1" "$2" "${3:-0000}" "$1" "${2#*:}"; }
    while [ $# -ge 3 ]; do
        s=$1 p=$2 v=$3 sum=0000
        shift 3
        if [ $# -gt 0 ] && [ ${#1} -eq 64 ]; then sum=$1; shift; fi
        extra+=("$s $p $v")
        entry "$p" "$v" "$sum" >>"$dir/deb.example_debian_dists_${s}_main_source_Sources"
        if [ "$s" = bookworm-security ]; then
            printf 'Package: lib%s-bin\nSource: %s (%s)\nVersion: %s\n\n' "$p" "$p" "$v" "$v" \
                >>"$dir/deb.example_debian-security_dists_${s}_main_binary-amd64_Packages"
        fi
    done
    for p in "${packages[@]}"; do
        s=${suite_of[$p]:-bookworm}
        v=${pin_of[$p]:-1.0-1}
        printf '%s\n' "${extra[@]}" | grep -qxF "$s $p $v" && continue
        entry "$p" "$v" >>"$dir/deb.example_debian_dists_${s}_main_source_Sources"
    done
}

# The stand-in for apt-get: "download <binary>=<version>" gives a .deb whose changelog names
# CVE-2099-0002 for that version and CVE-2099-0001 for the one before; "source" records the
# request and fails (nothing is downloaded); anything else succeeds.
mkdir -p "$tmp/bin" "$tmp/deb"
cat >"$tmp/bin/apt-get" <<EOF
#!/usr/bin/env bash
case "\$1" in
    download)
        wanted=\${!#}; bin=\${wanted%%=*}; ver=\${wanted#*=}; src=\${bin#lib}; src=\${src%-bin}
        d=$tmp/deb/\$bin; rm -rf "\$d"; mkdir -p "\$d/DEBIAN" "\$d/usr/share/doc/\$bin"
        printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: t <t@t>\nDescription: t\n' "\$bin" "\$ver" >"\$d/DEBIAN/control"
        printf '%s (%s) bookworm-security; urgency=high\n\n  * Fix CVE-2099-0002.\n\n -- t <t@t>  Mon, 01 Jan 2099 00:00:00 +0000\n\n' "\$src" "\$ver" >"\$d/c"
        printf '%s (%s) bookworm-security; urgency=high\n\n  * Fix CVE-2099-0001 and CVE-2099-0002.\n\n -- t <t@t>  Mon, 01 Jan 2098 00:00:00 +0000\n\n' "\$src" "\$ver~older" >>"\$d/c"
        printf '%s (0.1-1) unstable; urgency=low\n\n  * Fix CVE-1999-0001.\n\n -- t <t@t>  Mon, 01 Jan 1999 00:00:00 +0000\n' "\$src" >>"\$d/c"
        gzip -9n <"\$d/c" >"\$d/usr/share/doc/\$bin/changelog.Debian.gz"; rm "\$d/c"
        [ -n "\${FAKE_APT_NO_DEB:-}" ] && exit 100
        dpkg-deb -b "\$d" "\${bin}_\${ver#*:}_all.deb" >/dev/null ;;
    source) echo "\${!#}" >>"$tmp/source-requests"; exit 100 ;;
esac
exit 0
EOF
chmod +x "$tmp/bin/apt-get"

# run_deps <script> <lists>: the output of tools/<script> (build-deps.sh for x86_64, or
# build-fuzz-deps.sh) against that index, with an empty cache of the test's own.
run_deps() {
    local args=()
    [ "$1" = build-deps.sh ] && args=(x86_64)
    rm -f "$tmp/source-requests"
    (cd "$tmp" && PATH="$tmp/bin:$PATH" ZARNET_APT_LISTS=$2 ZARNET_DEPS_CACHE=$tmp/cache \
        timeout 60 bash "$repo/tools/$1" "${args[@]}" 2>&1)
}
eval "$(sed -n '/^packages=(/p' "$repo/tools/build-fuzz-deps.sh" | sed 's/^packages=/fuzz_packages=/')"
[ ${#fuzz_packages[@]} -gt 2 ] || fail "no package list read from build-fuzz-deps.sh"
# The scripts that build a package: build-deps.sh, and build-fuzz-deps.sh when it is one of its.
scripts_of() {
    echo build-deps.sh
    printf '%s\n' "${fuzz_packages[@]}" | grep -qxF "$1" && echo build-fuzz-deps.sh
    return 0
}

zlib_carries=${fixes_of[zlib]:-${pin_of[zlib]:-1.0-1}}
#   name | extra index entries | words the output must hold | words it must not hold
cases=(
    "Debian 12 as built|bookworm-security zlib $zlib_carries|could not download the source package|would build"
    "a newer security revision|bookworm-security zlib ${zlib_carries}+deb12u9|zlib: the set-up would build ${pin_of[zlib]:-1.0-1}, older than ${zlib_carries}+deb12u9 (bookworm-security), which fixes CVE-2099-0002 CVE-2099-0001|could not download"
    "a newer point release|bookworm-updates opencv 1.0-1+deb12u1|opencv: the set-up would build 1.0-1, older than 1.0-1+deb12u1 (bookworm-updates)|could not download"
    "no changelog to be had|bookworm-security opus 1.0-1+deb12u1|opus: the set-up would build 1.0-1, older than 1.0-1+deb12u1 (bookworm-security), which fixes what its changelog lists|CVE-"
    "the suite moved on|${suite_of[tiff]:-bookworm} tiff ${pin_of[tiff]:-1.0-1}+b|tiff: ${suite_of[tiff]:-bookworm} lists ${pin_of[tiff]:-1.0-1}+b, tools/deps/sources.txt names|could not download"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name extra words absent <<<"$c"
    read -r _ pkg _ <<<"$extra"
    # shellcheck disable=SC2086 # the entries are words
    make_lists "$tmp/lists" $extra
    no_deb=
    [ "$name" = "no changelog to be had" ] && no_deb=1
    for script in $(scripts_of "$pkg"); do
        out=$(FAKE_APT_NO_DEB=$no_deb run_deps "$script" "$tmp/lists")
        status=$?
        if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
            fail "$script, $name: exit status $status, expected a stop"
        elif ! grep -qF -- "$words" <<<"$out"; then
            fail "$script, $name: no '$words' in the output:"$'\n'"$(tail -n 5 <<<"$out")"
        elif grep -qF -- "$absent" <<<"$out"; then
            fail "$script, $name: '$absent' in the output:"$'\n'"$(tail -n 5 <<<"$out")"
        else
            pass "$script, $name: $(grep -F -- "$words" <<<"$out" | head -n1)"
        fi
    done
done

# A cached copy of the first package is used only when its .dsc is the one the index lists.
first=${packages[0]}
version=${pin_of[$first]:-1.0-1}
cached=$tmp/cache/src/${first}_${version#*:}
dsc=$cached/${first}_${version#*:}.dsc
make_cached() {
    local bare=${version#*:}
    local orig=${first}_${bare%%-*}.orig.tar.gz
    rm -rf "$cached"
    mkdir -p "$cached"
    printf 'x\n' >"$cached/$orig"
    printf 'Format: 3.0 (quilt)\nSource: %s\nVersion: %s\nChecksums-Sha256:\n %s 2 %s\n' "$first" "$version" \
        "$(sha256sum <"$cached/$orig" | cut -d' ' -f1)" "$orig" >"$dsc"
    source_verify "$cached" 2>/dev/null || fail "the cached copy made here does not verify by itself"
}
[ "${fuzz_packages[0]}" = "$first" ] || fail "build-fuzz-deps.sh does not start with $first: the case below needs a change"
for script in $(scripts_of "$first"); do
    for listed in other same; do
        make_cached
        if [ "$listed" = same ]; then
            make_lists "$tmp/lists" "${suite_of[$first]:-bookworm}" "$first" "$version" "$(sha256sum <"$dsc" | cut -d' ' -f1)"
        else
            make_lists "$tmp/lists"
        fi
        run_deps "$script" "$tmp/lists" >"$tmp/out"
        requested=$(head -n1 "$tmp/source-requests" 2>/dev/null)
        if [ "$listed" = other ] && [ "$requested" != "$first/${suite_of[$first]:-bookworm}" ]; then
            fail "$script, a cached $first whose .dsc the index does not list: first download '$requested', expected $first"
        elif [ "$listed" = same ] && { [ "${requested%%/*}" = "$first" ] || [ -z "$requested" ]; }; then
            fail "$script, a cached $first whose .dsc the index lists: first download '$requested', expected the next package's"
        else
            pass "$script, a cached $first whose .dsc is the $listed as the index's: the first download is ${requested}"
        fi
    done
done

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
