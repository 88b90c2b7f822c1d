// Internal entry points shared between the modules of the buffered I/O library.
#pragma once

#include <bufferedio/biobuf.h>

namespace zk::bufferedio::detail {

// A bit of the record's flag word, beside Bmagic: a write failed and output
// was lost. Only set-up clears it, so that Bterm still reports the loss after
// the stream has stopped.
constexpr int kOutputLost = 0x40000000;
static_assert((Bmagic & kOutputLost) == 0);

// Refills an empty reading buffer as Bgetc does: keeps the last Bungetsize
// bytes in front of the new data and moves a short read up to ebuf. Returns
// the bytes read; 0 at end of file (the stream enters Bracteof) or when a
// stream in Bracteof is re-armed without reading; -1 after a failed read
// (the stream enters Binactive) or on a stream not reading.
int refill(Biobuf *bp);

} // namespace zk::bufferedio::detail
