#pragma once
// The on-screen debug text component.

#include <deque>
#include <vector>

#include "engine/graphics/font/Font.hpp"
#include "engine/runtime/system/IZarnetApplicationUtility.hpp"

namespace zarn
{
    class CApplicationUtility final : public IZarnetApplicationUtility
    {
    public:
        // The most completed lines the history keeps.
        static constexpr std::size_t MaxLines = 100;

        void addText(const String& text, const Vec2& pos, bool centred) override;
        void addLine(const String& text) override;
        void draw() override;
        void clear() override;

    private:
        struct TextAt
        {
            bool centred;
            Vec2 pos;
            String text;
        };

        void pushLine(const String& line);
        void drawHistory();

        std::deque<String> m_lines; // completed lines, oldest first
        std::vector<TextAt> m_texts;
        String m_currentLine;
        String m_scratch;
        Font m_font; // made at the first frame with something to show
    };
}
