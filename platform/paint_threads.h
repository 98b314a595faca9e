// The threads Qt paints with, made once and kept.
#pragma once

// Qt's raster painting hands parts of a large fill to the global thread pool and waits for all
// of them. A part given to a thread that the system then refuses to create (no address space
// or commit left: a long load near its end) is never run, and the paint waits forever. So the
// pool's threads are made while memory is plentiful, at start-up, and never expire; later
// paints only reuse them. Call once, after the Qt application exists.
void KeepPaintThreads();
