# shellcheck shell=bash
# Sourced by the scripts that build, check and test in minimal Debian roots (root only).
#
# A release's roots are made once a day under /var/cache/ltm-export-check/DAY/RELEASE/: `minbase`,
# made by `debootstrap --variant=minbase` from the registry apt uses here, and layers over it, each
# the upper folder of an overlay in which one command installed packages. A run works in an overlay
# of its own over the minbase and one layer: it starts from the same clean state every time and
# leaves the cache as it was. All mounts live in the calling script's own mount namespace (see
# private_mounts), so they end with it however it ends.
#
#   private_mounts WHO "$@"               early in a script, before it changes folder: runs it again as root
#                                         in a mount namespace of its own (WHO names it in the error line)
#   release_layer RELEASE build|check|tests|render
#                                         sets layer to one of the layers below, made if missing (in the checkout)
#   root_layer RELEASE NAME COMMAND [FILE...]
#                                         sets layer to the day's layer NAME, made if missing by COMMAND,
#                                         run by sh in the root with the checkout's FILEs under /tmp/layer
#   open_root DIR RELEASE [LAYER]         mounts a fresh root at DIR/root over the minbase and LAYER
#   in_root DIR COMMAND [WORD...]         runs COMMAND in that root, with a clean environment
#
# Times of what had to be made are added to root_made_seconds and told on standard error.

ltm_cache=/var/cache/ltm-export-check
ltm_day=$(date +%Y%m%d)
root_made_seconds=0

private_mounts() {
  local who=$1
  shift
  if [[ $(id -u) -ne 0 ]]; then
    echo "$who: needs root for debootstrap, chroot and mounts" >&2
    exit 1
  fi
  if [[ -z ${LTM_PRIVATE_MOUNTS:-} ]]; then
    LTM_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$(realpath "$0")" "$@"
  fi
}

# The registry apt uses here (deb822 sources or the one-line form), else Debian's own.
debian_mirror() {
  local mirror
  mirror=$({ sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
             sed -n 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null; } |
           grep -m 1 '/debian/\{0,1\}$' || true)
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Mounts an overlay of LOWER (overlay's colon-separated list, topmost first) at DIR/root, with its
# changes in DIR/upper, and the host's /dev and a /proc inside it.
mount_root() {
  local dir=$1 lower=$2
  mkdir -p "$dir/upper" "$dir/work" "$dir/root"
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$dir/upper,workdir=$dir/work" "$dir/root"
  mount --rbind /dev "$dir/root/dev"
  mount -t proc proc "$dir/root/proc"
}

# Each root and layer is made under a lock of its own, so that runs that need the same one wait for
# it while different ones (the two releases, or two layers over one minbase) are made at once.
lock_for() {
  mkdir -p "$(dirname "$1")"
  exec {lock}>"$1.lock"
  flock "$lock"
}

# The day's minbase root of RELEASE, made under a lock if missing; older days' roots are removed.
release_minbase() {
  local release=$1 base t0
  base="$ltm_cache/$ltm_day/$release/minbase"
  [[ -f "$base.complete" ]] && return 0
  lock_for "$base"
  if [[ ! -f "$base.complete" ]]; then
    find "$ltm_cache" -mindepth 1 -maxdepth 1 -name '2*' ! -name "$ltm_day" -exec rm -rf --one-file-system {} +
    rm -rf --one-file-system "$base"
    mkdir -p "$base"
    t0=$SECONDS
    debootstrap --variant=minbase "$release" "$base" "$(debian_mirror)" >"$base.log" 2>&1 ||
      { tail -n 20 "$base.log" >&2; exit 1; }
    echo "deb $(debian_mirror) $release main" >"$base/etc/apt/sources.list"
    touch "$base.complete"
    root_made_seconds=$((root_made_seconds + SECONDS - t0))
    echo "root: made the $release minimal root in $((SECONDS - t0)) s" >&2
  fi
  flock -u "$lock"
}

root_layer() {
  local release=$1 name=$2 command=$3 base t0 scratch
  shift 3
  release_minbase "$release"
  base="$ltm_cache/$ltm_day/$release/minbase"
  layer="$ltm_cache/$ltm_day/$release/$name"
  [[ -f "$layer.complete" ]] && return 0
  lock_for "$layer"
  if [[ ! -f "$layer.complete" ]]; then
    t0=$SECONDS
    scratch="$layer.new"
    rm -rf --one-file-system "$layer" "$scratch"
    mount_root "$scratch" "$base"
    mkdir "$scratch/root/tmp/layer"
    (($# == 0)) || cp --parents "$@" "$scratch/root/tmp/layer/"
    in_root "$scratch" sh -c "$command" >"$layer.log" 2>&1 || { tail -n 30 "$layer.log" >&2; exit 1; }
    rm -r "$scratch/root/tmp/layer"
    umount -R "$scratch/root"
    mv "$scratch/upper" "$layer"
    rm -rf --one-file-system "$scratch"
    touch "$layer.complete"
    root_made_seconds=$((root_made_seconds + SECONDS - t0))
    echo "root: made the $release layer $name in $((SECONDS - t0)) s" >&2
  fi
  flock -u "$lock"
}

open_root() {
  local dir=$1 release=$2 layer=${3:-}
  release_minbase "$release"
  mount_root "$dir" "${layer:+$layer:}$ltm_cache/$ltm_day/$release/minbase"
}

# The environment is the root's own, not the caller's: a run does not depend on who started it.
in_root() {
  local dir=$1
  shift
  chroot "$dir/root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# The layers the scripts work on. A layer made from a file of the checkout carries the file's hash
# in its name, so that a changed file makes a new one.
#   build  build-essential and the build dependencies debian/control names (apt-get build-dep);
#          lintian's packages only fetched, to be installed after a build
#   check  ca-certificates for a trust store, and man-db to ask man for the page
#   tests  what scripts/setup.sh --tests installs
#   render LibreOffice Calc with its own X11 window (the plain X11 plugin of libreoffice-core),
#          a virtual screen (Xvfb), xdotool and xwininfo to find the window, xwd and
#          netpbm to take it as PNG, Carlito (Calibri's metric twin, so that columns look as wide
#          as in Excel) and DejaVu for the menus; the layer's name carries the hash of its packages
release_layer() {
  local release=$1 name=$2
  case $name in
    build)
      root_layer "$release" "build-$(sha256sum debian/control | cut -c 1-12)" '
        apt-get install -y -q --no-install-recommends build-essential &&
        apt-get build-dep -y -q --no-install-recommends /tmp/layer &&
        apt-get install -y -q --no-install-recommends --download-only lintian' debian/control ;;
    check)
      root_layer "$release" check '
        apt-get install -y -q --no-install-recommends ca-certificates man-db && apt-get clean' ;;
    tests)
      root_layer "$release" "tests-$(sha256sum scripts/setup.sh | cut -c 1-12)" '
        bash /tmp/layer/scripts/setup.sh --tests && apt-get clean' scripts/setup.sh ;;
    render)
      local packages="libreoffice-calc xvfb x11-utils x11-apps xdotool netpbm fonts-crosextra-carlito fonts-dejavu-core"
      root_layer "$release" "render-$(echo "$packages" | sha256sum | cut -c 1-12)" "
        apt-get install -y -q --no-install-recommends $packages && apt-get clean" ;;
    *) echo "release_layer: no layer $name" >&2; exit 2 ;;
  esac
}
