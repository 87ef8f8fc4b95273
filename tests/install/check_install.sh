#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds a program outside
# the source tree against that copy, once through pkg-config and once through
# find_package(vorano); both must build without warnings and run.
#   tests/install/check_install.sh [build dir, default build/release]
# The build dir must be a configured build without sanitizers (the consumer
# is linked plainly).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
here="$root/tests/install"
cc="${CC:-cc}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "install check: $*" >&2; exit 1; }

# Resolves which libvorano1410 a program loads and fails unless it is the one
# in the prefix (a build-tree copy would hide a broken install).
check_loaded_from() {
  local prog="$1" libdir="$2" got
  got="$(ldd "$prog" | awk '/libvorano1410/ {print $3}')"
  [ -n "$got" ] || fail "$prog does not load libvorano1410"
  [ "$(realpath "$got")" = "$(realpath "$libdir/libvorano1410.so")" ] \
    || fail "$prog loads $got instead of the installed copy"
}

cmake --build "$build" --target vorano1410 >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null

pc="$(find "$prefix" -path '*/pkgconfig/vorano.pc')"
[ -n "$pc" ] || fail "no vorano.pc installed"
libdir="$(dirname "$(dirname "$pc")")"
[ -f "$prefix/include/vorano.h" ] || fail "no header installed"
[ -f "$libdir/libvorano1410.so" ] || fail "no library installed in $libdir"
[ -f "$libdir/cmake/vorano/voranoConfig.cmake" ] || fail "no CMake package installed"
soname="$(readelf -d "$libdir/libvorano1410.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
[ "$soname" = "libvorano1410.so" ] || fail "SONAME is '$soname'"
if readelf -d "$libdir/libvorano1410.so" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "the installed library keeps a search path into the build tree"
fi

# A staged install (DESTDIR) must describe the final prefix, not the stage.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/vorano >/dev/null
staged="$(find "$work/stage" -path '*/pkgconfig/vorano.pc')"
grep -qx 'prefix=/opt/vorano' "$staged" || fail "staged vorano.pc names another prefix: $(grep '^prefix=' "$staged")"

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --variable=prefix vorano)" = "$prefix" ] || fail "pkg-config finds another vorano"
# shellcheck disable=SC2046  # the flags are meant to split
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o "$work/consumer_pc" \
  "$here/consumer/consumer.c" $(pkg-config --cflags vorano) $(pkg-config --libs vorano)
LD_LIBRARY_PATH="$libdir" check_loaded_from "$work/consumer_pc" "$libdir"
LD_LIBRARY_PATH="$libdir" "$work/consumer_pc" || fail "the pkg-config build failed to run"

# find_package (the build tree's rpath points at the installed library)
cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/cmake" >/dev/null
check_loaded_from "$work/cmake/consumer" "$libdir"
"$work/cmake/consumer" || fail "the find_package build failed to run"

echo "install check: pkg-config and find_package consumers built and ran"
