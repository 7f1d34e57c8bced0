#!/usr/bin/env bash
# The collection's own checks, on a copy of it outside the source tree (the
# tools write their output beside the collection): sanity (ansible-test
# sanity, with Debian's Python packages), units (ansible-test units) or lint
# (ansible-lint --profile production, on the collection and on the playbook
# beside it). Arguments: the check, the contrib/ansible directory.
set -euo pipefail
check=$1
ansible_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/ansible_collections/quendrix/adapters
mkdir -p "$(dirname "$copy")"
cp -r "$ansible_dir/collections/ansible_collections/quendrix/adapters" "$copy"
find "$copy" -name __pycache__ -prune -exec rm -rf {} +
export HOME=$scratch/home ANSIBLE_COLLECTIONS_PATH=$scratch
cd "$copy"
case $check in
  sanity)
    "$python" "$here/ansible_sanity.py" sanity --python "$version" --python-interpreter "$python" \
      --local --color no ;;
  units)
    ansible-test units --python "$version" --python-interpreter "$python" --local --color no ;;
  lint)
    ansible-lint --profile production --offline --nocolor
    cd "$ansible_dir"
    ansible-lint --profile production --offline --nocolor update-adapters.yml ;;
  *)
    echo "unknown check: $check" >&2
    exit 2 ;;
esac
