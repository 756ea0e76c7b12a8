#!/usr/bin/env bash
# The binaries that ship hold no plug-in hosting: no lilv and none of JUCE's
# VST3 or LV2 hosting formats, which only the tests and tools link. The
# plug-ins export their entry points only: nothing of JUCE, the LV2
# libraries or the plug-in's own code a host could bind to by mistake.
#
#   shipped_binaries_test.sh VST3_BUNDLE LV2_BUNDLE STANDALONE RENDERER
set -euo pipefail

# The bundles' shared objects, whatever the architecture's folder is called.
vst3=$(ls "$1"/Contents/*/*.so)
lv2=$(ls "$2"/*.so)
set -- "$vst3" "$lv2" "$3" "$4"

failures=0
fail() {
    echo "shipped binaries test: FAIL $1" >&2
    sed 's/^/    /' <<<"$2" | head -n 10 >&2
    failures=$((failures + 1))
}

host_code='lilv_|serd_|sord_|sratom_|VST3PluginFormat|LV2PluginFormat'
for binary in "$@"; do
    [ -s "$binary" ] || { fail "$binary is missing" ""; continue; }
    found=$(nm -C "$binary" | grep -E "$host_code" || true)
    [ -z "$found" ] || fail "$(basename "$binary") holds host code" "$found"
done

for plugin in "$1" "$2"; do
    # Library templates instantiated for our types are exported by any C++
    # object; only names of our own, JUCE's and the LV2 libraries count.
    exported=$(nm -DC --defined-only "$plugin" |
        grep -E "^[0-9a-f]+ [A-Za-z] ((typeinfo( name)?|vtable|VTT) for )?(juce::|BinaryData::|Snarlix|lilv_|serd_|sord_|sratom_)" || true)
    [ -z "$exported" ] || fail "$(basename "$plugin") exports more than its entry points" "$exported"
done

[ "$failures" = 0 ] && echo "shipped binaries test: ok ($# binaries)"
exit "$failures"
