#!/usr/bin/env bash
# Checks that the Windows release is reproducible: packages the tree as it
# is (scripts/package.sh, build/windows), then a copy of the same tree in
# another folder, built in a build folder of its own, and compares the two
# packages byte for byte, and every file in them.
#   scripts/check-reproducible.sh
# The copy and its build stay under build/reproducible, so that a second
# run rebuilds only what changed.
set -euo pipefail
SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$SOURCE_DIR"

commit=g$(git rev-parse --short=12 HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] || commit="$commit-dirty"

start=$(date +%s)
rm -rf build/reproducible/first build/reproducible/second
bash scripts/package.sh --commit "$commit" --out build/reproducible/first >/dev/null
first_done=$(date +%s)

# The copy: every file git tracks or would track, with its time stamps, so
# that a rerun rebuilds only what changed.
COPY=build/reproducible/src
rm -rf "$COPY.new"
mkdir -p "$COPY.new"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$COPY.new"
if [ -d "$COPY/build" ]; then mv "$COPY/build" "$COPY.new/build"; fi
rm -rf "$COPY"
mv "$COPY.new" "$COPY"
(cd "$COPY" && bash scripts/package.sh --commit "$commit" --out ../second) >/dev/null
second_done=$(date +%s)

failed=0
for a in build/reproducible/first/*.zip; do
  b="build/reproducible/second/$(basename "$a")"
  if cmp -s "$a" "$b"; then
    echo "same  $(basename "$a")  $(sha256sum "$a" | cut -c1-16)"
    continue
  fi
  failed=1
  echo "DIFFERENT  $(basename "$a")"
  rm -rf build/reproducible/unzipped
  mkdir -p build/reproducible/unzipped/a build/reproducible/unzipped/b
  (cd build/reproducible/unzipped/a && unzip -q "$SOURCE_DIR/$a")
  (cd build/reproducible/unzipped/b && unzip -q "$SOURCE_DIR/$b")
  (cd build/reproducible/unzipped && diff -r a b | sed 's/^/    /') || true
done
echo "reproducible: first package $((first_done - start)) s, second build and package" \
  "$((second_done - first_done)) s"
[ $failed -eq 0 ] || { echo "reproducible: the two packages differ"; exit 1; }
echo "reproducible: the two packages are the same"
