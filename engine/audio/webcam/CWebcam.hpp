#pragma once
// The camera consent prompt: an engine GUI window with "allow" and "deny" buttons; an allow is
// recorded as an empty marker file in the user's temporary folder, named after the user, the
// executable's path and the volume that holds Windows.

#include "engine/audio/webcam/IZarnetWebcam.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/gui/GUI.hpp"

namespace zarn
{
    class CWebcam final : public IZarnetWebcam
    {
    public:
        CWebcam() = default;
        ~CWebcam() override;

        void update() override;
        Optional<bool> getPermission() override;
        void requestPermission() override;

        // The marker file's path, computed afresh: the temporary folder, 32 hexadecimal digits of
        // the identity's MD5 and ".zarntmp"; for this executable or the given executable path.
        static String permissionFilePath();
        static String permissionFilePath(const String& modulePath);

        // The text the marker's digest is taken of, for the given executable path.
        static String identityText(const String& modulePath);

        // The open prompt; the null window when none is open.
        const GUI& prompt() const { return m_gui; }

    private:
        GUI m_gui;
        Optional<bool> m_permission;
    };
}
