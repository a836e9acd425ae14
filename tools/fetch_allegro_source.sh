#!/usr/bin/env bash
# Fetches the upstream source of the game library that Debian builds its own
# liballegro4-dev from, into DEST, and prints the folder it unpacked; or the
# source of another Debian source package, named as PACKAGE (the browser
# build's benchmark library). The system's apt set-up is left untouched: a
# private apt directory holds a deb-src entry made from this machine's own
# Debian entries (same suites, same signing key). The tarball's checksum is
# checked against the signed .dsc before unpacking.
#   tools/fetch_allegro_source.sh DEST [PACKAGE]
set -euo pipefail
dest="$(mkdir -p "$1" && cd "$1" && pwd)"
package="${2:-allegro4.4}"

apt_dir="$(mktemp -d)"
trap 'rm -rf "$apt_dir"' EXIT
mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d"

# Debian's entries are the ones signed with Debian's archive key; each becomes
# a source entry, in either of apt's two formats.
debian_key=debian-archive-keyring
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  awk -v RS= -v ORS='\n\n' -v key="$debian_key" \
    '$0 ~ key && /(^|\n)Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
done > "$apt_dir/sources.list.d/debian-src.sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] || continue
  awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' "$f"
done > "$apt_dir/sources.list"

apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update -qq
uris="$(apt-get "${apt_opts[@]}" source --print-uris -qq "$package")"

# A line of --print-uris: 'URI' file size SHA256:hash
fetch() {
  local line
  line="$(grep -E "^'[^']*' $1 " <<<"$uris")" || { echo "fetch: apt names no file $1" >&2; exit 1; }
  local uri size hash
  read -r uri _ size hash <<<"$line"
  uri="${uri//\'/}"
  /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$dest/$1" "$hash" >/dev/null
}

dsc="$(grep -oE "${package}_[^ ]*\.dsc" <<<"$uris" | head -n1)"
version="${dsc#${package}_}"
version="${version%.dsc}"
upstream="${version%-*}"
orig="${package}_${upstream}.orig.tar.gz"
fetch "$dsc"
fetch "$orig"

# The tarball must be the one the .dsc names, byte for byte.
want="$(awk -v f="$orig" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 == f { print $1 }' "$dest/$dsc")"
have="$(sha256sum "$dest/$orig" | cut -d' ' -f1)"
if [ -z "$want" ] || [ "$want" != "$have" ]; then
  echo "fetch: $orig does not match the checksum in $dsc" >&2
  rm -f "$dest/$orig"
  exit 1
fi
top_folder="$(tar -tzf "$dest/$orig" | awk -F/ 'NR == 1 { print $1 }')"
rm -rf "${dest:?}/$top_folder"
tar -xzf "$dest/$orig" -C "$dest"
echo "$dest/$top_folder"
