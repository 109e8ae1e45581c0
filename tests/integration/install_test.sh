#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop needs:
# the program and its modules, a desktop entry that desktop-file-validate
# accepts and that opens audio files with the program, and the icon in the
# hicolor theme at the size each folder names.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[[ -x $prefix/bin/korvane ]] || fail "bin/korvane is not installed as a program"
for module in libkorvane_decoder.so libkorvane_file_dialogs.so; do
  [[ -f $prefix/lib/korvane/$module ]] || fail "lib/korvane/$module is missing"
done

# An update installs only a program and modules marked as one version, the
# program's own: each file carries one mark, the same in all.
version=$(sed -n 's/.*kProgramVersion = "\([0-9.]*\)".*/\1/p' "$(dirname "$0")/../../src/doc/program_version.h")
[[ -n $version ]] || fail "no program version in the sources"
for file in bin/korvane lib/korvane/libkorvane_decoder.so lib/korvane/libkorvane_file_dialogs.so; do
  marks=$(grep -aoE 'KORVANE_VERSION_MARK:[0-9.]+' "$prefix/$file" | sort -u)
  [[ $marks == "KORVANE_VERSION_MARK:$version" ]] || fail "$file is marked '${marks//$'\n'/ }', not $version"
done

entry=$prefix/share/applications/korvane.desktop
[[ -f $entry ]] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Exec=korvane %f' "$entry" || fail "Exec is not 'korvane %f'"
grep -qx 'Icon=korvane' "$entry" || fail "Icon is not korvane"
grep -q '^Name=.' "$entry" || fail "no Name"
grep -q '^Comment=.' "$entry" || fail "no Comment"
mime=$(sed -n 's/^MimeType=//p' "$entry")
for type in audio/wav audio/x-wav audio/flac audio/mpeg audio/ogg audio/x-matroska; do
  [[ ";$mime" == *";$type;"* ]] || fail "MimeType lacks $type"
done

for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/korvane.png
  [[ -f $png ]] || fail "no ${size}x${size} icon"
  # The PNG signature, then the width and height as big-endian words.
  head=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  [[ ${head:0:16} == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
  width=$((16#${head:32:8}))
  height=$((16#${head:40:8}))
  [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x${height}"
done
echo "installed and checked under $prefix"
