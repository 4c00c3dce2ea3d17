# Sourced by the scripts that build what changes seldom and takes long (Qt,
# the cross-built libraries): each build is kept in a folder of the cache,
# outside the clone, named by a hash of everything it was built from, so
# that another clone or the next CI run on the same machine takes it as it is.
#   source scripts/lib/build-cache.sh
#   if cache_lookup NAME "$key"; then echo "$cache_folder"; exit 0; fi
#   ... install into "$cache_folder" ...
#   cache_commit
# The key is a text naming the source versions, the flags (the building
# script's own text) and the compiler. The cache is
# ${XDG_CACHE_HOME:-~/.cache}/quorvel/builds; of each NAME the two builds
# used last are kept.
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/builds

# cache_lookup NAME KEY: sets cache_folder and succeeds when the build is
# there. Otherwise the folder is made empty, for the caller to install
# into: libraries' pkg-config files name the folder they were installed
# in, so a build cannot be moved into place afterwards. A lock keeps a
# second run from building into the same folder at once: it waits, then
# takes the first one's build.
cache_lookup() {
  cache_name=$1
  cache_key=$2
  cache_folder=$cache_root/$1-$(printf '%s' "$2" | sha256sum | cut -c1-16)
  mkdir -p "$cache_root"
  exec {cache_lock}>"$cache_folder.lock"
  flock "$cache_lock"
  if [[ -f $cache_folder/key.txt ]]; then
    touch "$cache_folder"  # used last: kept longest
    flock -u "$cache_lock"
    return 0
  fi
  rm -rf "$cache_folder"
  mkdir -p "$cache_folder"
  return 1
}

# cache_commit: marks the build in cache_folder whole (a build broken off
# has no key.txt and is made anew); older builds of the same NAME beyond the
# two used last go.
cache_commit() {
  printf '%s\n' "$cache_key" > "$cache_folder/key.txt"
  flock -u "$cache_lock"
  local old
  # A build's name has no dot; its lock and work folders do.
  find "$cache_root" -mindepth 1 -maxdepth 1 -type d -name "$cache_name-*" ! -name "*.*" -printf '%T@ %p\n' |
    sort -rn | tail -n +3 | cut -d' ' -f2- |
    while IFS= read -r old; do rm -rf "$old" "$old.lock"; done
}
