#pragma once
// The look of GUI windows and widgets: backgrounds, paddings and margins, colours and fonts.
// Copying a style copies every field with its presence and shares the font and the texture.

#include <array>

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/objects/Texture.hpp"

namespace zarn
{
    // How a background texture covers a window of w x h; tw x th is the texture's size. Every
    // variant is drawn from the window's top-left corner.
    enum BackgroundFit : int32
    {
        // The texture's top-left min(w, tw) x min(h, th), unscaled.
        Clip = 0,
        // The top min(h, th) rows scaled to the width w.
        StretchX = 1,
        // The left min(w, tw) columns scaled to the height h.
        StretchY = 2,
        // The whole texture scaled to w x h.
        Stretch = 3,
        // Tiled over w x min(h, th).
        RepeatX = 4,
        // Tiled over min(w, tw) x h.
        RepeatY = 5,
        // Tiled over w x h.
        Repeat = 6,
    };

    struct BackgroundStyle
    {
        Optional<Texture> texture;
        Optional<Color> color;
        // A BackgroundFit code; absent counts as Repeat, one above Repeat draws no texture.
        Optional<int32> fit;
    };

    // Top, right, bottom, left.
    using BoxSides = std::array<int32, 4>;

    struct GUIStyle
    {
        BoxSides padding{ 10, 10, 10, 10 };
        BackgroundStyle background{ none, Color(242, 242, 242, 255), none };
        // The window's outer width; the content's width when absent.
        Optional<int32> width;
        // A one-pixel frame just outside the window.
        Optional<Color> borderColor = Color(90, 90, 90, 70);
        Optional<ColorF> shadowColor = ColorF(0.0, 0.0, 0.0, 0.6);
        // Above 0: fill, frame and title bar are rounded rectangles of this radius.
        double borderRadius = 8.0;
        // The title bar's font; the GUI default font.
        Font font;
        // Larger values lie on top, and are updated later.
        int32 zIndex = 0;
        bool showTitle = false;
        // Dragged by the title bar, while the title bar is shown.
        bool movable = true;
        // Handed to the widgets, which ignore input while it is false.
        bool enabled = true;
        // When false nothing of the window is drawn; its widgets are still updated.
        bool visible = true;
        // Handed to the widgets, which then outline their boxes.
        bool showBoxModel = false;

        GUIStyle();
    };

    struct WidgetStyle
    {
        // Between the border box and the content; a negative side counts as 0.
        BoxSides padding{ 0, 0, 0, 0 };
        // Outside the border box; negative sides are used as they are.
        BoxSides margin{ 5, 5, 5, 5 };
        // Text alignment in the content box: 0 left, 1 right, 2 centre; absent counts as 0.
        Optional<int32> align;
        // Only the colour is used, by GUIText.
        BackgroundStyle background;
        // A fixed content width.
        Optional<int32> width;
        // The text colour; absent counts as opaque black.
        Optional<Color> color;
        // The GUI default font.
        Font font;

        WidgetStyle();
    };
}
