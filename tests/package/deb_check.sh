#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes quendrix_VERSION_ARCH.deb
# of the build, lintian finds neither an error nor a warning in it, and the
# programs unpacked from it carry out a whole update against their own qxemu.
set -euo pipefail
build=$1
rehearse=$2

for tool in lintian dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (install lintian and dpkg-dev)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quendrix-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$work/out/quendrix_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $(basename "$deb"): $(ls "$work/out")" >&2; exit 1; }

lintian --fail-on error,warning "$deb"

dpkg-deb -x "$deb" "$work/root"
status=0
for file in usr/bin/quendrix usr/bin/qxinfo usr/bin/qxemu usr/share/man/man1/quendrix.1.gz \
  usr/share/man/man1/qxinfo.1.gz usr/share/man/man1/qxemu.1.gz \
  usr/share/doc/quendrix/70-quendrix-serial.rules usr/share/doc/quendrix/copyright \
  usr/share/doc/quendrix/changelog.gz; do
  [ -f "$work/root/$file" ] || { echo "not in the package: $file" >&2; status=1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "no computed dependencies" >&2; status=1; }
# Loaded only when a port on a terminal server is named, so named by hand.
for library in libgensio4 libssl3; do
  dpkg-deb -f "$deb" Depends | grep -qw "$library" || { echo "no dependency on $library" >&2; status=1; }
done
collection=$(ls "$work/root"/usr/share/quendrix/ansible/quendrix-adapters-*.tar.gz 2>/dev/null || true)
if [ -z "$collection" ]; then
  echo "not in the package: usr/share/quendrix/ansible/quendrix-adapters-*.tar.gz" >&2
  status=1
else
  ANSIBLE_HOME=$work/ansible ansible-galaxy collection install --offline -p "$work/collections" \
    "$collection" >"$work/galaxy.log" 2>&1 || { cat "$work/galaxy.log" >&2; status=1; }
  [ -f "$work/collections/ansible_collections/quendrix/adapters/plugins/modules/update.py" ] ||
    { echo "ansible-galaxy did not install the collection" >&2; status=1; }
  # The modules' documentation draws on a fragment that must be shipped too.
  for module in identify update; do
    ANSIBLE_HOME=$work/ansible ANSIBLE_COLLECTIONS_PATH=$work/collections \
      ansible-doc "quendrix.adapters.$module" >"$work/doc.log" 2>&1 ||
      { cat "$work/doc.log" >&2; status=1; }
  done
fi
[ "$status" -eq 0 ] || exit 1

"$rehearse" "$work/root/usr/bin/quendrix" "$work/root/usr/bin/qxemu" 2048
