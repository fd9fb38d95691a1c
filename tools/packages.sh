# Sourced by the build scripts: installs the Debian 12 packages this project builds with, where
# they are missing, so a fresh machine needs nothing but this checkout.

tavrelpd_packages=(
    cmake g++ make pkgconf dpkg-dev
    qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev fonts-dejavu-core
    libgtest-dev libbenchmark-dev libx11-dev libxdamage-dev libxtst-dev qt6-base-private-dev
)

install_missing_packages() {
    local missing=()
    local package
    for package in "${tavrelpd_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}
