#!/usr/bin/env bash
# Starts a new correction to JUCE (a patches/PREFIX-NAME.patch, see
# CONTRIBUTING.md) from the build's patched copy of the file, and writes
# the patch once the copy is changed:
#
#   scripts/new-juce-patch.sh PREFIX NAME "WHY"   starts: prints the copy to change
#   scripts/new-juce-patch.sh PREFIX NAME         writes patches/PREFIX-NAME.patch
#
# PREFIX names the JUCE file, as the build's other patches of it do
# (vst3-wrapper, lv2-client, lv2-helper, lv2-host, win32-windowing). The
# copy to change is the one the build compiles, every patch of PREFIX
# applied (build/PREFIX/, or build-windows/PREFIX/ for the Windows files;
# SNARLIX_BUILD_DIR=DIR picks another build), so the new patch goes on top
# of them: NAME must sort after their names. For a file that has no patch
# yet, name JUCE's file: --from MODULE/PATH (e.g. --from
# juce_audio_processors/format_types/juce_LV2PluginFormat.cpp), and hook
# PREFIX up in CMake with cmake/SnarlixPatchedWrapper.cmake.
#
# WHY becomes the patch's first line, "Why: WHY". Writing the patch checks
# that every patch of PREFIX still applies to JUCE's file in name order, as
# the configure step does.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

juce_modules=${SNARLIX_JUCE_MODULES:-/usr/share/juce/modules}
from=""
if [ "${1:-}" = --from ]; then
    from=${2:?--from needs MODULE/PATH}
    shift 2
fi
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
    sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
prefix=$1 name=$2 why=${3:-}
case "$prefix$name" in
    *[!a-z0-9-]* | -* | *--*)
        echo "new-juce-patch: PREFIX and NAME are lower-case words joined by '-', not '$prefix' '$name'" >&2
        exit 2
        ;;
esac
patch_file="patches/$prefix-$name.patch"
work="${SNARLIX_BUILD_DIR:-build}/juce-patches/$prefix-$name"

# JUCE's file: from --from, or from the first line naming it in an existing
# patch of PREFIX.
existing=()
for p in patches/"$prefix"-*.patch; do
    [ -e "$p" ] && [ "$p" != "$patch_file" ] && existing+=("$p")
done
if [ -n "$from" ]; then
    stock="$juce_modules/$from"
elif [ -z "$why" ] && [ -f "$work/stock" ]; then
    stock=$(cat "$work/stock")
elif [ "${#existing[@]}" -gt 0 ]; then
    file=$(sed -n 's|^--- a/||p' "${existing[0]}" | head -n1)
    mapfile -t found < <(find "$juce_modules" -name "$file" -type f)
    if [ "${#found[@]}" -ne 1 ]; then
        echo "new-juce-patch: ${#found[@]} files named $file in $juce_modules; name the one with --from" >&2
        exit 1
    fi
    stock=${found[0]}
else
    echo "new-juce-patch: no patch starts with '$prefix-' yet: name JUCE's file with --from MODULE/PATH" >&2
    exit 1
fi
if [ ! -f "$stock" ]; then
    echo "new-juce-patch: no JUCE file $stock" >&2
    exit 1
fi
file=$(basename "$stock")

# JUCE's file as cmake/SnarlixPatchedWrapper.cmake copies it (LF line
# ends, the module's utility headers included by module path) with the
# patches ARGS applied in their order, into $1: what the configure step
# compiles.
patched() {
    local out=$1
    shift
    tr -d '\r' <"$stock" | sed 's|#include "\.\./utility/\([^"]*\)"|#include <juce_audio_plugin_client/utility/\1>|' >"$out"
    local p
    for p in "$@"; do
        patch --batch --forward --silent --reject-file=- --no-backup-if-mismatch --input "$p" "$out" >/dev/null
    done
}

if [ -n "$why" ]; then
    # Start: the base is the build's patched copy where there is one (it
    # must match JUCE's file with the patches applied), else JUCE's file.
    if [ -e "$patch_file" ]; then
        echo "new-juce-patch: $patch_file exists already" >&2
        exit 1
    fi
    for p in "${existing[@]}"; do
        if [[ "$(basename "$p")" > "$prefix-$name.patch" ]]; then
            echo "new-juce-patch: $p sorts after $patch_file and would be applied after it: pick a NAME that sorts last" >&2
            exit 1
        fi
    done
    mkdir -p "$work"
    patched "$work/base" "${existing[@]}"
    for build in "${SNARLIX_BUILD_DIR:-build}" build-windows; do
        copy="$build/$prefix/$file"
        if [ -f "$copy" ] && ! cmp -s "$copy" "$work/base"; then
            echo "new-juce-patch: $copy differs from JUCE's file with the patches applied: configure the build again first" >&2
            exit 1
        fi
    done
    cp "$work/base" "$work/$file"
    printf 'Why: %s\n' "$why" >"$work/why"
    printf '%s\n' "$stock" >"$work/stock"
    echo "new-juce-patch: change $work/$file (JUCE's $file with ${#existing[@]} patch(es) of $prefix applied),"
    echo "then run: scripts/new-juce-patch.sh $prefix $name"
    exit 0
fi

# Write: the Why line, an empty line, and the diff of the changed copy.
if [ ! -f "$work/why" ]; then
    echo "new-juce-patch: nothing started for $prefix-$name: give the WHY first" >&2
    exit 1
fi
body=$(diff -u --label "a/$file" --label "b/$file" "$work/base" "$work/$file" || true)
if [ -z "$body" ]; then
    echo "new-juce-patch: $work/$file is unchanged: there is nothing to write" >&2
    exit 1
fi
{
    cat "$work/why"
    echo
    printf '%s\n' "$body"
} >"$patch_file"

# Every patch of PREFIX, the new one last, applies in name order.
check=$(mktemp)
trap 'rm -f "$check"' EXIT
mapfile -t all < <(printf '%s\n' patches/"$prefix"-*.patch | sort)
if ! patched "$check" "${all[@]}" || ! cmp -s "$check" "$work/$file"; then
    echo "new-juce-patch: the patches of $prefix do not give $work/$file in name order" >&2
    exit 1
fi
echo "new-juce-patch: wrote $patch_file; the next configure applies it (git add it with your change)"
