#pragma once
// The common end of the runtime's fatal paths.

namespace dedara {

// Ends the process once a fatal path has written its line: the standard streams flushed
// and the log pipes drained, then the process ends at once with `status` (no static
// destructors, no exit handlers), whatever the other threads are doing.
[[noreturn]] void end_after_fatal_line(int status);

}  // namespace dedara
