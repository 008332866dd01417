# Applies a Debian patch series to an unpacked source tree, as quilt would: in series order,
# each patch whole (the files it creates with it), stopping at the first one that does not apply.
# Sourced by build-deps.sh (part of its recipe) and by the set-up test.
#
#   debian_patches <tree> <package> <.dsc> [member...]
#
# <tree> holds the main orig tarball and debian/; the members are the tar paths the tree was
# limited to (none: all of it). A patch is skipped only when every file it touches lies outside
# what was unpacked: in a member left out, or in another orig component (a top folder named like
# one of debian/source's components: <name>.orig-<component>.tar.*). A patch that touches both
# what was unpacked and what was not, or does not apply, stops with an error; a patch named for
# a CVE never passes silently. Progress goes to stderr.

# The files a patch touches, one a line, with <strip> leading components taken off. The header
# of each file is a "--- " line followed at once by a "+++ " line (hunk lines can start with
# "--- " too). A file created by the patch ("--- /dev/null") is named by its "+++ " line, one it
# deletes ("+++ /dev/null") by its "--- " line.
debian_patch_files() {
    awk -v strip="$2" '
        function path(line) {
            sub(/^(---|\+\+\+) /, "", line)
            sub(/\t.*$/, "", line)
            sub(/ +$/, "", line)
            return line
        }
        function stripped(p, n) {
            for (n = 0; n < strip; n++) {
                if (index(p, "/") == 0) return ""
                sub(/^[^\/]*\/+/, "", p)
            }
            return p
        }
        /^--- / { old = path($0); have = NR; next }
        /^\+\+\+ / && have == NR - 1 {
            new = path($0)
            p = (old == "/dev/null") ? new : old
            if (p != "/dev/null") print stripped(p)
        }
    ' "$1"
}

debian_patches() {
    local dir=$1 pkg=$2 dsc=$3 series p opt strip f inside outside
    shift 3
    local members=("$@") components=() c m
    series=$dir/debian/patches/series
    [ -f "$series" ] || return 0
    # Other orig components are never unpacked here (only the main tarball is).
    while read -r c; do
        components+=("$c")
    done < <(sed -n 's/^ *[0-9a-f]\{64\} [0-9]* [^ ]*\.orig-\([A-Za-z0-9-]*\)\.tar\.[a-z0-9]*$/\1/p' \
        "$dsc" | sort -u)
    while read -r p opt; do
        case "$p" in '' | '#'*) continue ;; esac
        [ -n "$opt" ] || opt=-p1
        case "$opt" in
            -p[0-9]) strip=${opt#-p} ;;
            *) echo "patch $pkg: $p: unsupported option '$opt' in the series" >&2; return 1 ;;
        esac
        [ -f "$dir/debian/patches/$p" ] || { echo "patch $pkg: $p: listed in the series but missing" >&2; return 1; }
        inside=0 outside=0
        while read -r f; do
            [ -n "$f" ] || continue
            local in=1
            for c in "${components[@]}"; do
                case "$f" in "$c" | "$c"/*) in=0 ;; esac
            done
            if [ "$in" = 1 ] && [ ${#members[@]} -gt 0 ]; then
                in=0
                for m in "${members[@]}"; do
                    # shellcheck disable=SC2053 # members are tar wildcards
                    [[ $f == $m || $f == $m/* ]] && in=1
                done
            fi
            if [ "$in" = 1 ]; then inside=$((inside + 1)); else outside=$((outside + 1)); fi
        done < <(debian_patch_files "$dir/debian/patches/$p" "$strip")
        if [ "$inside" -eq 0 ] && [ "$outside" -gt 0 ]; then
            echo "patch $pkg: $p (skipped: only for parts not unpacked)" >&2
            continue
        fi
        if [ "$inside" -eq 0 ]; then
            echo "patch $pkg: $p names no file" >&2
            return 1
        fi
        if [ "$outside" -gt 0 ]; then
            echo "patch $pkg: $p touches both unpacked files and parts not unpacked" >&2
            return 1
        fi
        echo "patch $pkg: $p" >&2
        if ! patch -d "$dir" "$opt" -N -s -f --dry-run -i "debian/patches/$p" </dev/null >&2 ||
            ! patch -d "$dir" "$opt" -N -s -f -i "debian/patches/$p" </dev/null >&2; then
            case "$p" in
                *[Cc][Vv][Ee]-*) echo "patch $pkg: the security fix $p does not apply" >&2 ;;
                *) echo "patch $pkg: $p does not apply" >&2 ;;
            esac
            return 1
        fi
    done <"$series"
}
