#!/usr/bin/env bash
# Builds the Debian package from a build tree (CPack, into a folder of its own) and checks what it
# holds without installing it: the three programs, the manual pages, the desktop entry and icon,
# the udev rule for the adapters, the copyright and changelog, the station folder's scripts, and
# dependencies worked out from the programs' libraries.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/tarvek-ifn_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tarvek-ifn ./usr/bin/tarvek-ifn-cli ./usr/bin/tarvek-unit-sim \
            ./usr/share/man/man1/tarvek-ifn.1.gz ./usr/share/man/man1/tarvek-ifn-cli.1.gz \
            ./usr/share/man/man1/tarvek-unit-sim.1.gz \
            ./usr/share/applications/tarvek-ifn.desktop \
            ./usr/share/icons/hicolor/scalable/apps/tarvek-ifn.svg \
            ./usr/lib/udev/rules.d/70-tarvek-ifn.rules \
            ./usr/share/doc/tarvek-ifn/copyright ./usr/share/doc/tarvek-ifn/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# Nothing of the build or the tests goes in.
if grep -E 'test|bench|demo|\.a$|/include/' <<<"$contents"; then fail "build files in the package"; fi

control=$(dpkg-deb -f "$deb")
grep -q '^Package: tarvek-ifn$' <<<"$control" || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libc6 libsqlite3-0 qt6-qpa-plugins fonts-wqy-microhei; do
  grep -q "$dependency" <<<"$depends" || fail "$dependency is not a dependency: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -q libpq5 || fail "libpq5 is not recommended"

mkdir "$out/control" "$out/files"
dpkg-deb -e "$deb" "$out/control"
grep -q '/var/lib/tarvek-ifn' "$out/control/postinst" || fail "postinst makes no station folder"
grep -q 'dialout' "$out/control/postinst" || fail "the station folder is not the operators'"
[ -x "$out/control/postinst" ] || fail "postinst is not executable"
dpkg-deb -x "$deb" "$out/files"
rules=$out/files/usr/lib/udev/rules.d/70-tarvek-ifn.rules
for vendor in 0403 10c4; do
  grep -q "ATTRS{idVendor}==\"$vendor\".*GROUP=\"dialout\".*ID_MM_DEVICE_IGNORE}=\"1\"" "$rules" ||
    fail "the udev rule misses adapters of vendor $vendor"
done
zcat "$out/files/usr/share/man/man1/tarvek-ifn.1.gz" | grep -q '^\.TH TARVEK-IFN 1' || fail "man page"
echo "package contents as expected: $(basename "$deb")"
