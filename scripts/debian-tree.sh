# SPDX-License-Identifier: MIT
# Sourced by the scripts that work in Debian trees made with mmdebstrap (the Debian lanes and
# the packages): making a tree once, holding it for one run at a time, running in it or in a
# throw-away copy of it. Every mount lives in a private mount namespace of the one command that
# needs it, so none reaches the host, whose mounts may be shared (systemd's default), and all of
# them vanish with that command, however it ends. They run as root in a chroot, with no
# subordinate id range: nothing of this system's set-up (/etc/subuid) is touched, so a killed
# run cannot leave a change there.

# Every command runs in a PID namespace of its own, whose end takes every process inside with
# it: dpkg, which apt runs in a pty session of its own, out of reach of a signal to the caller's
# process group, and any daemon. Sourcing this makes INT and TERM end the running commands so,
# and only then exit through the script's EXIT trap, which may then clean up what they used.
debian_tree_pids=()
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

# debian_tree_namespace SCRIPT ARG...: runs the bash SCRIPT with its arguments in a PID
# namespace and a private mount namespace of its own, and returns its status; with
# debian_tree_background set, returns at once, the command's PID in $!, for debian_tree_wait.
debian_tree_namespace() {
    # unshare makes every mount private, which it cannot where / is no mount point (in a chroot,
    # as in a lane's tree); there the mounts must be private already, as the lane made them.
    local propagation=private
    if ! mountpoint -q /; then
        if grep -q ' shared:' /proc/self/mountinfo; then
            echo "debian-tree: in a chroot whose mounts are shared; run it in a private mount namespace" >&2
            return 1
        fi
        propagation=unchanged
    fi
    # In the background, so that a signal to this script is handled at once. With a /proc of
    # its own, whose processes are the namespace's alone (piuparts' lsof reads them all).
    unshare --pid --fork --kill-child --mount --propagation "$propagation" --mount-proc \
        /bin/bash -euc "$@" <&0 &
    debian_tree_pids+=("$!")
    [[ -n ${debian_tree_background:-} ]] || debian_tree_wait "$!"
}

# debian_tree_wait PID: waits for a command that debian_tree_namespace started, with its status.
debian_tree_wait() {
    local status=0 i
    wait "$1" || status=$?
    for i in "${!debian_tree_pids[@]}"; do
        [[ ${debian_tree_pids[i]} != "$1" ]] || unset "debian_tree_pids[i]"
    done
    return $status
}

# The start of the namespace's script: /proc, /dev and /sys mounted into the tree $1, unless it
# is this system's root (as in a lane's chroot, which has them).
debian_tree_mounts='
    if [[ ! $1 -ef / ]]; then
        mount -t proc proc "$1/proc"
        mount --rbind /dev "$1/dev"
        mount --rbind /sys "$1/sys"
    fi'
# A clean environment in the tree.
debian_tree_env=(/usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
    DEBIAN_FRONTEND=noninteractive)

# debian_tree_run ROOT command...: runs the command in the tree.
debian_tree_run() {
    debian_tree_namespace "$debian_tree_mounts"'
        exec chroot "$@"' debian-tree "$1" "${debian_tree_env[@]}" "${@:2}"
}

# debian_tree_scratch TREE DIR SHARED command...: runs the command on this system with a
# tmpfs at DIR, which takes the command's temporary files (TMPDIR is DIR/tmp) and, unless TREE
# is -, a throw-away copy of TREE at DIR/tree (an overlay, so the tree itself stays as it was)
# with /proc, /dev and /sys, and SHARED, a folder of this system unless it is -, at its /srv.
# All of it vanishes with the command.
debian_tree_scratch() {
    debian_tree_namespace '
        tree=$1 dir=$2 shared=$3
        shift 3
        mount -t tmpfs -o mode=755 zorv-scratch "$dir"
        mkdir -m 1777 "$dir/tmp"
        if [[ $tree != - ]]; then
            mkdir "$dir"/{upper,work,tree}
            mount -t overlay -o "lowerdir=$tree,upperdir=$dir/upper,workdir=$dir/work" zorv-scratch "$dir/tree"
            [[ $shared == - ]] || mount --bind "$shared" "$dir/tree/srv"
            set -- "$dir/tree" "$@"
            '"$debian_tree_mounts"'
            shift
        fi
        TMPDIR=$dir/tmp exec "$@"' debian-tree "$@"
}

# Ends the running commands and every process in them: killed, unshare takes the namespace's
# first process with it (--kill-child), which the kernel lets go only once every other
# process inside has ended.
debian_tree_end() {
    local pids=("${debian_tree_pids[@]}") firsts i
    if ((${#pids[@]})); then
        firsts=$(pgrep -d ' ' -P "$(IFS=,; echo "${pids[*]}")" || true)
        # Polled: bash's wait can hang in a trap that interrupted a wait. Quiet, or bash
        # reports the kill.
        {
            kill -KILL "${pids[@]}"
            for ((i = 0; i < 100; i++)); do
                kill -0 "${pids[@]}" $firsts || break
                sleep 0.1
            done
        } 2>/dev/null || true
    fi
    exit "$1"
}

# debian_tree_source REPO: the tar of the sources to package, on stdout: REPO's commit, with its
# uncommitted changes to tracked files, as git archive writes it, each file in
# <source>-<version>/ (scripts/version --archive). So untracked and ignored files stay out, modes
# are 0644 and 0755 whatever the umask or git's settings, and times the commit's: the same files
# give the same bytes in any clone. Where ZORV_SOURCE_ARCHIVE names a file (the archive of the
# checkout whose copy a lane runs in, which has no .git), that file.
debian_tree_source() {
    if [[ -n ${ZORV_SOURCE_ARCHIVE:-} ]]; then
        cat "$ZORV_SOURCE_ARCHIVE"
        return
    fi
    "$1/scripts/version" --archive
}

# debian_changelog_entry DEBIAN TIME VERSION DISTRIBUTION TEXT [OPTION...]: an entry on top of
# DEBIAN/changelog, written by dch with the options, by the maintainer, and dated TIME (seconds
# since the epoch: the sources' commit's), or a second after the entry below it where TIME is not
# later (a commit older than uncommitted changes to the changelog).
debian_changelog_entry() {
    local debian=$1 time=$2 below log
    below=$(dpkg-parsechangelog -l "$debian/changelog" -S Timestamp)
    ((time > below)) || time=$((below + 1))
    log=$(cd "$debian/.." && DEBFULLNAME=$(dpkg-parsechangelog -S Maintainer | sed 's/ <.*//') \
        DEBEMAIL=$(dpkg-parsechangelog -S Maintainer | sed 's/.*<\(.*\)>/\1/') \
        dch --newversion "$3" --distribution "$4" --force-distribution "${@:6}" -- "$5" </dev/null 2>&1) ||
        { echo "$log" >&2; return 1; }
    sed -i "0,/^ -- /s/^\( -- .*>  \).*/\1$(date -R -u -d "@$time")/" "$debian/changelog"
}

# debian_backport DEBIAN TIME: the changes that a backporter to this system's release would make
# to the source for unstable in DEBIAN, as far as this release's tools need them (none on
# unstable), all said in one changelog entry for this release, dated TIME (debian_changelog_entry):
#  - the debhelper compat level and the Standards-Version that its lintian names current;
#  - Priority and Rules-Requires-Root, which its lintian still asks for;
#  - without pkg-kde-tools' dh_qmldeps, the QML modules that import QtQuick needs by name (Debian
#    12's QtQuick module does not pull them in);
#  - debian/watch in the format version 4 where its lintian knows no version 5.
debian_backport() {
    local debian=$1 time=$2 lintian=/usr/share/lintian changes=() compat standards release_number codename
    release_number=$(. /etc/os-release && echo "${VERSION_ID:-}")
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    [[ -n $release_number ]] || return 0
    compat=$(sed -n 's/^recommended=//p' "$lintian/data/debhelper/compat-level")
    if grep -q 'debhelper-compat (= 14)' "$debian/control" && ((compat < 14)); then
        sed -i "s/debhelper-compat (= 14)/debhelper-compat (= $compat)/" "$debian/control"
        changes+=("debhelper compat $compat")
    fi
    standards=$(python3 -c 'import json, sys; print(".".join(json.load(open(sys.argv[1]))["releases"][0]["version"].split(".")[:3]))' \
        "$lintian/data/debian-policy/releases.json")
    if dpkg --compare-versions "$(sed -n 's/^Standards-Version: //p' "$debian/control")" gt "$standards"; then
        sed -i "s/^Standards-Version: .*/Standards-Version: $standards/" "$debian/control"
        changes+=("Standards-Version $standards")
    fi
    if [[ ! -e $lintian/tags/r/redundant-priority-optional-field.tag ]]; then
        sed -i '0,/^Section: /{/^Section: /a Priority: optional
}' "$debian/control"
        changes+=("the field Priority")
    fi
    if [[ ! -e $lintian/tags/r/redundant-rules-requires-root-no-field.tag ]]; then
        sed -i '/^Homepage: /a Rules-Requires-Root: no' "$debian/control"
        changes+=("the field Rules-Requires-Root")
    fi
    if [[ ! -e /usr/share/perl5/Debian/Debhelper/Sequence/qmldeps.pm ]]; then
        sed -i '/^ *dh-sequence-qmldeps,$/d; s/^\( *\)${qml6:Depends},$/\1qml6-module-qtqml,\n\1qml6-module-qtqml-models,\n\1qml6-module-qtqml-workerscript,/' \
            "$debian/control"
        changes+=("no dh_qmldeps, but the QML modules that import QtQuick needs by name")
    fi
    if ! grep -Eq '@STANDARDS => \([0-9, ]*5' "$lintian/lib/Lintian/Check/Debian/Watch/Standard.pm"; then
        { sed -n '/^#/p' "$debian/watch"; echo version=4
            echo "opts=\"mode=git, pgpmode=none\" $(sed -n 's/^Source: //p' "$debian/watch") $(sed -n 's/^Matching-Pattern: //p' "$debian/watch")"
        } >"$debian/watch.4"
        mv "$debian/watch.4" "$debian/watch"
        changes+=("debian/watch in format version 4")
    fi
    local version package
    # Below the version for unstable, as Debian's rebuilds for a release are (~debNNuM).
    version=$(dpkg-parsechangelog -l "$debian/changelog" -S Version)~deb${release_number}u1
    # lintian asks that a package's file name, for the longest architecture name, take 80
    # characters at most, which a snapshot's version and the rebuild's suffix may pass together.
    for package in $(sed -n 's/^Package: //p' "$debian/control"); do
        if ((${#package} + ${#version} > 60)); then
            printf '%s\n' "# A snapshot's rebuild for Debian $release_number: its version has the suffixes of both." \
                "$package: package-has-long-file-name" >>"$debian/$package.lintian-overrides"
            changes+=("a lintian override for the long file name of $package")
        fi
    done
    local text="Built for Debian $release_number ($codename), as a backport would be"
    ((${#changes[@]} == 0)) || text+=": $(printf '%s, ' "${changes[@]}" | sed 's/, $//')"
    debian_changelog_entry "$debian" "$time" "$version" "$codename" "$text." --force-bad-version
}

# The release that this system installs from and its archive, as apt has them from the
# system's sources (sources.list and deb822 .sources files alike): the suite that os-release
# names, else unstable, whose os-release names the next release; DEBIAN_MIRROR overrides the
# archive.
debian_tree_release() {
    local codename targets release
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    targets=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' "Created-By: Packages" 2>/dev/null)
    release=$(awk -v suite="$codename" '$1 == suite { print; exit }' <<<"$targets")
    [[ -n $release ]] || release=$(awk '$1 == "sid" || $1 == "unstable" { print; exit }' <<<"$targets")
    if [[ -n ${DEBIAN_MIRROR:-} ]]; then
        release=${release%% *}
        echo "${release:-$codename}" "$DEBIAN_MIRROR"
    elif [[ -n $release ]]; then
        echo "$release"
    else
        echo "debian-tree: no Debian archive for '$codename' in this system's apt sources; set DEBIAN_MIRROR" >&2
        return 1
    fi
}

# The archive of this system's release (debian_tree_release).
debian_tree_mirror() {
    local release
    release=$(debian_tree_release)
    echo "${release#* }"
}

# debian_tree_make SUITE ROOT KEY [mmdebstrap option...]: a tree of the suite, made with
# mmdebstrap (minbase unless the options say otherwise) unless ROOT holds a finished one made
# for the same KEY, which names what the options install; an unfinished one is made anew, and
# so is one whose packages a stopped run left half-installed and dpkg cannot repair. What
# callers install into it, they install on every run, so that changes to their package lists
# reach a kept tree. Call it with the tree locked.
debian_tree_make() {
    local suite=$1 root=$2 key=$3 t0=$SECONDS mirror anew
    anew="tree at $root is incomplete"
    shift 3
    if [[ -f $root/.tree-ready ]] && [[ $(<"$root/.tree-ready") != "$key" ]]; then
        anew="$root was made for other packages than '$key'"
        rm -f "$root/.tree-ready"
    elif [[ -f $root/.tree-ready ]] && ! debian_tree_repair "$root"; then
        anew="dpkg in $root cannot be repaired"
        rm -f "$root/.tree-ready"
    fi
    # This machine's apt may accept an archive past its Valid-Until date (a snapshot mirror's);
    # mmdebstrap's apt, and the tree's (which keeps mmdebstrap's settings), accept it alike.
    local valid_until=()
    if [[ $(apt-config dump --no-empty --format '%v%n' Acquire::Check-Valid-Until 2>/dev/null) == false ]]; then
        valid_until=('--aptopt=Acquire::Check-Valid-Until "false"')
    fi
    if [[ ! -f $root/.tree-ready ]]; then
        if [[ -d $root ]]; then
            echo "debian-tree: $anew, making it anew"
            findmnt -rn -o TARGET | grep -q "^$root/" && { echo "debian-tree: $root still has mounts" >&2; return 1; }
            rm -rf --one-file-system "$root"
        fi
        command -v mmdebstrap >/dev/null || "$(dirname "${BASH_SOURCE[0]}")/install-deps"
        mirror=$(debian_tree_mirror)
        debian_tree_namespace 'exec "$@" </dev/null' debian-tree \
            mmdebstrap --mode=root --variant=minbase "${valid_until[@]}" "$@" "$suite" "$root" "$mirror" \
            >"$root.mmdebstrap.log" 2>&1 || { tail -20 "$root.mmdebstrap.log" >&2; return 1; }
        echo "$key" >"$root/.tree-ready"
        echo "debian-tree: mmdebstrap $suite from $mirror took $((SECONDS - t0)) s"
    fi
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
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

# debian_tree_copy_checkout REPO DIR: DIR becomes a fresh copy of the working tree of the
# checkout REPO, uncommitted changes too, without its builds or its git folder. Times are kept,
# so that a build kept in the tree rebuilds only what changed.
debian_tree_copy_checkout() {
    rm -rf "$2"
    mkdir -p "$2"
    tar -C "$1" --exclude=./build --exclude=./.git -cf - . | tar -C "$2" -xf -
}
