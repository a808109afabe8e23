#!/bin/bash
# Fails when the platform's includes go round in a circle: among its headers,
# or among its rooms (the services at platform/ with their shared interfaces
# in internal/, and each of desktop/, headless/, renderer/, compositor/, x11/).
# A room may lean on another only one way, so each can be read, replaced or
# added to (a third backend, another renderer) without the others.
# Usage: include_cycles.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: $0 SOURCE_DIR}
cd "$root" || exit 2

# The room a file lies in: platform/NAME for platform's subfolders, but
# internal/ belongs to the services at platform/.
room_of() {
    case $1 in
        platform/internal/*) echo platform ;;
        platform/*/*) echo "${1%/*}" ;;
        *) echo platform ;;
    esac
}

header_edges=$(mktemp)
room_edges=$(mktemp)
trap 'rm -f "$header_edges" "$room_edges"' EXIT

while IFS= read -r file; do
    from_room=$(room_of "$file")
    while IFS= read -r included; do
        case $included in platform/*) ;; *) continue ;; esac
        [ -f "$included" ] || continue
        case $file in *.h) echo "$file $included" >>"$header_edges" ;; esac
        to_room=$(room_of "$included")
        [ "$from_room" != "$to_room" ] && echo "$from_room $to_room" >>"$room_edges"
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file")
done < <(find platform -name '*.h' -o -name '*.cpp' | sort)

status=0
for graph in header_edges room_edges; do
    file=${!graph}
    if ! report=$(sort -u "$file" | tsort 2>&1 >/dev/null); then
        echo "include circle among ${graph%_edges}s:" >&2
        echo "$report" | sed -n 's/^tsort: //p' >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "no include circle: $(sort -u "$room_edges" | wc -l) room edges, $(wc -l <"$header_edges") header edges"
exit "$status"
