#pragma once
// File dialogs: open a file, choose a file to save to, pick a folder. On Linux they are
// zenity's file selection, run as a child process with its arguments passed directly (no shell).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace detail {
class DialogTransient;
}

enum class DialogResult { Okay, Cancel, Error };
enum class DialogKind { Open, Save, Folder };

// One filter: its display name and a comma-separated extension list ("z64,v64,n64").
struct DialogFilter {
    std::string name;
    std::string extensions;
};

class FileDialog {
public:
    FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;
    // A dialog still up is closed.
    ~FileDialog();

    // Finds the dialog program. False (with last_error set) when there is none.
    bool init();
    // One filter: its display name and a comma-separated extension list ("z64,v64,n64").
    DialogResult open_single(const std::string& filter_name, const std::string& extensions, std::string& out_path);
    // Any of the three dialogs; filters in list order (none for folders), an empty title
    // leaves the dialog's own. Waits for the answer.
    DialogResult run(DialogKind kind, const std::vector<DialogFilter>& filters, const std::string& title,
                     std::string& out_path);

    // The same dialog without the wait, for a caller that goes on with its work meanwhile:
    // start puts it up (Okay, or Error with last_error set), and poll, called as often as
    // the caller likes, takes what the program has written and answers once the program
    // itself has ended (nothing while it runs). The answer is the program's: a helper it
    // left running that still holds its output is not waited for.
    DialogResult start(DialogKind kind, const std::vector<DialogFilter>& filters, const std::string& title);
    std::optional<DialogResult> poll(std::string& out_path);
    // Whether a started dialog has not answered yet.
    bool running() const { return pid_ > 0; }
    // Ends a dialog that is up with its program's whole process group (a later poll answers
    // nothing). Nothing when none is up.
    void close();

    const std::string& last_error() const { return error_; }
    // A check made at each look at the dialog once its program has started: where it
    // answers true (a request to quit came, perhaps while the program was starting, too late
    // for the caller to close it) the program is ended at once and the dialog answers Cancel.
    void close_when(bool (*check)()) { close_when_ = check; }
    void shutdown() {}

    // The X11 window that every dialog is put over and kept above (its transient), 0 for
    // none: the program is told it (--attach), and the windows of its process group are
    // made the window's transients while it is up, for a dialog that can't be told (zenity's
    // file selection). Set once the program's window is up.
    static void set_parent_window(unsigned long x11_window);
    // The program to run instead of "zenity" (tests).
    static void set_program_for_tests(const std::string& program);

private:
    // Reads what the pipe holds now, `most` bytes at most.
    void read_available(std::size_t most);
    // Keeps the program's windows the parent window's transients while it is up.
    void keep_above_parent();

    std::string program_path_;
    std::string error_;
    bool (*close_when_)() = nullptr;
    int pid_ = 0;        // the program while it runs (and leads its own process group)
    int pipe_ = -1;      // the read end of its output
    bool pipe_ended_ = false;
    std::string output_;
    std::unique_ptr<detail::DialogTransient> transient_;
    bool transient_done_ = false;
    int64_t next_transient_look_ms_ = 0;
};

}  // namespace platform
