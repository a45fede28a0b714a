#!/usr/bin/env bash
# Prints the mirror this machine's apt takes SUITE from (the URI of its first enabled "deb"
# source for that suite), read from APT_DIR/sources.list and APT_DIR/sources.list.d/*.sources
# (deb822). The project names no mirror of its own: it uses the one the machine is set up
# with. Exits 1 with a message when there is none.
#   packaging/apt-mirror.sh SUITE [APT_DIR]      (APT_DIR: /etc/apt)
set -euo pipefail
suite="${1:?usage: apt-mirror.sh SUITE [APT_DIR]}"
apt_dir="${2:-/etc/apt}"

one_line() {
  # deb [options] URI SUITE COMPONENT...
  awk -v suite="$suite" '
    { sub(/#.*/, "") }
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }' "$1"
}

deb822() {
  # Paragraphs of "Field: value" lines; Types, URIs, Suites and Enabled matter here.
  awk -v suite="$suite" '
    function check() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " suite " ") &&
          uris != "") { split(uris, u, " "); print u[1]; found = 1; exit }
      types = uris = suites = enabled = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { check(); next }
    {
      field = tolower($1); sub(/:$/, "", field)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (field == "types") types = value
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "enabled") enabled = tolower(value)
    }
    END { if (!found) check() }' "$1"
}

files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
for f in "${files[@]}"; do
  case "$f" in
    *.sources) mirror="$(deb822 "$f")" ;;
    *) mirror="$(one_line "$f")" ;;
  esac
  if [ -n "$mirror" ]; then
    printf '%s\n' "$mirror"
    exit 0
  fi
done
echo "apt-mirror.sh: no enabled \"deb\" source for $suite in $apt_dir/sources.list or" \
  "$apt_dir/sources.list.d/*.sources: set up apt with a Debian mirror first" >&2
exit 1
