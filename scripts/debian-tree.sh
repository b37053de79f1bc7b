# SPDX-License-Identifier: MIT
# Sourced by the scripts that work in Debian trees made with debootstrap (the Qt 6.8 lane and
# the package test): making a tree once, holding it for one run at a time, running in it.
# Every mount lives in a private mount namespace of the one command that needs it, so none
# reaches the host, whose mounts may be shared (systemd's default), and all of them vanish with
# that command, however it ends.

# Every command in a tree runs in a PID namespace of its own, whose end takes every process
# inside with it: dpkg, which apt runs in a pty session of its own, out of reach of a signal to
# the caller's process group, and any daemon. Sourcing this makes INT and TERM end the running
# tree command so, and only then exit through the script's EXIT trap, which may then clean up
# what the command used.
debian_tree_pid=
trap 'debian_tree_end 130' INT
trap 'debian_tree_end 143' TERM

# debian_tree_lock ROOT: holds the tree until the calling script exits, so that two runs (two
# checkouts, or CI beside a developer) never share its apt state or its work folders. The
# commands in the tree share the lock, so it is held until the last of them has ended.
debian_tree_lock() {
    mkdir -p "$(dirname "$1")"
    exec {debian_tree_lock_fd}>"$1.lock"
    flock -n "$debian_tree_lock_fd" && return 0
    echo "debian-tree: $1 is in use by another run; waiting for it"
    flock "$debian_tree_lock_fd"
}

# debian_tree_run ROOT command...: runs the command in the tree with a clean environment, and
# with /proc, /dev and /sys inside it. A ROOT of / (a tree that is already this system, as in
# a lane's chroot) has them.
debian_tree_run() {
    local root=$1
    shift
    local in_tree=(chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
        DEBIAN_FRONTEND=noninteractive "$@")
    local namespace=(unshare --pid --fork --kill-child)
    # In the background, so that a signal to this script is handled at once.
    if [[ $root -ef / ]]; then
        "${namespace[@]}" "${in_tree[@]}" <&0 &
    else
        "${namespace[@]}" --mount --propagation private /bin/bash -euc '
            root=$1
            shift
            mount -t proc proc "$root/proc"
            mount --rbind /dev "$root/dev"
            mount --rbind /sys "$root/sys"
            exec "$@"' debian-tree "$root" "${in_tree[@]}" <&0 &
    fi
    debian_tree_pid=$!
    local status=0
    wait "$debian_tree_pid" || status=$?
    debian_tree_pid=
    return $status
}

# Ends the running tree command and every process in it: killed, unshare takes the namespace's
# first process with it (--kill-child), which the kernel lets go only once every other
# process inside has ended.
debian_tree_end() {
    local pid=$debian_tree_pid first i
    if [[ -n $pid ]]; then
        first=$(pgrep -P "$pid" || true)
        # Polled: bash's wait can hang in a trap that interrupted a wait. Quiet, or bash
        # reports the kill.
        {
            kill -KILL "$pid"
            for ((i = 0; i < 100; i++)); do
                kill -0 "$pid" ${first:+"$first"} || break
                sleep 0.1
            done
        } 2>/dev/null || true
    fi
    exit "$1"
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
# holds a finished one; an unfinished one is made anew, and so is one whose packages a stopped
# run left half-installed and dpkg cannot repair. What callers install into it, they install
# on every run, so that changes to their package lists reach a kept tree. Call it with the
# tree locked.
debian_tree_make() {
    local suite=$1 root=$2 t0=$SECONDS mirror
    if [[ -f $root/.tree-ready ]] && ! debian_tree_repair "$root"; then
        echo "debian-tree: dpkg in $root cannot be repaired, making the tree anew"
        rm -f "$root/.tree-ready"
    fi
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
    # This machine's apt may accept an archive past its Valid-Until date (a snapshot mirror's);
    # the tree, which uses the same mirror, accepts it alike.
    local valid_until=$root/etc/apt/apt.conf.d/99zorv-valid-until
    if [[ $(apt-config dump --no-empty --format '%v%n' Acquire::Check-Valid-Until 2>/dev/null) == false ]]; then
        echo 'Acquire::Check-Valid-Until "false";' >"$valid_until"
    else
        rm -f "$valid_until"
    fi
    # The certificate authorities that this machine adds to its own (a proxy's, say), so that
    # the tree reaches the registries that the machine reaches. ca-certificates trusts them when
    # installed, or at once where it is.
    local authorities=/usr/local/share/ca-certificates
    if [[ -d $authorities ]] && ! diff -rq "$authorities" "$root$authorities" >/dev/null 2>&1; then
        mkdir -p "$root$authorities"
        cp -a "$authorities/." "$root$authorities/"
        if [[ -x $root/usr/sbin/update-ca-certificates ]]; then
            debian_tree_run "$root" update-ca-certificates >/dev/null
        fi
    fi
}

# debian_tree_repair ROOT: finishes what a stopped run left half-installed in the tree, as dpkg
# asks (dpkg --configure -a, then apt-get -f install), and says so. Fails when dpkg still finds
# packages in want of it.
debian_tree_repair() {
    local root=$1
    debian_tree_sound "$root" && return 0
    echo "debian-tree: a stopped run left packages half-installed in $root; repairing with dpkg --configure -a and apt-get -f install"
    debian_tree_run "$root" dpkg --configure -a >/dev/null 2>&1 || true
    debian_tree_run "$root" apt-get -f install -y -q >/dev/null 2>&1 || true
    debian_tree_sound "$root"
}

# debian_tree_sound ROOT: dpkg's audit ran (it fails on a locked database) and found nothing to
# finish. Only its report counts, not what else reaches stderr (a caller's xtrace, say).
debian_tree_sound() {
    local report
    report=$(debian_tree_run "$1" dpkg --audit 2>/dev/null) && [[ -z $report ]]
}
