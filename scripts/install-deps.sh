#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and demo the programs.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-odbc libsqlite3-dev
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  libpugixml-dev libxml2-dev libssl-dev openssl
  googletest libgtest-dev
  libxml2-utils
  clang libclang-rt-14-dev clang-format
  xvfb xauth
  help2man dpkg-dev file desktop-file-utils lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
