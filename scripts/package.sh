#!/usr/bin/env bash
# Makes the Debian package movaro_VERSION_amd64.deb in the project's folder from a Release
# build in build-package/ (prefix /usr, Debian's hardening flags), then runs lintian on it.
# An error of lintian fails the script; its warnings are printed (docs/packaging.md says why
# each stays).
set -euo pipefail
cd "$(dirname "$0")/.."

MOVARO_PACKAGE=1 MOVARO_NO_BUILD=1 ./scripts/setup.sh

build_dir=${MOVARO_PACKAGE_BUILD_DIR:-build-package}
# The package's date is that of the last commit, so the same sources give the same changelog.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# Debian's compiler and linker flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DMOVARO_TESTS=OFF \
    -DMOVARO_GUI=ON -DMOVARO_TOOLS=ON
cmake --build "$build_dir"

(cd "$build_dir" && cpack -G DEB)
version=$(sed -n 's/^project(Movaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=movaro_${version}_${arch}.deb
cp "$build_dir/$deb" .
echo "Made $deb"
dpkg-deb --field "$deb" Package Version Depends Suggests Installed-Size

# lintian exits non-zero on errors only (its default --fail-on=error).
lintian --display-level '>=warning' "$deb"
echo "lintian: no errors"
