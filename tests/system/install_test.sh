#!/usr/bin/env bash
# The main command's install as a user gets it, into a scratch HOME from the
# already built tree (scripts/install.sh with SNARLIX_PREBUILT):
#   - every file where the README says, the summary naming the renderer,
#     and both programs answering as commands on the PATH;
#   - every shell block of the README run as written, in order, in a folder
#     laid out like the clone (its build/ is this build, whose build/demo
#     holds the demo riff the install wrote). A block fenced as ```sh is
#     run; one fenced otherwise (```text for what needs root, another
#     machine or Windows) is only shown, and an unlabelled fence fails, so
#     no block is left out unnoticed. The blocks write nothing into the
#     clone's root;
#   - scripts/install.sh --uninstall (the README's last block) leaving
#     nothing of Snarlix under HOME but the preset folder: no empty folder,
#     no desktop cache, and saying so when run again.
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
check "the man pages name where this install put things" sh -c '
    grep -qF "$1/.vst3/Snarlix.vst3" "$2/snarlix.1" && grep -qF "$1/.local/share/snarlix/presets" "$2/snarlix-render.1" &&
    ! grep -h "/usr/lib\|/usr/share" "$2/snarlix.1" "$2/snarlix-render.1"' sh "$HOME" "$HOME/.local/share/man/man1"
check "installs the factory presets beside the man pages" sh -c 'ls "$1"/*.fxp' sh "$HOME/.local/share/snarlix/presets"
check "the summary names the renderer" grep -qF "Renderer    $bin/snarlix-render" "$scratch/install.log"
check "the summary says ~/.local/bin is not on the PATH yet" grep -qF "$bin is not on your PATH" "$scratch/install.log"
check "the demo riff was rendered by the installed renderer" test -s "$build/demo/demo-snarlix.wav"

export PATH="$bin:$PATH"
check "snarlix-render on the PATH" sh -c '[ "$(snarlix-render --version)" = "snarlix-render $1" ]' sh "$version"
check "snarlix on the PATH" sh -c '[ "$(snarlix --version)" = "snarlix $1" ]' sh "$version"
check "the desktop entry is valid" desktop-file-validate "$share/applications/snarlix.desktop"
check "the desktop entry starts the installed Standalone" grep -qx "Exec=$bin/snarlix" "$share/applications/snarlix.desktop"

# The README's fenced blocks: each sh block into one script, run with -e so
# that any failing line fails the check.
awk -v out="$scratch/blocks.sh" '
    !inside && /^```/ {
        lang = substr($0, 4)
        if (lang == "") { printf "README.md:%d: a block without a language\n", NR; bad = 1 }
        inside = 1; run = (lang == "sh"); blocks += run
        if (run) printf "# README.md:%d\n", NR >out
        next
    }
    inside && /^```$/ { inside = 0; next }
    inside && run { print >out }
    END { if (inside) { print "README.md: a block is not closed"; bad = 1 }
          printf "%d sh blocks\n", blocks; exit bad }' "$source_dir/README.md" >"$scratch/blocks.txt" 2>&1 || true
check "every block of the README is labelled and closed" sh -c '! grep -q "README.md:" "$1" || { cat "$1"; exit 1; }' sh "$scratch/blocks.txt"
check "the README has sh blocks, the renderer's and the uninstall among them" sh -c '
    grep -q "^snarlix-render " "$1" && grep -qx "scripts/install.sh --uninstall" "$1"' sh "$scratch/blocks.sh"
outputs=$(awk '/^snarlix-render / && !/--(help|version)/ { out = $NF; sub(/^>/, "", out); print out }' "$scratch/blocks.sh")

# A clone as the user has it: the source tree's files, this build as its
# build/.
mkdir -p "$scratch/clone"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    case "$(basename "$entry")" in build | build-* | .git | '.[!.]*') continue ;; esac
    ln -s "$entry" "$scratch/clone/$(basename "$entry")"
done
ln -s "$(cd "$build" && pwd)" "$scratch/clone/build"
ls -A "$scratch/clone" >"$scratch/root-before"
for output in $outputs; do rm -f "$scratch/clone/$output"; done
check "the README's sh blocks run as written" sh -c '
    cd "$1" && PATH=/usr/local/bin:/usr/bin:/bin SNARLIX_PREBUILT="$3" bash -euo pipefail "$2"' sh "$scratch/clone" "$scratch/blocks.sh" "$build"
for output in $outputs; do
    check "the README's example wrote $output" test -s "$scratch/clone/$output"
done
check "the README's blocks leave the clone's root as it was" sh -c '
    ls -A "$1/clone" | diff "$1/root-before" -' sh "$scratch"

check "--uninstall leaves only the preset folder" sh -c '
    left=$(find "$1" -iname "*snarlix*" ! -path "$1/Documents/Quorvella/Snarlix")
    [ -z "$left" ] || { echo "$left"; exit 1; }' sh "$HOME"
check "--uninstall leaves no empty folder and no desktop cache" sh -c '
    left=$(find "$1" -mindepth 1 \( -type d -empty -o -name mimeinfo.cache -o -name icon-theme.cache \))
    [ -z "$left" ] || { echo "$left"; exit 1; }' sh "$HOME"
check "the preset folder is kept" test -d "$HOME/Documents/Quorvella/Snarlix"
check "a second --uninstall finds nothing to remove" sh -c '"$1" --uninstall | grep -q "nothing of Snarlix was installed"' sh "$source_dir/scripts/install.sh"

if [ "$failures" -ne 0 ]; then
    echo "install test: $failures check(s) failed" >&2
    exit 1
fi
