#pragma once
// File dialogs: open a file, choose a file to save to, pick a folder. On Linux they are
// zenity's file selection, run as a child process with its arguments passed directly (no shell).
#include <string>
#include <vector>

namespace platform {

enum class DialogResult { Okay, Cancel, Error };
enum class DialogKind { Open, Save, Folder };

// One filter: its display name and a comma-separated extension list ("z64,v64,n64").
struct DialogFilter {
    std::string name;
    std::string extensions;
};

class FileDialog {
public:
    // Finds the dialog program. False (with last_error set) when there is none.
    bool init();
    // One filter: its display name and a comma-separated extension list ("z64,v64,n64").
    DialogResult open_single(const std::string& filter_name, const std::string& extensions, std::string& out_path);
    // Any of the three dialogs; filters in list order (none for folders), an empty title
    // leaves the dialog's own.
    DialogResult run(DialogKind kind, const std::vector<DialogFilter>& filters, const std::string& title,
                     std::string& out_path);
    const std::string& last_error() const { return error_; }
    // A check made once the dialog's program has started: where it answers true (a request
    // to quit came while the program was starting, too late for the caller to close it) the
    // program is ended at once and the dialog answers Cancel.
    void close_when(bool (*check)()) { close_when_ = check; }
    void shutdown() {}

    // The program to run instead of "zenity" (tests).
    static void set_program_for_tests(const std::string& program);

private:
    std::string program_path_;
    std::string error_;
    bool (*close_when_)() = nullptr;
};

}  // namespace platform
