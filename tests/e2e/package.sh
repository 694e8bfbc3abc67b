#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The .deb that make package builds: made with CPack from the build
# directory, it holds the binary, the manual page, the desktop entry (a
# window program: no terminal) and the icon at 48 x 48 and scalable; it
# depends on the runtime libraries; the binary unpacked from it runs; and
# lintian, when installed, reports no error. The bash completion file is
# where bash-completion looks for it; the copyright file names the licence.
# Skipped (status 0) only when a program it needs is missing.
me=package
skipwithout="cpack dpkg-deb"
. "$(dirname "$0")/lib/common.sh"
build=$(dirname "$bin")

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$tmp/cpack.log")"
deb=$(ls "$tmp"/pkg/vellox_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb made: $(cat "$tmp/cpack.log")"

dpkg-deb --contents "$deb" >"$tmp/contents" || fail "dpkg-deb cannot read $deb"
for f in ./usr/bin/vellox ./usr/share/man/man1/vellox.1.gz ./usr/share/applications/vellox.desktop \
    ./usr/share/icons/hicolor/48x48/apps/vellox.png ./usr/share/icons/hicolor/scalable/apps/vellox.svg \
    ./usr/share/doc/vellox/copyright ./usr/share/bash-completion/completions/vellox; do
    grep -q " $f\$" "$tmp/contents" || fail "the package lacks $f: $(cat "$tmp/contents")"
done
deps=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libncursesw6 libpng16-16 libfftw3-double3 libzip4 libc6; do
    echo "$deps" | grep -q "$lib" || fail "Depends lacks $lib: $deps"
done

dpkg-deb -x "$deb" "$tmp/root" || fail "cannot unpack $deb"
entry=$tmp/root/usr/share/applications/vellox.desktop
for line in "Type=Application" "Exec=vellox" "Icon=vellox" "Terminal=false" "Categories=Science;Electronics;"; do
    grep -qx "$line" "$entry" || fail "the desktop entry lacks $line"
done
# The licence: GPL-3.0-or-later in Debian's copyright format.
copyright=$tmp/root/usr/share/doc/vellox/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: GPL-3.0+' "$copyright" ||
    fail "the copyright file does not name GPL-3.0-or-later: $(cat "$copyright")"
# The PNG's header: 48 x 48.
size=$(od -An -tx1 -j16 -N8 "$tmp/root/usr/share/icons/hicolor/48x48/apps/vellox.png" | tr -d ' \n')
[ "$size" = 0000003000000030 ] || fail "the PNG icon is not 48 x 48 ($size)"
gzip -dc "$tmp/root/usr/share/man/man1/vellox.1.gz" >"$tmp/man" || fail "cannot read the manual page"
grep -q '^\.TH VELLOX' "$tmp/man" || fail "the manual page is not the program's"
# Every file of the package the manual page points to is in it.
for f in $(grep -o '/usr/share/[A-Za-z0-9_./-]*' "$tmp/man" | sed 's/[.,;]*$//' | sort -u); do
    [ -e "$tmp/root$f" ] || fail "the manual page names $f, which the package lacks"
done
# The changelog: whole entries in Debian's form, the newest for this version.
gzip -dc "$tmp/root/usr/share/doc/vellox/changelog.gz" >"$tmp/changelog" || fail "no changelog"
version=$(dpkg-deb -f "$deb" Version)
head -n 1 "$tmp/changelog" | grep -q "^vellox ($version) " || fail "the changelog's newest entry is not $version"
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
    dpkg-parsechangelog -l "$tmp/changelog" >/dev/null 2>"$tmp/parse" || fail "the changelog does not parse: $(cat "$tmp/parse")"
fi
grep -q '^ -- .*<.*>  ' "$tmp/changelog" || fail "the changelog's entry has no trailer line"

# The unpacked binary starts with the system's libraries: a bad variable
# gives its message and status 2.
VELLOX_CONSOLE=bogus "$tmp/root/usr/bin/vellox" </dev/null >/dev/null 2>"$tmp/err"
st=$?
[ "$st" -eq 2 ] && grep -q "VELLOX_CONSOLE" "$tmp/err" || fail "the packaged binary: status $st, $(cat "$tmp/err")"

if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" >"$tmp/lintian" 2>&1
    grep -q '^E:' "$tmp/lintian" && fail "lintian reports errors: $(cat "$tmp/lintian")"
else
    echo "$me: lintian is not installed, not run"
fi
echo "$me: ok"
