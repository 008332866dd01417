# Debian source packages that are used only once every file they consist of is verified.
# Sourced (bash) by tools/build-deps.sh, tools/build-sdl2.sh and tools/build-shaderc.sh; it is
# not part of their recipe hashes, since it decides only whether downloaded files are used, not
# how anything is built.
#
#   source_verify <dir> [name...]
#       Succeeds when <dir> holds exactly one .dsc and, of the files its Checksums-Sha256 lists,
#       each present one matches its checksum, each missing one is a signature (*.asc) or one of
#       the names given, and nothing else is in the folder (no file apt rejected, *.FAILED, no
#       leftover of another version). Otherwise says why on stderr and fails.
#   source_fetch <dir> <package/suite> <log> [name...] [-- apt-get option...]
#       Makes <dir> a verified copy of the source package: kept when it verifies, downloaded
#       again (once more after apt-get update) otherwise. A file apt rejected, or a listed file
#       that is missing or does not match, stops the script with the reason and apt's last lines.
#   source_file <dir> orig|debian
#       The path of the package's orig tarball or Debian tarball, as its .dsc names it and only
#       when present; nothing (and failure) when there is none. Never a file the .dsc does not list.

# The .dsc's Checksums-Sha256 entries, "<sha256> <name>" a line.
source_dsc_entries() {
    awk '/^Checksums-Sha256:/ {s = 1; next} /^[^ ]/ {s = 0} s && NF == 3 {print $1, $3}' "$1"
}

# The one .dsc in a folder.
source_dsc() {
    local dir=$1 found=() f
    for f in "$dir"/*.dsc; do
        [ -f "$f" ] && found+=("$f")
    done
    if [ ${#found[@]} -ne 1 ]; then
        echo "source package in $dir: ${#found[@]} .dsc files, expected one" >&2
        return 1
    fi
    printf '%s\n' "${found[0]}"
}

source_verify() {
    local dir=$1 dsc sum name allowed ok=0 f
    shift
    dsc=$(source_dsc "$dir") || return 1
    local listed=("$(basename "$dsc")") entries
    entries=$(source_dsc_entries "$dsc")
    if [ -z "$entries" ]; then
        echo "$(basename "$dsc"): lists no files under Checksums-Sha256" >&2
        return 1
    fi
    while read -r sum name; do
        case "$name" in
            '' | .* | */* | *[!A-Za-z0-9._+~-]*)
                echo "$(basename "$dsc"): refusing the file name '$name'" >&2
                return 1 ;;
        esac
        listed+=("$name")
        if [ -f "$dir/$name" ]; then
            if [ "$(sha256sum <"$dir/$name" | cut -d' ' -f1)" != "$sum" ]; then
                echo "$name: its SHA-256 does not match the one $(basename "$dsc") lists" >&2
                ok=1
            fi
            continue
        fi
        case "$name" in *.asc) continue ;; esac
        allowed=
        for f in "$@"; do [ "$f" = "$name" ] && allowed=1; done
        if [ -z "$allowed" ]; then
            echo "$name: listed in $(basename "$dsc") but missing" >&2
            ok=1
        fi
    done <<<"$entries"
    for f in "$dir"/* "$dir"/.[!.]*; do
        [ -e "$f" ] || continue
        name=$(basename "$f")
        allowed=
        for sum in "${listed[@]}"; do [ "$sum" = "$name" ] && allowed=1; done
        if [ -z "$allowed" ]; then
            case "$name" in
                *.FAILED) echo "$name: a download apt rejected (its checksum did not match)" >&2 ;;
                *) echo "$name: not listed in $(basename "$dsc")" >&2 ;;
            esac
            ok=1
        fi
    done
    return $ok
}

source_fetch() {
    local dir=$1 request=$2 log=$3 optional=() apt_options=() dl attempt
    shift 3
    while [ $# -gt 0 ]; do
        if [ "$1" = -- ]; then
            shift
            apt_options=("$@")
            break
        fi
        optional+=("$1")
        shift
    done
    if [ -d "$dir" ] && source_verify "$dir" "${optional[@]}" 2>/dev/null; then
        return 0
    fi
    dl=$(dirname "$dir")/.dl-$(basename "$dir")
    for attempt in 1 2; do
        rm -rf "$dl"
        mkdir -p "$dl"
        # apt's exit status says nothing more than the verification below: a signature the
        # mirror lacks fails it too, while every file that counts is checked by name.
        (cd "$dl" && apt-get source --download-only -q "${apt_options[@]}" "$request") >"$log" 2>&1 || true
        if compgen -G "$dl/*.FAILED" >/dev/null; then
            # A file that did not match what the signed index says: not a thing to retry.
            tail -n 20 "$log" >&2
            local rejected
            rejected=$(cd "$dl" && ls -- *.FAILED | sed 's/\.FAILED$//' | tr '\n' ' ')
            rm -rf "$dl"
            echo "source package $request: apt rejected ${rejected}(its checksum did not match)" >&2
            return 1
        fi
        if compgen -G "$dl/*.dsc" >/dev/null && source_verify "$dl" "${optional[@]}"; then
            rm -rf "$dir"
            mv "$dl" "$dir"
            rm -f "$log"
            return 0
        fi
        if [ $attempt -eq 1 ]; then
            # The package lists may be missing or stale on a fresh machine.
            apt-get update -qq >/dev/null 2>&1 || true
        fi
    done
    tail -n 20 "$log" >&2
    rm -rf "$dl"
    echo "source package $request: could not download a complete, verified copy" >&2
    return 1
}

source_file() {
    local dir=$1 kind=$2 dsc sum name
    dsc=$(source_dsc "$dir" 2>/dev/null) || return 1
    while read -r sum name; do
        case "$kind:$name" in
            orig:*.orig.tar.*.asc | debian:*.asc) continue ;;
            orig:*.orig.tar.* | debian:*.debian.tar.*)
                if [ -f "$dir/$name" ]; then
                    printf '%s\n' "$dir/$name"
                    return 0
                fi ;;
        esac
    done < <(source_dsc_entries "$dsc")
    return 1
}

# ---------------------------------------------------------------- apt's indexes
#
#   source_index <package...>
#       What apt's indexes (the lists in $ZARNET_APT_LISTS, default /var/lib/apt/lists) hold of
#       these source packages, a line each: "<suite> <package> <version> source <.dsc> <sha256>"
#       from a Sources index, "<suite> <package> <version> binary <binary package>" from a
#       Packages index (a binary built from that source version; a binNMU's +bN taken off).
#   source_newest <index file> <package> <suite...>
#       "<version> <suite>" of the newest version the index lists of the package in those suites
#       (source or binary lines); nothing when none lists it.
#   source_fixes <package> <version> <newer version> <binary package>
#       The CVE names the Debian changelog of <newer version> gives for the revisions after
#       <version>, from a binary package of it (apt-get download); nothing when it cannot be had.

source_lists=${ZARNET_APT_LISTS:-/var/lib/apt/lists}

source_index() {
    local f suite kind
    for f in "$source_lists"/*_dists_*_source_Sources* "$source_lists"/*_dists_*_binary-*_Packages*; do
        [ -f "$f" ] || continue
        case "$f" in *.diff* | *.IndexDiff | *.FAILED) continue ;; esac
        suite=${f##*_dists_}
        suite=${suite%%_*}
        case "$f" in *_Sources*) kind=source ;; *) kind=binary ;; esac
        /usr/lib/apt/apt-helper cat-file "$f" | awk -v suite="$suite" -v kind="$kind" -v want="$*" '
            BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) wanted[w[i]] = 1 }
            function flush() {
                if (kind == "source" && (pkg in wanted) && ver != "")
                    print suite, pkg, ver, "source", (dsc == "" ? "-" : dsc), (sum == "" ? "-" : sum)
                if (kind == "binary" && ver != "") {
                    s = (src == "") ? pkg : src
                    v = (srcver == "") ? ver : srcver
                    if (srcver == "") sub(/\+b[0-9]+$/, "", v)
                    if (s in wanted) print suite, s, v, "binary", pkg
                }
                pkg = ver = dsc = sum = src = srcver = ""; insums = 0
            }
            /^$/ { flush(); next }
            /^Package: / { pkg = $2; next }
            /^Version: / { ver = $2; next }
            /^Source: / { src = $2; if ($3 ~ /^\(/) { srcver = $3; gsub(/[()]/, "", srcver) }; next }
            /^Checksums-Sha256:/ { insums = 1; next }
            /^[^ ]/ { insums = 0; next }
            insums && $3 ~ /\.dsc$/ { dsc = $3; sum = $1 }
            END { flush() }'
    done
}

source_newest() {
    local index=$1 pkg=$2 best= best_suite= s v
    shift 2
    while read -r s v; do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then
            best=$v best_suite=$s
        fi
    done < <(awk -v p="$pkg" -v suites=" $* " '$2 == p && index(suites, " " $1 " ") { print $1, $3 }' "$index")
    [ -n "$best" ] && echo "$best $best_suite"
}

source_fixes() {
    local pkg=$1 from=$2 to=$3 bin=$4 tmp deb f
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get download -q -o APT::Sandbox::User=root "$bin=$to" >/dev/null 2>&1) || true
    deb=
    for f in "$tmp"/*.deb; do
        [ -f "$f" ] && deb=$f && break
    done
    if [ -n "$deb" ]; then
        dpkg-deb --fsys-tarfile "$deb" 2>/dev/null | tar -xO --wildcards './usr/share/doc/*/changelog.Debian.gz' 2>/dev/null |
            gzip -dc 2>/dev/null | awk -v p="$pkg" '
                $1 == p && $2 ~ /^\(/ { v = $2; gsub(/[()]/, "", v); print "V", v; next }
                { while (match($0, /CVE-[0-9]+-[0-9]+/)) { print "C", substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH) } }' |
            while read -r kind what; do
                if [ "$kind" = V ]; then
                    dpkg --compare-versions "$what" gt "$from" && newer=1 || newer=
                elif [ -n "${newer:-}" ]; then
                    echo "$what"
                fi
            done | awk '!seen[$0]++' | tr '\n' ' ' | sed 's/ $//' || true
    fi
    rm -rf "$tmp"
    return 0
}

# source_dsc_is <dir> <.dsc name> <sha256>: the folder's one .dsc is that file, with that checksum
# (as apt's Sources index lists it).
source_dsc_is() {
    local dir=$1 name=$2 sum=$3 dsc
    if [ -z "$name" ] || [ "$name" = - ] || [ -z "$sum" ] || [ "$sum" = - ]; then
        echo "source package in $dir: apt's Sources index gives no .dsc to check it against" >&2
        return 1
    fi
    dsc=$(source_dsc "$dir") || return 1
    if [ "$(basename "$dsc")" != "$name" ]; then
        echo "source package in $dir: $(basename "$dsc"), apt's index lists $name" >&2
        return 1
    fi
    if [ "$(sha256sum <"$dsc" | cut -d' ' -f1)" != "$sum" ]; then
        echo "$name: its SHA-256 is not the one apt's Sources index lists" >&2
        return 1
    fi
}
