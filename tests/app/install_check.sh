#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks it as a desktop program: the
# installation's folders, the menu entry and AppStream description against their
# validators, the icon sizes, the installed program starting from its own folder and
# pointing the start-at-login entry at itself, and scripts/uninstall leaving nothing.
#   install_check.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build="$1"
source="$2"
id=com.tarvelinstudio.Brinmoor
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix with space"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in lib/brinmoor/bin/brinmoor lib/brinmoor/bin/brinmoor-fanhelper lib/brinmoor/brinmoor-app \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$prefix/$f" ] || fail "the installation lacks $f"
done
compgen -G "$prefix/lib/brinmoor/lib/libbrinmoor_core.so*" >/dev/null || fail "the installation lacks the program's library"
[ -L "$prefix/bin/brinmoor" ] || fail "bin/brinmoor is not a link"
[ "$(readlink -f "$prefix/bin/brinmoor")" = "$(readlink -f "$prefix/lib/brinmoor/bin/brinmoor")" ] \
  || fail "bin/brinmoor does not lead to the installation's program"
loaded="$(ldd "$prefix/lib/brinmoor/bin/brinmoor" | sed -n 's/.*libbrinmoor_core\.so => \(.*\) (0x.*/\1/p')"
[ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$prefix/lib/brinmoor/lib/libbrinmoor_core.so")" ] \
  || fail "the installed program does not load the library beside it (it loads: $loaded)"

# Each PNG is square at its folder's size (the width and height in the PNG header).
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -s "$png" ] || fail "no icon of $size pixels"
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  [ $(((w1 << 24) + (w2 << 16) + (w3 << 8) + w4)) -eq "$size" ] && [ $(((h1 << 24) + (h2 << 16) + (h3 << 8) + h4)) -eq "$size" ] \
    || fail "the $size-pixel icon has another size"
done

entry="$prefix/share/applications/$id.desktop"
# Whether this validator knows the format's version 1.5 (SingleMainWindow): asked with a
# tiny entry of that version.
probe="$scratch/probe.desktop"
printf '[Desktop Entry]\nVersion=1.5\nType=Application\nName=Probe\nExec=true\nSingleMainWindow=true\n' >"$probe"
if ! desktop-file-validate "$probe" >/dev/null 2>&1; then
  # Debian 12's validator knows the format up to version 1.4: the entry's one key of 1.5
  # (SingleMainWindow) is checked below, everything else by the validator.
  sed -e '/^SingleMainWindow=/d' -e 's/^Version=1\.5$/Version=1.4/' "$entry" >"$scratch/$id.desktop"
  desktop-file-validate "$scratch/$id.desktop" || fail "desktop-file-validate refuses the menu entry"
else
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the menu entry"
fi
grep -qx "SingleMainWindow=true" "$entry" || fail "the menu entry does not say it has one main window"
appstreamcli validate --no-net --no-color "$prefix/share/metainfo/$id.metainfo.xml" \
  || fail "appstreamcli refuses the AppStream description"
for key in Name GenericName Comment Icon Categories Keywords StartupWMClass SingleMainWindow 'Name\[de\]' 'Comment\[de\]'; do
  grep -q "^$key=" "$entry" || fail "the menu entry has no $key"
done
grep -qxF "Exec=\"$prefix/bin/brinmoor\"" "$entry" || fail "the menu entry does not start $prefix/bin/brinmoor"
grep -qxF "TryExec=$prefix/bin/brinmoor" "$entry" || fail "the menu entry does not try $prefix/bin/brinmoor"
grep -qxF "Icon=$id" "$entry" || fail "the menu entry names another icon"

# The installed program starts on its own (its QML, icons and texts are inside its
# library), and a start-at-login entry that starts a copy that moved away now starts it.
home="$scratch/home"
runtime="$scratch/run"
mkdir -p "$home/.config/autostart"
mkdir -m 700 "$runtime"
printf '[Desktop Entry]\nType=Application\nName=Brinmoor\nExec="/opt/moved-away/bin/brinmoor"\n' \
  >"$home/.config/autostart/brinmoor.desktop"
log="$scratch/log"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u WAYLAND_DISPLAY -u DISPLAY \
  HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software BRINMOOR_QUIT_AFTER_MS=1500 \
  dbus-run-session -- "$prefix/bin/brinmoor" 2>"$log" || { cat "$log" >&2; fail "the installed program did not start and end cleanly"; }
if grep -E "qrc:|QQmlApplicationEngine failed|module \".*\" is not installed" "$log"; then
  fail "the installed program could not load its screens"
fi
grep -q "start at login: the entry now starts" "$log" || { cat "$log" >&2; fail "the start-at-login entry was not repaired"; }
grep -qF "Exec=\"$(readlink -f "$prefix/lib/brinmoor/bin/brinmoor")\"" "$home/.config/autostart/brinmoor.desktop" \
  || fail "the start-at-login entry does not start the installed program"

# scripts/uninstall removes every file the install put down, and the entry that starts it.
env -u XDG_CONFIG_HOME HOME="$home" "$source/scripts/uninstall" "$prefix" >/dev/null
left="$(find "$prefix" \( -type f -o -type l \) -print)"
[ -z "$left" ] || fail "scripts/uninstall left: $left"
[ ! -e "$home/.config/autostart/brinmoor.desktop" ] || fail "scripts/uninstall left the start-at-login entry"
echo "install check passed"
