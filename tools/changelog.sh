#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the package's changelog (docs/changelog, Debian's form, one whole
# entry a release, written by hand with the release) after checking that its
# newest entry is the version being built:
# tools/changelog.sh SOURCE VERSION OUT
set -eu
src=$1 version=$2 out=$3
top=$(sed -n '1s/^vellox (\([^)]*\)).*/\1/p' "$src/docs/changelog")
if [ "$top" != "$version" ]; then
    echo "docs/changelog: the newest entry is for ${top:-nothing}, not $version: add the release's entry" >&2
    exit 1
fi
cp "$src/docs/changelog" "$out"
