#!/usr/bin/env bash
# The Windows installer under Wine, in one fresh prefix, the way a user
# meets it:
#  1. an earlier version (the same script, made here with another version
#     and a factory preset that the current one lacks) installed silently,
#     and a preset saved in the shared documents folder;
#  2. the current installer over it (an upgrade), and once more over
#     itself: every file where it belongs, byte for byte as in the portable
#     zip, stripped, nothing left of the earlier version, one entry in the
#     list of installed programs and one Start-menu entry;
#  3. the installed DLL through the Windows suite's VST3 tests, the
#     installed Standalone's window, the installed renderer;
#  4. the scripted removal the README gives (in place with _?=, which
#     waits, then del and rmdir): nothing of ours left in Program Files,
#     Common Files (no empty VST3 folder), the Start menu or the registry;
#     the user's preset still there;
#  5. an install into a folder given with /D and its uninstall, which
#     leaves no emptied parent behind.
#
# Inputs, from the environment (tests/windows/CMakeLists.txt):
#   SETUP ZIP          the installer and the zip the build made
#   PACKAGE_SETTINGS   the packaging script's settings, MAKE_PACKAGES the script
#   PRODUCT COMPANY VERSION WEBSITE PRESET_DIR
#   WINE64 WINESERVER NM TESTS_EXE BUILT_RENDERER
#   SCREENSHOT_TEST SCREENSHOT_SCRIPT SNAPSHOT_TOOL
set -euo pipefail

scratch="$(mktemp -d)"
cleanup() {
    WINEPREFIX="$scratch/prefix" "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

check_name="installer test"
check_out="$scratch/out"
. "$(dirname "$0")/../support/checks.sh"
fatal() {
    echo "installer test: $*" >&2
    exit 1
}

# --- a fresh prefix, with HOME and the XDG folders beside it ---------------
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No Mono or Gecko prompt, no debugger waiting on a crash, and no menu
# entries written for the desktop outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
echo "installer test: a fresh Wine prefix in $WINEPREFIX"
"$WINE64" wineboot --init >/dev/null 2>&1 || true
"$WINESERVER" -w

wine() {
    local status=0
    "$WINE64" "$@" || status=$?
    # Installers and uninstallers hand work to other processes; the prefix
    # is settled, its registry written out, when the server has stopped.
    "$WINESERVER" -w
    return "$status"
}

c="$WINEPREFIX/drive_c"
instdir_win="C:\\Program Files\\$COMPANY\\$PRODUCT"
instdir="$c/Program Files/$COMPANY/$PRODUCT"
company_dir="$c/Program Files/$COMPANY"
bundle_win="C:\\Program Files\\Common Files\\VST3\\$PRODUCT.vst3"
bundle="$c/Program Files/Common Files/VST3/$PRODUCT.vst3"
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/$PRODUCT.lnk"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$COMPANY $PRODUCT"
presets="$c/users/Public/Documents/$COMPANY/$PRODUCT"

# One value of the uninstall entry, as reg.exe prints it.
reg_value() {
    "$WINE64" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 \{1,\}REG_[A-Z_]* \{1,\}//p"
}
expect_value() {
    local got
    got="$(reg_value "$1")"
    [ "$got" = "$2" ] || {
        echo "$1 is '$got', not '$2'"
        return 1
    }
}
# Entries of the list of installed programs that show our name.
entries_named_ours() {
    "$WINE64" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | grep -c -E "^ *DisplayName +REG_SZ +$PRODUCT\$" || true
}
# Shortcuts anywhere in the prefix that carry our name.
our_shortcuts() {
    find "$c" -iname "*$PRODUCT*.lnk" | sort
}

# --- the expected files: the portable zip's folder -------------------------
mkdir -p "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$ZIP")
zipped="$scratch/zip/$PRODUCT-$VERSION-win64"
[ -d "$zipped" ] || fatal "the zip holds no folder $PRODUCT-$VERSION-win64"
expected_files() {
    echo "LICENSE.txt"
    echo "Manual.html"
    echo "README.txt"
    echo "$PRODUCT.exe"
    echo "$PRODUCT.vst3/Contents/x86_64-win/$PRODUCT.vst3"
    echo "snarlix-render.exe"
    for preset in "$PRESET_DIR"/*.fxp; do
        [ -f "$preset" ] && echo "Factory Presets/$(basename "$preset")"
    done
}
check "the zip holds the bundle, the programs, the README, the licence and the factory presets" \
    diff <(expected_files | LC_ALL=C sort) <(cd "$zipped" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
check "the zip's factory presets are the project's" sh -c '
    for preset in "$1"/*.fxp; do
        [ -f "$preset" ] || continue
        cmp "$preset" "$2/Factory Presets/$(basename "$preset")" || exit 1
    done' sh "$PRESET_DIR" "$zipped"
check "the README has Windows line ends and names the version" sh -c '
    [ "$(grep -c "$(printf "\r")\$" "$1")" = "$(wc -l <"$1")" ] && grep -q "$2 $3" "$1"' sh "$zipped/README.txt" "$PRODUCT" "$VERSION"
# What a Windows user needs to read before and after installing.
while IFS='|' read -r what pattern; do
    check "the README $what" grep -qF -e "$pattern" "$zipped/README.txt"
done <<EOF
says the installer is unsigned|SmartScreen
says how an upgrade gets the new factory presets|robocopy "C:\\Program Files\\$COMPANY\\$PRODUCT\\Factory Presets"
gives a scripted removal that waits|Uninstall.exe" /S _?=C:\\Program Files\\$COMPANY\\$PRODUCT
says the application's settings stay|%APPDATA%\\$PRODUCT\\$PRODUCT.settings
EOF
check "the README and the licence say where the source is" sh -c '
    grep -q "corresponding source" "$1/README.txt" && grep -q "corresponding source" "$1/LICENSE.txt"' sh "$zipped"
check "the manual is one page with its pictures inside" sh -c '
    grep -q "<img src=\"data:image/png;base64," "$1" && ! grep -Eo "(href|src)=\"[^\"#d][^\"]*\"" "$1"' \
    sh "$zipped/Manual.html"
for binary in "$PRODUCT.exe" snarlix-render.exe "$PRODUCT.vst3/Contents/x86_64-win/$PRODUCT.vst3"; do
    check "$binary is stripped" sh -c '"$1" "$2" 2>&1 | grep -q "no symbols"' sh "$NM" "$zipped/$binary"
done

# The installed tree against the zip's: the same files, byte for byte, and
# nothing else but the uninstaller.
installed_as_zipped() {
    mkdir -p "$scratch/expected"
    rm -rf "$scratch/expected/app"
    cp -r "$zipped" "$scratch/expected/app"
    rm -rf "$scratch/expected/app/$PRODUCT.vst3"
    diff -r "$scratch/expected/app" "$instdir" -x Uninstall.exe &&
        test -s "$instdir/Uninstall.exe" &&
        diff -r "$zipped/$PRODUCT.vst3" "$bundle" &&
        test "$(find "$instdir" -type f | wc -l)" = "$(($(find "$scratch/expected/app" -type f | wc -l) + 1))"
}

check_installation() {
    local when="$1"
    check "$when: the installed files are the zip's, and only they" installed_as_zipped
    check "$when: one Start-menu entry, for the installed Standalone" sh -c '
        [ "$(find "$1" -iname "*$2*.lnk" | wc -l)" = 1 ] && [ -f "$3" ] && strings -a "$3" | grep -qxF "$4"' \
        sh "$c" "$PRODUCT" "$shortcut" "$instdir_win\\$PRODUCT.exe"
    check "$when: one entry in the list of installed programs" test "$(entries_named_ours)" = 1
    while IFS='|' read -r name value; do
        check "$when: the entry's $name" expect_value "$name" "$value"
    done <<EOF
DisplayName|$PRODUCT
Publisher|$COMPANY
DisplayVersion|$VERSION
DisplayIcon|$instdir_win\\$PRODUCT.exe,0
InstallLocation|$instdir_win
UninstallString|"$instdir_win\\Uninstall.exe"
QuietUninstallString|"$instdir_win\\Uninstall.exe" /S
URLInfoAbout|https://$WEBSITE
NoModify|0x1
NoRepair|0x1
EOF
    check "$when: the entry's EstimatedSize is what is installed, in KB" sh -c '
        kb=$(($1))
        actual=$(($(find "$2" "$3" -type f -exec cat {} + | wc -c) / 1024))
        [ "$kb" -ge "$actual" ] && [ "$kb" -le $((actual + 1)) ] || { echo "$kb KB for $actual KB"; exit 1; }' \
        sh "$(reg_value EstimatedSize)" "$instdir" "$bundle"
}

# --- 1. an earlier version, and a preset of the user's ---------------------
old_version=0.1
mkdir -p "$scratch/old-presets" "$scratch/old"
cat >"$scratch/old-presets/Old Factory Sound.fxp" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<Parameters presetName="Old Factory Sound" version="1.1">
  <PARAM id="TONE" value="1.5"/>
  <PARAM id="POWER" value="1.5"/>
  <PARAM id="IN" value="1.0"/>
  <PARAM id="OUT" value="1.0"/>
  <PARAM id="BYPASS" value="0.0"/>
  <PARAM id="MODE" value="1"/>
</Parameters>
XML
cmake "-DSETTINGS=$PACKAGE_SETTINGS" -DVERSION=$old_version "-DPRESETS=$scratch/old-presets/Old Factory Sound.fxp" \
    "-DWORK_DIR=$scratch/old" "-DOUT_DIR=$scratch/old" -DMAKE_ZIP=OFF -P "$MAKE_PACKAGES" >"$scratch/old.log" 2>&1 ||
    { cat "$scratch/old.log" >&2; fatal "the earlier version's installer could not be made"; }
old_setup="$scratch/old/$PRODUCT-$old_version-win64-setup.exe"

wine "$old_setup" /S || fatal "the earlier version's installer failed"
check "the earlier version is installed, with its factory preset" test -f "$instdir/Factory Presets/Old Factory Sound.fxp"
check "the earlier version is listed as $old_version" expect_value DisplayVersion "$old_version"

mkdir -p "$presets"
cat >"$presets/My Sound.fxp" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<Parameters presetName="My Sound" version="1.1">
  <PARAM id="TONE" value="1.7"/>
  <PARAM id="POWER" value="1.3"/>
  <PARAM id="IN" value="2.0"/>
  <PARAM id="OUT" value="0.5"/>
  <PARAM id="BYPASS" value="0.0"/>
  <PARAM id="MODE" value="0"/>
</Parameters>
XML
cp "$presets/My Sound.fxp" "$scratch/my-sound.fxp"

# --- 2. the upgrade, and the same version once more ------------------------
check "the installer upgrades the earlier version silently" wine "$SETUP" /S
check_installation "after the upgrade"
check "after the upgrade: the earlier version's factory preset is gone" test ! -e "$instdir/Factory Presets/Old Factory Sound.fxp"
check "the installer installs over itself silently" wine "$SETUP" /S
check_installation "installed twice"
check "the user's preset survives both installs" cmp "$scratch/my-sound.fxp" "$presets/My Sound.fxp"

# --- 3. what is installed runs ---------------------------------------------
# The Windows suite's own tests of the VST3 module, on the installed copy;
# the suite runs only in a prefix marked as a test prefix.
touch "$c/snarlix-test-prefix"
check "the installed DLL passes the suite's VST3 tests" sh -c '
    "$1" "$2" --gtest_filter="Vst3Binary.*:Vst3Dll.*:Vst3Module.*" "--vst3-bundle=$3" >"$4" 2>&1
    status=$?
    cat "$4"
    [ "$status" = 0 ] && grep -qF "VST3 module under test: $3/Contents/x86_64-win/$5.vst3" "$4" &&
        grep -q "^\[  PASSED  \]" "$4" || exit 1
    for suite in Vst3Binary Vst3Dll Vst3Module; do
        grep -q "^\[ RUN      \] $suite\." "$4" || { echo "no test of $suite ran"; exit 1; }
    done' sh "$WINE64" "$TESTS_EXE" "$bundle_win" "$scratch/dll-tests.log" "$PRODUCT"
"$WINESERVER" -w

cat >"$scratch/standalone.sh" <<SH
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export HOME='$HOME' XDG_DATA_HOME='$XDG_DATA_HOME' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' XDG_CACHE_HOME='$XDG_CACHE_HOME'
exec '$WINE64' '$instdir_win\\$PRODUCT.exe' "\$@"
SH
chmod +x "$scratch/standalone.sh"
check "the installed Standalone opens its window with the editor" env SNARLIX_STANDALONE="$scratch/standalone.sh" \
    bash "$SCREENSHOT_TEST" "$SCREENSHOT_SCRIPT" "$SNAPSHOT_TOOL" background-only
"$WINESERVER" -w

python3 - "$scratch/riff.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(48000)
    frames = bytearray()
    for i in range(24000):
        v = int(26000 * math.sin(2 * math.pi * 110 * i / 48000) * (1 - i / 24000))
        frames += struct.pack("<hh", v, -v)
    w.writeframes(bytes(frames))
PY
check "the installed renderer names its version" sh -c '"$1" "$2" --version | tr -d "\r" | grep -qx "snarlix-render $3"' \
    sh "$WINE64" "$instdir_win\\snarlix-render.exe" "$VERSION"
check "the installed renderer renders the user's preset as the built one does" sh -c '
    "$1" "$2" --preset "My Sound" "$4/riff.wav" "$4/installed.wav" &&
        "$1" "$3" --preset "My Sound" "$4/riff.wav" "$4/built.wav" &&
        test -s "$4/installed.wav" && ! cmp -s "$4/riff.wav" "$4/installed.wav" &&
        cmp "$4/installed.wav" "$4/built.wav"' \
    sh "$WINE64" "$instdir_win\\snarlix-render.exe" "$BUILT_RENDERER" "$scratch"
"$WINESERVER" -w

# --- 4. the scripted removal the README gives -----------------------------
# Its lines as a batch file, run by cmd as a user's script would be. In
# place (_?=) the uninstaller returns only once it has removed every file
# but itself: a line put in after it checks that before del and rmdir run.
tr -d '\r' <"$zipped/README.txt" | sed -n '/^For a scripted removal/,/^(The last rmdir/p' |
    grep -E '^  ("|del |rmdir )' | sed 's/^  //' >"$scratch/removal.lines"
{
    sed -n 1p "$scratch/removal.lines"
    echo "if exist \"$instdir_win\\$PRODUCT.exe\" exit /b 3"
    echo "if exist \"$bundle_win\" exit /b 3"
    sed 1d "$scratch/removal.lines"
} | sed 's/$/\r/' >"$c/removal.cmd"
check "the README gives the removal as an uninstaller run in place, del and rmdir" sh -c '
    grep -q "Uninstall.exe\" /S _?=" "$1" && grep -q "^del " "$1" && [ "$(grep -c "^rmdir " "$1")" = 2 ]' \
    sh "$scratch/removal.lines"
check "the README's removal waits for the uninstaller and leaves nothing" wine cmd /c 'C:\removal.cmd'
rm -f "$c/removal.cmd"
check "nothing of ours is left in Program Files" test ! -e "$company_dir"
check "nothing of ours is left in Common Files" test ! -e "$bundle"
check "no VST3 folder is left empty in Common Files" test ! -e "$(dirname "$bundle")"
check "no Start-menu entry is left" test -z "$(our_shortcuts)"
check "the uninstall entry is gone" sh -c '! "$1" reg query "$2" >/dev/null 2>&1' sh "$WINE64" "$uninstall_key"
check "no entry in the list of installed programs shows our name" test "$(entries_named_ours)" = 0
check "the machine's registry holds nothing of ours" sh -c '! grep -i -F -e "$2 $3" -e "$2\\\\$3" "$1/system.reg"' \
    sh "$WINEPREFIX" "$COMPANY" "$PRODUCT"
check "the user's preset is still there, unchanged" cmp "$scratch/my-sound.fxp" "$presets/My Sound.fxp"

# --- 5. a folder chosen at setup, and the uninstaller from the list --------
# (Wine quotes an argument with a space in it, and NSIS takes /D= only
# unquoted: a folder without one.)
custom_win="C:\\Studio\\$PRODUCT"
custom="$c/Studio/$PRODUCT"
check "the installer installs into a folder given with /D" sh -c '
    "$1" "$2" /S "/D=$3" && "$4" -w && test -f "$5/$6.exe"' sh "$WINE64" "$SETUP" "$custom_win" "$WINESERVER" "$custom" "$PRODUCT"
check "the uninstaller removes that folder and the parent it emptied" sh -c '
    "$1" "$2/Uninstall.exe" /S && "$3" -w && test ! -e "$4"' sh "$WINE64" "$custom" "$WINESERVER" "$c/Studio"
check "then no VST3 folder is left empty in Common Files either" test ! -e "$(dirname "$bundle")"

if [ "$failures" -ne 0 ]; then
    echo "installer test: $failures check(s) failed" >&2
    exit 1
fi
echo "installer test: the installer ($(stat -c %s "$SETUP") bytes) installs, upgrades, runs and uninstalls"
