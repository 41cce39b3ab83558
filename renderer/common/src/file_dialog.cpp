/*
 * Turns a list of filters into a native file dialog call and hands back the chosen path, or an
 * empty path when nothing was chosen. Filters hold UTF-16 from construction on and are turned back
 * to UTF-8 for the platform dialog. The open, save and folder calls share one routine, which keeps
 * a process-wide flag raised while the dialog runs.
 */
#include "prism/common/file_dialog.h"

#include "platform/file_dialog.h"
#include "prism/common/utf8.h"

namespace Prism {

std::atomic<bool> fileDialogOpen{false};

namespace {

// UTF-16 back to UTF-8 for the dialog program; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text) {
    // The reserve is a lower bound: one UTF-16 unit takes one to three bytes, so non-ASCII text
    // grows the string further.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, written below as the four bytes F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Blocks until the dialog returns. A failed init and any result other than Okay both give an empty
// path, so callers can't tell them apart.
std::filesystem::path runDialog(platform::DialogKind kind, const std::vector<FileFilter>& filters) {
    fileDialogOpen.exchange(true);
    std::filesystem::path result;
    std::vector<platform::DialogFilter> converted;
    converted.reserve(filters.size());
    for (const FileFilter& f : filters) converted.push_back({toUtf8(f.description), toUtf8(f.extensions)});
    platform::FileDialog dialog;
    std::string chosen;
    if (dialog.init() && dialog.run(kind, converted, "", chosen) == platform::DialogResult::Okay) result = chosen;
    fileDialogOpen.exchange(false);
    return result;
}

}  // namespace

// Both conversions throw on malformed UTF-8, so a filter that exists holds valid text.
FileFilter::FileFilter(std::string_view description, std::string_view extensions)
    : description(win32::Utf8ToUtf16(description)), extensions(win32::Utf8ToUtf16(extensions)) {}

bool FileDialog::initialize() { return true; }

void FileDialog::finish() {}

std::filesystem::path FileDialog::getOpenFileName(const std::vector<FileFilter>& filters) {
    return runDialog(platform::DialogKind::Open, filters);
}

std::filesystem::path FileDialog::getSaveFileName(const std::vector<FileFilter>& filters) {
    return runDialog(platform::DialogKind::Save, filters);
}

std::filesystem::path FileDialog::getDirectoryPath() { return runDialog(platform::DialogKind::Folder, {}); }

}  // namespace Prism
