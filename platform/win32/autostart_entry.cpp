// Windows: a shell link in the Startup folder, made through IShellLinkW and
// saved through IPersistFile under a temporary name beside the target, then
// renamed over it.
#include "platform/autostart_entry.hpp"

#include "platform/win32/com.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Builds a shortcut in memory that starts a program with its arguments, then swaps it in for
// whatever stood at the target path. writeAutostartEntry sets the link's properties first and
// saves last, so the saved file holds them all. A failed HRESULT passed to check becomes a
// std::runtime_error naming the file and the step, which ends the work before an existing entry is
// touched.
void check(HRESULT result, const std::filesystem::path &file, const char *what)
{
    if (FAILED(result))
        throw std::runtime_error("cannot write " + win32::pathText(file) + ": " + what + ": " +
                                 win32::systemMessage(static_cast<DWORD>(result)));
}

}  // namespace

std::string autostartEntrySuffix() { return ".lnk"; }

void writeAutostartEntry(const std::filesystem::path &file, const AutostartEntry &entry)
{
    win32::startCom();
    win32::ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void **>(link.put())),
          file, "no shell link");
    // The link stores its arguments as one string, so each is made a command-line word before a
    // space joins it to the rest.
    std::wstring arguments;
    for (const std::string &argument : entry.arguments) {
        if (!arguments.empty()) arguments += L' ';
        arguments += win32::commandLineWord(win32::wide(argument));
    }
    const std::filesystem::path program = entry.program;
    check(link->SetPath(program.c_str()), file, "the program");
    check(link->SetArguments(arguments.c_str()), file, "the arguments");
    check(link->SetWorkingDirectory(program.parent_path().c_str()), file, "the folder");
    check(link->SetDescription(win32::wide(entry.description).c_str()), file, "the description");
    check(link->SetIconLocation(program.c_str(), 0), file, "the icon");
    win32::ComPtr<IPersistFile> persist;
    // The same link object also implements IPersistFile, so saving through it writes the
    // properties set above.
    check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(persist.put())), file, "no file");

    // Appended to the whole name: "a.lnk" gives "a.lnk.part", in the same folder.
    const std::wstring temporary = file.native() + L".part";
    check(persist->Save(temporary.c_str(), TRUE), file, "saving");
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before DeleteFileW, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        throw std::runtime_error("cannot write " + win32::pathText(file) + ": " + win32::systemMessage(error));
    }
}

}  // namespace platform
