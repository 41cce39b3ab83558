#pragma once
// The program's log: every line written to stdout and stderr also lands in
// logs/bmk.log of the data folder. At start the two previous logs are kept as
// bmk.1.log and bmk.2.log. Both standard streams are replaced by pipes; a detached
// pump thread per pipe copies what it reads into the log file and on to where the
// stream pointed before. The pumps write whole lines, each under the one log mutex, so
// the two streams' lines never run together in the log or on a target they share; the
// start of a line waits for its newline (or a drain, or the stream's end), and a line of
// 64 KiB without one is written as it is.
#include <filesystem>
#include <string>

namespace bmk {

// Called once at start-up, right after the data folder exists. With `console` set and a
// stream that had nowhere to go, the stream is also forwarded to the controlling
// terminal (/dev/tty) when there is one. The log is opened as the program's other files
// are: never through a link, and only a plain file of its own (a FIFO, folder or device
// at its name is refused without waiting). This run holds a lock on its log; a start
// that finds the log locked by a running copy leaves the logs as they are and runs
// without one; so does a start whose rotation step fails (every log stays as it is). A
// log file that can't be opened, a rotation step that fails, or a log that stops taking
// lines (a file-size limit, a full disk) is said once where the lines still go. A pump
// thread that the system refuses leaves its stream as it was and is answered: "can't
// start the Log pump (stdout) thread: <reason>"; empty when both run. Every other
// failure is silent: the log is the reporting channel.
std::string open_log(const std::filesystem::path& data_folder, bool console);

// The logs folder (empty before open_log).
std::filesystem::path log_folder_path();

// The log file this run writes; empty when it has none.
std::filesystem::path log_file_path();

// Flushes stdout and stderr and waits (at most about a second) until the pumps have
// copied everything written so far, the start of a line without its newline too. Safe on
// any thread; registered as an exit handler.
void drain_log_pipes();
// The wait of drain_log_pipes without its flush of the streams: async-signal-safe, for a
// signal handler that wrote its lines with write(2) and ends the process.
void wait_for_log_pumps();

// The runtime's error-message callback: logs "[bmk] <text>", the calling thread's
// recent trace events, and shows a message box over the main window unless the run is
// unattended.
void show_error_box(const char* text);

// Generation 0 is bmk.log, 1 and 2 are bmk.1.log and bmk.2.log.
std::filesystem::path log_generation_path(const std::filesystem::path& log_folder, int generation);

// Drops generation 2 and moves 1 to 2 and 0 to 1; missing files are skipped. The first
// step that fails otherwise ends the rotation and is answered as a line; empty when
// every step was done.
std::string rotate_log_generations(const std::filesystem::path& log_folder);

}  // namespace bmk
