// The threads Qt paints with, made once and kept.
#pragma once

// Qt's raster painting hands parts of a large fill to the global thread pool and waits for all
// of them. A part given to a thread that the system then refuses to create (no address space
// or commit left: a long load near its end) is never run, and the paint waits forever. So the
// pool's threads are made while memory is plentiful, at start-up, and never expire; later
// paints only reuse them. Qt 6.6 and later paint with a pool of their own instead, which no
// public call reaches: that one is switched off (QT_NO_GUI_THREADPOOL, unless the user set it),
// so such fills run on the painting thread. Call once, after the Qt application exists and
// before anything is painted.
void KeepPaintThreads();
