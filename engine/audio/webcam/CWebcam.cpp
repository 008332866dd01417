/*
 * Asks the user for camera consent in a GUI window and keeps the answer for callers to poll.
 * requestPermission() takes an existing marker file as a yes and otherwise builds the window;
 * update() then has to run regularly, since only there is a click turned into an answer. A yes
 * also creates the marker, which later runs find under the same name. That name is a digest over
 * the executable path, the user's SID and the Windows volume's serial number, so a change in one
 * of them makes the question come up again.
 */
#include <windows.h>
#include <sddl.h>

#include "engine/audio/webcam/CWebcam.hpp"

#include <filesystem>
#include <memory>
#include <string>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/MD5.hpp"
#include "engine/graphics/gui/GUIWidgets.hpp"
#include "engine/runtime/window/Window.hpp"

namespace zarn
{
    namespace
    {
        // Marks the digest's text as this component's record; the same in every build.
        constexpr wchar_t IdentityPrefix[] = L"Zarnet.CWebcam.CameraPermission:";

        // Frees a LocalAlloc'ed block when it goes.
        struct LocalFreer
        {
            void operator()(void* block) const { ::LocalFree(block); }
        };
        using LocalBlock = std::unique_ptr<void, LocalFreer>;

        // The string form of the current user's SID; empty when it cannot be obtained.
        std::wstring UserSid()
        {
            wchar_t name[256] = {};
            DWORD nameLength = 256;
            if (!::GetUserNameW(name, &nameLength))
                return {};
            // With both sizes at 0 the first lookup is expected to fail and only report the sizes
            // needed. Its result is therefore ignored, and a sidSize still at 0 means that the
            // account was not found.
            DWORD sidSize = 0;
            DWORD domainLength = 0;
            SID_NAME_USE use{};
            ::LookupAccountNameW(nullptr, name, nullptr, &sidSize, nullptr, &domainLength, &use);
            if (sidSize == 0)
                return {};
            LocalBlock sid(::LocalAlloc(LPTR, sidSize));
            // The domain buffer is required as well: without it the second call fails with
            // ERROR_INSUFFICIENT_BUFFER.
            LocalBlock domain(::LocalAlloc(LPTR, (domainLength + 1) * sizeof(wchar_t)));
            if (!sid || !domain)
                return {};
            // Counts the extra character allocated above: a reported length of 8 gives a buffer of
            // 9 characters, or 18 bytes.
            domainLength += 1;
            if (!::LookupAccountNameW(nullptr, name, sid.get(), &sidSize, static_cast<wchar_t*>(domain.get()),
                                      &domainLength, &use))
                return {};
            wchar_t* text = nullptr;
            if (!::ConvertSidToStringSidW(sid.get(), &text) || !text)
                return {};
            // ConvertSidToStringSidW allocates the text with LocalAlloc; this owner frees it after
            // the returned copy is made.
            const LocalBlock textBlock(text);
            return std::wstring(text);
        }

        // The serial number of the volume that holds the Windows directory, if it can be read.
        Optional<DWORD> WindowsVolumeSerial()
        {
            wchar_t windows[MAX_PATH] = {};
            if (::GetWindowsDirectoryW(windows, MAX_PATH) == 0)
                return none;
            std::error_code error;
            const std::filesystem::path root = std::filesystem::absolute(std::filesystem::path(windows).root_path(), error);
            if (error)
                return none;
            std::wstring rootText = root.wstring();
            if (rootText.empty() || rootText.back() != L'\\')
                rootText += L'\\';
            DWORD serial = 0;
            if (!::GetVolumeInformationW(rootText.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
                return none;
            return serial;
        }
    }

    CWebcam::~CWebcam() { m_gui.release(); }

    // A serial of 1234 adds "Optional 1234", an unreadable one "none", so a failed lookup still
    // yields a usable text. Changing a literal here renames the marker, and consents already
    // stored are no longer found.
    String CWebcam::identityText(const String& modulePath)
    {
        String text = IdentityPrefix;
        text += modulePath;
        const std::wstring sid = UserSid();
        text += sid.empty() ? String(L"none") : String(L"Optional " + sid);
        const Optional<DWORD> serial = WindowsVolumeSerial();
        text += serial ? String(L"Optional " + std::to_wstring(*serial)) : String(L"none");
        return text;
    }

    String CWebcam::permissionFilePath(const String& modulePath)
    {
        // No separator is inserted, so the folder path has to end with one.
        return FileSystem::TempDirectoryPath() + MD5::Encrypt(identityText(modulePath)).asString() + L".zarntmp";
    }

    String CWebcam::permissionFilePath() { return permissionFilePath(FileSystem::ModulePath()); }

    Optional<bool> CWebcam::getPermission() { return m_permission; }

    void CWebcam::requestPermission()
    {
        // Only an open prompt or a yes returns early; after a no, a further request asks again.
        if (!m_gui.isEmpty() || (m_permission && *m_permission))
            return;
        // The file's existence is the whole record; its content is not read.
        if (FileSystem::Exists(permissionFilePath()))
        {
            m_permission = true;
            return;
        }
        GUI gui{ GUIStyle() };
        gui.setTitle(L"カメラの使用");
        gui.addln(std::make_shared<GUIText>(String(L"アプリケーションがカメラを\n使うことを許可しますか?"), WidgetStyle()));
        gui.add(L"allow", std::make_shared<GUIButton>(String(L"はい"), true, WidgetStyle()));
        gui.add(L"deny", std::make_shared<GUIButton>(String(L"いいえ"), true, WidgetStyle()));
        gui.setCenter(Window::Center());
        gui.style().zIndex = 2147483647;
        // A non-empty m_gui is what marks the prompt as open, both here and in update().
        m_gui = gui;
    }

    void CWebcam::update()
    {
        if (m_gui.isEmpty())
            return;
        if (m_gui.button(L"allow").isClicked())
        {
            m_permission = true;
            // Opening in Truncate mode and closing at once leaves an empty file. The answer is set
            // before this, so it holds for the current run whatever becomes of the file.
            BinaryWriter(permissionFilePath(), WriteMode::Truncate).close();
            m_gui.release();
        }
        else if (m_gui.button(L"deny").isClicked())
        {
            // A no is not stored on disk, so the next run can ask again.
            m_permission = false;
            m_gui.release();
        }
    }
}
