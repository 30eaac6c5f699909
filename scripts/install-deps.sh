#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pellorin needs.
# The list lives in scripts/debian-packages.txt so that the README commands and CI share it.
#
# Minutes after a fresh machine boots, unattended upgrades hold apt's locks. apt waits for the dpkg lock
# itself (DPkg::Lock::Timeout, and says whose it is while it waits); the package lists' lock, which
# `apt-get update` takes, has no such option, so the update is tried again while another apt holds it.
# Either wait ends after ten minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
mapfile -t packages < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed 's/\s*$//' | grep -v '^$')
export DEBIAN_FRONTEND=noninteractive
lock_wait=600
apt=("${sudo_cmd[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait")

waited=0
until output="$("${apt[@]}" update 2>&1)"; do
  if grep -q 'Could not get lock' <<<"$output" && [ "$waited" -lt "$lock_wait" ]; then
    if [ "$waited" = 0 ]; then
      echo "install-deps: another apt holds the package lists' lock ($(grep -m1 -o 'held by process.*' <<<"$output"));" \
        "waiting for it, up to $((lock_wait / 60)) minutes"
    fi
    sleep 5
    waited=$((waited + 5))
    continue
  fi
  printf '%s\n' "$output" >&2
  exit 100
done
printf '%s\n' "$output"
echo "install-deps: installing; if another apt holds the dpkg lock, apt waits for it up to $((lock_wait / 60)) minutes"
"${apt[@]}" install -y --no-install-recommends "${packages[@]}"
