#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing: as root with
# apt-get, otherwise it names them and fails. Another apt that holds the
# package system's locks (an unattended upgrade) is waited for, for at most
# ten minutes.
set -euo pipefail

lock_wait=600

need=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]} (install them as root)" >&2
  exit 1
fi

# apt-get waits for the dpkg lock itself, not for the lock of the package
# lists that an update takes: a run that failed on a lock is tried again.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
apt_get() {
  local deadline=$((SECONDS + lock_wait))
  while :; do
    if DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors"; then
      cat "$errors" >&2
      return 0
    fi
    cat "$errors" >&2
    if ! grep -q "Could not get lock" "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
    echo "need-packages.sh: another apt holds the lock; waiting" >&2
    sleep 5
  done
}

apt_get update
apt_get install -y --no-install-recommends "${need[@]}"
