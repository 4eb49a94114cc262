#!/usr/bin/env bash
# Installs the Debian 12 packages Albumen needs to build and test, only when missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache git locales
  # a fast linker: the test programs link every library with its debug information
  mold
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  # Qt's own texts (file dialogs, key names, standard buttons) in the interface language
  qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libbz2-dev libzip-dev libssl-dev libcurl4-openssl-dev
  libsane-dev libburn-dev libisofs-dev libfontconfig-dev
  # the web-page window's browser engine
  qt6-webengine-dev
  # artwork: the tool-bar and menu strips are assembled from Tango icons at build time
  tango-icon-theme
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  libvips-tools
  # the order benchmark runs libvips's side as one program of its own
  libvips-dev
  # xmodmap gives the characters typed under X keys of their own
  x11-xserver-utils
  xvfb xauth x11-utils openbox xdotool xclip cups-daemon imagemagick libtiff-tools p7zip-full zip unzip python3 python3-pyftpdlib python3-cryptography xorriso
  # the save tests count the syncs of a real save (strace) and save as a second user (setpriv,
  # util-linux)
  strace util-linux
  # two saves of one book through two mounts of its folder (a FUSE file system of its own),
  # and through two sshfs mounts of a private SSH server on loopback (a share whose mounts
  # cache what a folder holds)
  bindfs openssh-server sshfs
  # printed order instructions are read back from PDF
  poppler-utils
  fonts-liberation2 fontconfig
  # the vector engine is checked against xmllint, librsvg and Python's dBASE readers
  libxml2-utils librsvg2-bin python3-dbf python3-dbfread
  # the text editor's RTF is read by LibreOffice (ALBUMEN_LIBREOFFICE_CHECK=1)
  libreoffice-writer-nogui
  # thumbnails are checked with Python's imaging library
  python3-pil
  # every kind of JPEG libjpeg writes is made with its own tools and checked against djpeg
  libjpeg-turbo-progs
  # the differential suite of the script interpreter compiles its scripts with Free Pascal too
  fp-compiler fp-units-rtl
)

# Tests show that numbers are written with "." while the process runs in a German locale.
ensure_german_locale() {
  if locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    return 0
  fi
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

ensure_german_locale
