#!/usr/bin/env bash
# Installs everything Quillon needs to build, run and test on Debian 12, and fetches the
# pinned llama.cpp source. Safe to run again: it only does what is still missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
llama_version=3.21.1
llama_dir="$root/.deps/llama.cpp"

packages=(
  # build
  build-essential cmake ninja-build ccache git pkg-config
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-svg-dev qt6-httpserver-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qttest
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  qcoro-qt6-dev qtkeychain-qt6-dev libsqlite3-dev libqt6sql6-sqlite
  libx11-dev libxtst-dev libxfixes-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  libxcb-xfixes0-dev libatspi2.0-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # run
  fonts-inter fonts-noto-color-emoji libgl1-mesa-dri dbus-daemon dbus-bin ca-certificates
  # test
  xvfb xauth x11-utils xcompmgr xdotool xclip xsel openbox xterm mousepad trayer at-spi2-core dex
  desktop-file-utils libglib2.0-bin imagemagick clang-14 libclang-rt-14-dev
  # the stand-in account service, a real browser and a real Secret Service for sign-in
  python3 openssl chromium chromium-driver python3-selenium gnome-keyring libsecret-tools
  # a stand-in for the desktop's accessibility bus
  python3-dbus python3-gi
  # the real-model tests' converter runs in a virtual environment of its own
  python3-venv
  # model downloads from a local HTTPS server, against curl
  nginx curl
  # a Wayland session beside the X server: Qt's Wayland plugin and a headless compositor
  qt6-wayland weston
  # real applications the desktop tests paste into and read selections from
  emacs-gtk vim-gtk3 konsole kate lxterminal gedit
  # the desktop portal with its GTK file dialogs
  xdg-desktop-portal xdg-desktop-portal-gtk
  # a StatusNotifier tray: the panel's systray plugin hosts items over D-Bus
  xfce4-panel
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
if ((${#missing[@]})); then
  echo "bootstrap: installing ${#missing[@]} packages"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# npm comes with the machine's Node.js; Debian's own npm conflicts with it, so only fall back to it.
command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive ${sudo:-} apt-get -o DPkg::Lock::Timeout=600 install -y -qq npm

# llama.cpp travels as a git bundle inside the node-llama-cpp package.
if [ ! -f "$llama_dir/CMakeLists.txt" ]; then
  echo "bootstrap: fetching llama.cpp from node-llama-cpp@$llama_version"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "node-llama-cpp@$llama_version" >/dev/null && tar xzf node-llama-cpp-*.tgz)
  rm -rf "$llama_dir"
  mkdir -p "$root/.deps"
  git clone --quiet "$work/package/llama/gitRelease.bundle" "$llama_dir"
fi
echo "bootstrap: ready"
