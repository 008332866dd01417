// The on-screen debug text: placed texts for one frame and the printed history.
#include "engine/runtime/system/CApplicationUtility.hpp"

#include <algorithm>

#include "engine/runtime/window/Window.hpp"

namespace zarn
{
    namespace
    {
        // Keeps debug text and draws it over the frame in white with a black shadow. addText and
        // addLine only store: placed texts last until the next draw, while printed lines stay in a
        // bounded history until clear. draw makes the font when first needed, draws and drops the
        // placed texts, then lets drawHistory show the newest lines.
        const Color Shadow(0, 0, 0, 255);
        const Color Text(255, 255, 255, 255);
    }

    void CApplicationUtility::addText(const String& text, const Vec2& pos, bool centred)
    {
        m_texts.push_back(TextAt{ centred, pos, text });
    }

    void CApplicationUtility::pushLine(const String& line)
    {
        // The oldest line goes before the new one comes in, so the history never exceeds MaxLines.
        if (m_lines.size() >= MaxLines)
            m_lines.pop_front();
        m_lines.push_back(line);
    }

    void CApplicationUtility::addLine(const String& text)
    {
        // The limit counts characters, not pixels: a window 800 wide wraps at 50, and one 100 wide
        // gives 6, raised to 10.
        const std::size_t wrap = static_cast<std::size_t>(std::max<int32>(10, Window::Width() / 16));
        for (const wchar_t ch : text)
        {
            if (ch == L'\n')
            {
                pushLine(m_currentLine);
                m_currentLine.clear();
                continue;
            }
            // Text without a closing newline stays in m_currentLine, and the next addLine
            // continues it.
            m_currentLine.push_back(ch);
            if (m_currentLine.size() >= wrap)
            {
                pushLine(m_currentLine);
                m_currentLine.clear();
            }
        }
    }

    void CApplicationUtility::draw()
    {
        const bool anything = !m_lines.empty() || !m_currentLine.empty() || !m_texts.empty();
        if (m_font.isEmpty() && anything)
            m_font = Font(11, L"Meiryo", FontStyle::Regular);
        // A font that could not be made is tried again next frame; nothing is drawn meanwhile.
        if (m_font.isEmpty())
        {
            // Dropped although undrawn, so that placed texts don't pile up while the font is
            // missing.
            m_texts.clear();
            return;
        }
        for (const TextAt& entry : m_texts)
        {
            if (entry.centred)
            {
                m_font.drawAt(entry.text, entry.pos + Vec2(1, 1), Shadow, 1.0);
                m_font.drawAt(entry.text, entry.pos, Text, 1.0);
            }
            else
            {
                m_font.draw(entry.text, entry.pos + Vec2(1, 1), Shadow, 1.0);
                m_font.draw(entry.text, entry.pos, Text, 1.0);
            }
        }
        m_texts.clear();
        drawHistory();
    }

    // The newest lines that fit the window's height (at least 5), then the unfinished line.
    void CApplicationUtility::drawHistory()
    {
        const int32 fontHeight = m_font.height();
        // Also keeps the division below from dividing by zero.
        if (fontHeight <= 0)
            return;
        // With a window height of 600 and a font height of 20, 570 / 20 shows 28 lines; a height
        // of 100 gives 3, raised to 5.
        const std::size_t visible = static_cast<std::size_t>(std::max<int32>(5, (Window::Height() - 30) / fontHeight));
        const std::size_t start = m_lines.size() > visible ? m_lines.size() - visible : 0;
        m_scratch.clear();
        for (std::size_t i = start; i < m_lines.size(); ++i)
        {
            m_scratch += m_lines[i];
            m_scratch.push_back(L'\n');
        }
        m_scratch += m_currentLine;
        if (m_scratch.empty())
            return;
        const DrawableText text = m_font(m_scratch);
        // The shadow goes first, one pixel right and down, so that the white text covers it.
        text.draw(Vec2(11, 11), Shadow, 1.0);
        text.draw(Vec2(10, 10), Text, 1.0);
    }

    void CApplicationUtility::clear()
    {
        // Placed texts are left alone; they go with the next draw.
        m_lines.clear();
        m_currentLine.clear();
    }
}
