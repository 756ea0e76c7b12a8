#!/usr/bin/env bash
# The main command's install as a user gets it, into a scratch HOME from the
# already built tree (scripts/install.sh with SNARLIX_PREBUILT):
#   - every file where the README says, the summary naming the renderer,
#     and both programs answering as commands on the PATH;
#   - the README's renderer examples, run as written in a folder laid out
#     like the clone (its build/demo holds the demo riff the install wrote);
#   - scripts/install.sh --uninstall leaving nothing of Snarlix under HOME
#     but the preset folder, and saying so when run again.
#
#   install_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail

source_dir="$1"
build="$2"
version="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

. "$source_dir/scripts/scratch-home.sh"
scratch_home "$scratch/home"
bin="$HOME/.local/bin"
# A PATH that does not yet hold ~/.local/bin, as before the next login.
export PATH="/usr/local/bin:/usr/bin:/bin"

check_name="install test"
check_out="$scratch/check.out"
. "$(dirname "$0")/../support/checks.sh"

rm -f "$build/demo/demo-snarlix.wav"
if ! SNARLIX_PREBUILT="$build" "$source_dir/scripts/install.sh" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "install test: scripts/install.sh failed" >&2
    exit 1
fi
sed 's/^/    /' "$scratch/install.log"

share="$HOME/.local/share"
installed=(
    .vst3/Snarlix.vst3/Contents/x86_64-linux/Snarlix.so
    .lv2/Snarlix.lv2/libSnarlix.so .lv2/Snarlix.lv2/manifest.ttl .lv2/Snarlix.lv2/dsp.ttl
    .local/bin/snarlix .local/bin/snarlix-render
    .local/share/applications/snarlix.desktop
    .local/share/icons/hicolor/48x48/apps/snarlix.png .local/share/icons/hicolor/256x256/apps/snarlix.png
    .local/share/man/man1/snarlix.1 .local/share/man/man1/snarlix-render.1
)
for path in "${installed[@]}"; do
    check "installs ~/$path" test -s "$HOME/$path"
done
check "the summary names the renderer" grep -qF "Renderer    $bin/snarlix-render" "$scratch/install.log"
check "the summary says ~/.local/bin is not on the PATH yet" grep -qF "$bin is not on your PATH" "$scratch/install.log"
check "the demo riff was rendered by the installed renderer" test -s "$build/demo/demo-snarlix.wav"

export PATH="$bin:$PATH"
check "snarlix-render on the PATH" sh -c '[ "$(snarlix-render --version)" = "snarlix-render $1" ]' sh "$version"
check "snarlix on the PATH" sh -c '[ "$(snarlix --version)" = "snarlix $1" ]' sh "$version"
check "the desktop entry is valid" desktop-file-validate "$share/applications/snarlix.desktop"
check "the desktop entry starts the installed Standalone" grep -qx "Exec=$bin/snarlix" "$share/applications/snarlix.desktop"

# The README's first sh block after its renderer heading, less the synopsis.
awk '/^## Rendering files from the command line/ { section = 1 }
     section && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside && !/\[options\]/ { print }' "$source_dir/README.md" >"$scratch/examples.sh"
outputs=$(awk '/^snarlix-render / { print $NF }' "$scratch/examples.sh")
check "the README has renderer examples" test -n "$outputs"
mkdir -p "$scratch/clone"
ln -s "$(cd "$build" && pwd)" "$scratch/clone/build"
check "the README's renderer examples run as written" sh -c 'cd "$1" && bash -euo pipefail "$2"' sh "$scratch/clone" "$scratch/examples.sh"
for output in $outputs; do
    check "the README's example wrote $output" test -s "$scratch/clone/$output"
done

check "--uninstall runs" "$source_dir/scripts/install.sh" --uninstall
check "--uninstall leaves only the preset folder" sh -c '
    left=$(find "$1" -iname "*snarlix*" ! -path "$1/Documents/Quorvella/Snarlix")
    [ -z "$left" ] || { echo "$left"; exit 1; }' sh "$HOME"
check "the preset folder is kept" test -d "$HOME/Documents/Quorvella/Snarlix"
check "a second --uninstall finds nothing to remove" sh -c '"$1" --uninstall | grep -q "nothing of Snarlix was installed"' sh "$source_dir/scripts/install.sh"

if [ "$failures" -ne 0 ]; then
    echo "install test: $failures check(s) failed" >&2
    exit 1
fi
