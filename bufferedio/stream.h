// Internal entry points shared between the modules of the buffered I/O library.
#pragma once

#include <bufferedio/biobuf.h>

namespace zk::bufferedio::detail {

// Refills an empty reading buffer as Bgetc does: keeps the last Bungetsize
// bytes in front of the new data and moves a short read up to ebuf. Returns
// the bytes read; 0 at end of file (the stream enters Bracteof) or when a
// stream in Bracteof is re-armed without reading; -1 after a failed read
// (the stream enters Binactive) or on a stream not reading.
int refill(Biobuf *bp);

} // namespace zk::bufferedio::detail
