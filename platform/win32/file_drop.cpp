// Windows: the note window as an OLE drop target. Explorer (and any other
// program that drags files) offers them as CF_HDROP; DragEnter and
// DragOver answer whether the window would take them, which the source
// shows with its pointer; Drop answers whether the window uses them, and
// the window takes them at the next idle moment, once the drag is over.
#include "platform/file_drop.hpp"

#include "platform/tcl.hpp"
#include "platform/win32/wide.hpp"

#include <ole2.h>
#include <shellapi.h>
#include <windows.h>
#include <tcl.h>

#include <cstdlib>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// The files an OLE data object offers as CF_HDROP, in its order.
std::vector<std::string> droppedFiles(IDataObject *data)
{
    std::vector<std::string> files;
    if (!data) return files;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return files;
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            std::wstring name(length + 1, L'\0');
            if (DragQueryFileW(drop, i, name.data(), length + 1) != length) continue;
            name.resize(length);
            files.push_back(win32::utf8(name));
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return files;
}

class DropTarget final : public IDropTarget {
public:
    explicit DropTarget(FileDropHandlers handlers) : handlers_(std::move(handlers)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect) override
    {
        use_ = DropUse::none;
        try {
            const std::vector<std::string> files = droppedFiles(data);
            if (!files.empty()) use_ = handlers_.use(files);
        } catch (const std::exception &error) {
            tk::reportError(std::string("dragged files: ") + error.what());
        } catch (...) {
            tk::reportError("dragged files: cannot look at them");
        }
        *effect = answer(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override
    {
        *effect = answer(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        use_ = DropUse::none;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD, POINTL point, DWORD *effect) override
    {
        const bool taken = answer(*effect) != DROPEFFECT_NONE;
        *effect = taken && use_ == DropUse::used ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        use_ = DropUse::none;
        if (!taken) return S_OK;
        if (pending_.empty()) {
            AddRef();  // until the idle call has run
            Tcl_DoWhenIdle(runPending, this);
        }
        pending_.push_back({droppedFiles(data), point.x, point.y});
        return S_OK;
    }

private:
    struct PendingDrop {
        std::vector<std::string> files;
        int x, y;
    };

    // The files are copied in, never moved: the source keeps them.
    DWORD answer(DWORD offered) const
    {
        return use_ != DropUse::none && (offered & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    static void runPending(ClientData clientData)
    {
        auto *self = static_cast<DropTarget *>(clientData);
        while (!self->pending_.empty()) {
            PendingDrop drop = std::move(self->pending_.front());
            self->pending_.pop_front();
            try {
                if (tk::interp()) self->handlers_.dropped(drop.files, drop.x, drop.y);
            } catch (const std::exception &error) {
                tk::reportError(std::string("dropped files: ") + error.what());
            } catch (...) {
                tk::reportError("dropped files: cannot take them");
            }
        }
        self->Release();
    }

    LONG references_ = 1;
    FileDropHandlers handlers_;
    DropUse use_ = DropUse::none;
    std::deque<PendingDrop> pending_;
};

}  // namespace

void acceptFileDrops(const char *path, FileDropHandlers handlers)
{
    // The toolkit's wrapper of the top-level, the window Windows manages.
    const std::string frame = tk::call({"wm", "frame", path}).str();
    const auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(frame.c_str(), nullptr, 0)));
    if (!window) throw std::runtime_error("cannot take dropped files: no window for " + std::string(path));
    // OLE's drag and drop needs OLE itself, not only COM, on this thread.
    static const HRESULT started = OleInitialize(nullptr);
    if (FAILED(started))
        throw std::runtime_error("cannot take dropped files: " + win32::systemMessage(static_cast<DWORD>(started)));
    auto *target = new DropTarget(std::move(handlers));
    const HRESULT registered = RegisterDragDrop(window, target);
    // Windows holds its own reference while the window lives.
    target->Release();
    if (FAILED(registered))
        throw std::runtime_error("cannot take dropped files: " + win32::systemMessage(static_cast<DWORD>(registered)));
}

}  // namespace platform
