#!/usr/bin/env bash
# Makes the Debian package build/pellorin_<version>_amd64.deb from the build tree that scripts/run.sh and
# scripts/test.sh use (it builds the program there first, if needed): the program, its desktop entry, its
# icons, its manual page and its AppStream metadata, with Depends worked out from the libraries the program
# links.
# Install it with: sudo apt install ./build/pellorin_<version>_amd64.deb
#
# --check also validates the desktop entry, the metadata, the icon sizes and the package
# (desktop-file-validate, appstreamcli, lintian, which reads the manual page too; an error or a lintian
# warning fails). PELLORIN_PACKAGE_PREBUILT=1 packs the program as it is built, without building (the
# package test does, so it never builds inside a test run).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir="${BUILD_DIR:-build}"
check=0
[ "${1:-}" = "--check" ] && check=1
if [ "${PELLORIN_PACKAGE_PREBUILT:-0}" != 1 ]; then
  BUILD_DIR="$build_dir" BUILD_TARGET=pellorin bash scripts/build.sh
fi
build_dir="$(cd "$build_dir" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || { echo "package: no project version in $build_dir/CMakeCache.txt"; exit 1; }
arch="$(dpkg --print-architecture)"
metainfo=packaging/app.pellorin.Pellorin.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" ||
  { echo "package: $metainfo has no <release> entry for version $version"; exit 1; }

work="$build_dir/package"
stage="$work/pellorin"
rm -rf "$work"
mkdir -p "$stage/DEBIAN" "$work/debian"
DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr --strip >/dev/null
doc="$stage/usr/share/doc/pellorin"
mkdir -p "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
# Manual pages go compressed, as Debian's policy asks.
gzip -9n "$stage/usr/share/man/man1/pellorin.1"
# The date of the commit the package is made from, so that the same sources give the same package.
date="$(git log -1 --format=%aD 2>/dev/null || date -R)"
printf 'pellorin (%s) unstable; urgency=medium\n\n  * Package of Pellorin %s.\n\n -- Pellorin developers <dev@pellorin.app>  %s\n' \
  "$version" "$version" "$date" | gzip -9n >"$doc/changelog.gz"
find "$stage/usr" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/pellorin"

# dpkg-shlibdeps wants a source package around it: a control file naming this one is enough.
printf 'Source: pellorin\n\nPackage: pellorin\nArchitecture: %s\n' "$arch" >"$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O -e"pellorin/usr/bin/pellorin" \
  -e"pellorin/usr/lib/pellorin/pellorin-program.so" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies"; exit 1; }
rm -rf "$work/debian"
# Qt loads its X11 platform plugin and the TIFF/WebP readers at run time, which no linked library names.
# bubblewrap, run when installed, boxes in the thumbnailers that draw file previews.
cat >"$stage/DEBIAN/control" <<CONTROL
Package: pellorin
Version: $version
Architecture: $arch
Maintainer: Pellorin developers <dev@pellorin.app>
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends, qt6-qpa-plugins
Recommends: qt6-image-formats-plugins, sound-theme-freedesktop, bubblewrap
Suggests: evince, libgsf-bin, ffmpegthumbnailer
Section: utils
Priority: optional
Description: clipboard history for the Linux desktop
 Pellorin records everything you copy into a searchable history and shows
 it in a floating panel opened by a global shortcut, from which any item is
 pasted back into the application in front. Pinboards keep items you use
 often; the paste stack pastes several copies one after another.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
deb="$build_dir/pellorin_${version}_${arch}.deb"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)" \
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"

if [ "$check" = 1 ]; then
  # The File Previews pane promises thumbnails of PDFs, office documents and videos: their thumbnailers.
  # Read once: grep -q ending the pipe early would fail dpkg-deb with SIGPIPE under pipefail.
  related="$(dpkg-deb -f "$deb" Suggests Recommends)"
  for thumbnailer in evince libgsf-bin ffmpegthumbnailer; do
    grep -qw "$thumbnailer" <<<"$related" ||
      { echo "package: $thumbnailer is neither suggested nor recommended"; exit 1; }
  done
  # The command loads the program from beside itself: the installed layout must be the one it looks in.
  "$stage/usr/bin/pellorin" --version | grep -q "^Pellorin $version" ||
    { echo "package: the installed pellorin command does not run the program"; exit 1; }
  desktop-file-validate "$stage/usr/share/applications/pellorin.desktop"
  # KWin grants its window list by the absolute path in Exec.
  grep -qx 'Exec=/usr/bin/pellorin %u' "$stage/usr/share/applications/pellorin.desktop" ||
    { echo "package: the desktop entry does not run /usr/bin/pellorin"; exit 1; }
  appstreamcli validate --no-net "$stage/usr/share/metainfo/$(basename "$metainfo")"
  # Every size a menu or software centre asks for, at that size.
  for size in 16 24 32 48 64 128 256; do
    icon="$stage/usr/share/icons/hicolor/${size}x${size}/apps/pellorin.png"
    file "$icon" | grep -q "PNG image data, $size x $size," ||
      { echo "package: no ${size}x${size} icon: $(file "$icon")"; exit 1; }
  done
  [ -s "$stage/usr/share/icons/hicolor/scalable/apps/pellorin.svg" ] ||
    { echo "package: no scalable icon"; exit 1; }
  # Errors and warnings fail the check. lintian says it runs as root (where CI does); that is no tag.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb"
  echo "package: checks passed"
fi
