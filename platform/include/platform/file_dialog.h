#pragma once
// A single-file open dialog. On Linux it is zenity's file selection, run as a child
// process with its arguments passed directly (no shell).
#include <string>

namespace platform {

enum class DialogResult { Okay, Cancel, Error };

class FileDialog {
public:
    // Finds the dialog program. False (with last_error set) when there is none.
    bool init();
    // One filter: its display name and a comma-separated extension list ("z64,v64,n64").
    DialogResult open_single(const std::string& filter_name, const std::string& extensions, std::string& out_path);
    const std::string& last_error() const { return error_; }
    void shutdown() {}

    // The program to run instead of "zenity" (tests).
    static void set_program_for_tests(const std::string& program);

private:
    std::string program_path_;
    std::string error_;
};

}  // namespace platform
