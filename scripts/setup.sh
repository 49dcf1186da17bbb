#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running layoutrunner
# need. Idempotent: quiet and quick when everything is there already.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libeigen3-dev libtinyxml-dev graphviz netcat-openbsd)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
