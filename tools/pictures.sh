#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's pictures under docs/ from the simulated unit:
# tools/pictures.sh BUILD (BUILD holds the velloxpictures program).
set -eu
build=${1:?usage: tools/pictures.sh BUILD}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target velloxpictures >/dev/null
"$build/velloxpictures" "$here/docs"
"$here/tools/windowpictures.sh" "$build"
"$here/tools/sixelpicture.sh" "$build"
