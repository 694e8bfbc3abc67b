#!/bin/sh
# Writes the package's changelog in Debian's form (a native package's only
# changelog), one entry for this version listing the recent commits:
# tools/changelog.sh SOURCE VERSION MAINTAINER OUT
set -u
src=$1 version=$2 maint=$3 out=$4
{
    echo "vellox ($version) unstable; urgency=medium"
    echo
    git -C "$src" log --format='  * %s' -n 40 2>/dev/null | cut -c1-78 ||
        echo "  * Release $version."
    echo
    date=$(git -C "$src" log -1 --format=%aD 2>/dev/null)
    [ -n "$date" ] || date=$(date -R)
    echo " -- $maint  $date"
} >"$out"
