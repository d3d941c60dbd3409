// The block a whole-path parse builds its nodes in, one after the other, so
// that a path of any length takes a fixed number of pool blocks.
#pragma once

#include "uefi/Uefi.h"

// A pool block holding Size bytes of finished nodes, with room for Capacity.
// Rest is the text still to be parsed, kept current by the walker (null when
// there is none to plan from). The first growth measures Rest once and sizes
// the block for it at the density of common nodes; a text denser than that
// grows it once more, to the most its nodes can take; only a node longer
// than that bound (none is) would make the block double after that.
struct NodeArena {
  UINT8* Bytes;
  UINTN Size;
  UINTN Capacity;
  const CHAR16* Rest;
  // The capacity of the second growth; 0 until the first growth.
  UINTN Planned;
  bool Measured;
};

// Makes room for extra more bytes after Size, moving the nodes to a larger
// block when needed. False when the pool is exhausted, with the arena as it
// was.
bool ReserveNodeArena(NodeArena* arena, UINTN extra);
