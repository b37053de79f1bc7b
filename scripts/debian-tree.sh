# Sourced by the scripts that work in Debian trees made with debootstrap (the Qt 6.8 lane and
# the package test): making a tree once, holding it for one run at a time, running in it.
# Every mount lives in a private mount namespace of the one command that needs it, so none
# reaches the host, whose mounts may be shared (systemd's default), and all of them vanish with
# that command, however it ends.

# debian_tree_lock ROOT: holds the tree until the calling script exits, so that two runs (two
# checkouts, or CI beside a developer) never share its apt state or its work folders.
debian_tree_lock() {
    mkdir -p "$(dirname "$1")"
    exec {debian_tree_lock_fd}>"$1.lock"
    flock -n "$debian_tree_lock_fd" && return 0
    echo "debian-tree: $1 is in use by another run; waiting for it"
    flock "$debian_tree_lock_fd"
}

# debian_tree_run ROOT command...: runs the command in the tree with a clean environment, and
# with /proc, /dev and /sys inside it. A ROOT of / (a tree that is already this system, as in
# the Qt 6.8 lane) has them.
debian_tree_run() {
    local root=$1
    shift
    local in_tree=(chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@")
    if [[ $root -ef / ]]; then
        "${in_tree[@]}"
    else
        (
            # The lock stays with this script: a daemon started in the tree must not hold it.
            if [[ -n ${debian_tree_lock_fd:-} ]]; then exec {debian_tree_lock_fd}>&-; fi
            exec unshare --mount --propagation private /bin/bash -euc '
                root=$1
                shift
                mount -t proc proc "$root/proc"
                mount --rbind /dev "$root/dev"
                mount --rbind /sys "$root/sys"
                exec "$@"' debian-tree "$root" "${in_tree[@]}"
        )
    fi
}

# The archive that this system installs its own release from, as apt has it from the
# system's sources (sources.list and deb822 .sources files alike); DEBIAN_MIRROR overrides it.
debian_tree_mirror() {
    if [[ -n ${DEBIAN_MIRROR:-} ]]; then
        echo "$DEBIAN_MIRROR"
        return
    fi
    local codename mirror
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    mirror=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' "Created-By: Packages" 2>/dev/null |
        awk -v suite="$codename" '$1 == suite { print $2; exit }')
    if [[ -z $mirror ]]; then
        echo "debian-tree: no Debian archive for '$codename' in this system's apt sources; set DEBIAN_MIRROR" >&2
        return 1
    fi
    echo "$mirror"
}

# debian_tree_make SUITE ROOT: a minimal tree of the suite, made with debootstrap unless ROOT
# holds a finished one; an unfinished one is made anew. What callers install into it, they
# install on every run, so that changes to their package lists reach a kept tree. Call it
# with the tree locked.
debian_tree_make() {
    local suite=$1 root=$2 t0=$SECONDS mirror
    if [[ ! -f $root/.tree-ready ]]; then
        if [[ -d $root ]]; then
            echo "debian-tree: tree at $root is incomplete, making it anew"
            findmnt -rn -o TARGET | grep -q "^$root/" && { echo "debian-tree: $root still has mounts" >&2; return 1; }
            rm -rf --one-file-system "$root"
        fi
        command -v debootstrap >/dev/null || "$(dirname "${BASH_SOURCE[0]}")/install-deps" --with-debian-trees
        mirror=$(debian_tree_mirror)
        debootstrap --variant=minbase "$suite" "$root" "$mirror" \
            >"$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log" >&2; return 1; }
        touch "$root/.tree-ready"
        echo "debian-tree: debootstrap $suite from $mirror took $((SECONDS - t0)) s"
    fi
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}
