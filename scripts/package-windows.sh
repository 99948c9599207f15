#!/usr/bin/env bash
# Makes what a Windows user takes, from the Windows build (cmake --preset windows && cmake
# --build build-windows): a zip with vedary.exe, vedary-export.exe, a README in Russian and the
# sample glossary,
# and an NSIS installer. Both go in build-windows/package/ (another folder: the first argument):
# vedary-<version>-windows.zip and vedary-<version>-setup.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
out=$(realpath -m "${1:-$build/package}")
for f in "$build/vedary.exe" "$build/vedary-export.exe" "$build/access/glos"; do
    [ -f "$f" ] || { echo "no $f: build for Windows first (README, \"Build it for Windows\")" >&2; exit 1; }
done
if ! command -v makensis >/dev/null; then
    sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends nsis
fi
version=$(sed -n '1s/^vedary (\([0-9.]*\)).*/\1/p' debian/changelog)

rm -rf "$out"
stage=$out/vedary-$version
mkdir -p "$stage/Пример"
x86_64-w64-mingw32-strip -o "$stage/vedary.exe" "$build/vedary.exe"
x86_64-w64-mingw32-strip -o "$stage/vedary-export.exe" "$build/vedary-export.exe"
# With CR LF line ends, which Notepad before Windows 10 1809 needs to show lines at all.
sed 's/\r*$/\r/' packaging/windows/README.txt >"$stage/ПРОЧТИТЕ.txt"
# The Access sample: on Windows glossaries are mostly Access files.
cp "$build/access/glos" "$stage/Пример/glos"
# Python's zipfile marks the names as UTF-8, so that Explorer shows the Cyrillic ones as they are.
(cd "$out" && python3 - "vedary-$version" "vedary-$version-windows.zip" <<'PY'
import os, sys, zipfile
top, name = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in sorted(os.walk(top)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, top))
PY
)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
    -DOUTFILE="$out/vedary-$version-setup.exe" packaging/windows/vedary.nsi
echo "$out/vedary-$version-windows.zip"
echo "$out/vedary-$version-setup.exe"
