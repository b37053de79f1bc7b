# Sourced by the scripts that work in Debian trees made with debootstrap (the Qt 6.8 lane and
# the package test): making a tree once, mounting what programs in it need, running in it.
# The caller traps EXIT with debian_tree_unmount.

debian_tree_mounts=()

# Unmounts, in reverse order, what debian_tree_mount mounted.
debian_tree_unmount() {
    local i
    for ((i = ${#debian_tree_mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${debian_tree_mounts[i]}" 2>/dev/null || true
    done
    debian_tree_mounts=()
}

# debian_tree_mount ROOT: /proc, /dev and /sys inside the tree.
debian_tree_mount() {
    local source target
    for source in proc dev sys; do
        target="$1/$source"
        mkdir -p "$target"
        if [[ $source == proc ]]; then mount -t proc proc "$target"; else mount --rbind "/$source" "$target"; fi
        debian_tree_mounts+=("$target")
    done
    cp -L /etc/resolv.conf "$1/etc/resolv.conf"
}

# debian_tree_run ROOT command...: runs the command in the tree with a clean environment.
debian_tree_run() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}

# debian_tree_make SUITE ROOT: a minimal tree of the suite, made with debootstrap unless ROOT
# holds a finished one; an unfinished one is made anew. What callers install into it, they
# install on every run, so that changes to their package lists reach a kept tree.
debian_tree_make() {
    local suite=$1 root=$2 t0=$SECONDS
    [[ -f $root/.tree-ready ]] && return 0
    if [[ -d $root ]]; then
        echo "debian-tree: tree at $root is incomplete, making it anew"
        findmnt -rn -o TARGET | grep -q "^$root/" && { echo "debian-tree: $root still has mounts" >&2; return 1; }
        rm -rf --one-file-system "$root"
    fi
    command -v debootstrap >/dev/null || "$(dirname "${BASH_SOURCE[0]}")/install-deps" --with-debian-trees
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase "$suite" "$root" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" \
        >"$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log" >&2; return 1; }
    touch "$root/.tree-ready"
    echo "debian-tree: debootstrap $suite took $((SECONDS - t0)) s"
}
