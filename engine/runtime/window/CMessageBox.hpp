#pragma once
#include "engine/runtime/window/IZarnetMessageBox.hpp"

namespace zarn
{
    // The fields are written by the main thread before it posts the request and read by the UI
    // thread after it saw it: the channel's pending word orders the two.
    class CMessageBox final : public IZarnetMessageBox
    {
    public:
        int32 showOnUIThread() override;
        int32 show(const String& caption, const String& text, uint32 style) override;

    private:
        String m_caption;
        String m_text;
        uint32 m_style = 0;
    };
}
