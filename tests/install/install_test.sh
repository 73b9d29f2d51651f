#!/usr/bin/env bash
# One check of the installation, named by the first argument:
#   install_test.sh CHECK SOURCE_DIR BUILD_DIR MOLVANE_CLI
set -euo pipefail
check=$1 source=$2 build=$3 cli=$4
id=org.molvane.Molvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The files every installation must hold, relative to the prefix.
expect_files() {
    local root=$1
    for file in bin/molvane bin/molvane-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
                share/icons/hicolor/64x64/apps/$id.png share/man/man1/molvane-cli.1.gz; do
        [ -f "$root/$file" ] || fail "$file is not installed"
    done
    [ -x "$root/bin/molvane" ] && [ -x "$root/bin/molvane-cli" ] || fail "the programs are not executable"
    gzip -dc "$root/share/man/man1/molvane-cli.1.gz" | cmp -s - "$source/cli/molvane-cli.1" || fail "man page"
    # The icon is the size its folder says: width and height from the PNG header.
    local size
    size=$(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/64x64/apps/$id.png" | tr -s ' ')
    [ "$size" = " 0 0 0 64 0 0 0 64" ] || fail "icon size bytes:$size"
    # The desktop entry starts a program that is installed beside it.
    local exec
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/share/applications/$id.desktop")
    [ "$exec" = molvane ] || fail "Exec names $exec"
}

# The installed command line works on its own.
expect_working_cli() {
    local program=$1
    "$program" --version | grep -qx "molvane-cli [0-9.]*" || fail "$program --version"
    local report
    report=$(cd "$work" && "$program" --elements H,C,N,O --peak 28 --max-atoms 4 | tr -d '\r')
    [ "$(printf '%s\n' "$report" | sed -n 3p)" = "   2  C    1  O    1" ] || fail "$program report: $report"
}

case $check in
desktop-entry)
    desktop-file-validate "$source/resources/$id.desktop"
    grep -qx "Categories=Science;.*" "$source/resources/$id.desktop" || fail "not in the Science category"
    ;;
metainfo)
    appstreamcli validate --no-net "$source/resources/$id.metainfo.xml"
    ;;
man-page)
    page=$source/cli/molvane-cli.1
    # groff warns about any mistake in the page.
    warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"
    # Every option of the help text has its entry under OPTIONS.
    entries=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep '^\.B')
    for option in $("$cli" --help | grep -o -- '--[a-z-]*' | sort -u); do
        grep -qF -- "${option//-/\\-}" <<<"$entries" || fail "the man page has no entry for $option"
    done
    ;;
install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    expect_files "$work/prefix"
    appstreamcli validate-tree --no-net "$work/prefix"
    expect_working_cli "$work/prefix/bin/molvane-cli"
    ;;
debian-package)
    (cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
    deb=$(ls "$work"/package/molvane_*.deb)
    depends=$(dpkg-deb --field "$deb" Depends)
    for package in libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins libstdc++6; do
        grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    [ "$(dpkg-deb --field "$deb" Section)" = science ] || fail "section"
    dpkg-deb -x "$deb" "$work/root"
    expect_files "$work/root/usr"
    expect_working_cli "$work/root/usr/bin/molvane-cli"
    ;;
*)
    fail "no check named $check"
    ;;
esac
echo "$check: ok"
