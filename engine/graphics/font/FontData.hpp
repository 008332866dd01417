#pragma once
// The record behind one font id: its GDI font, kept selected into a screen device context for the
// font's whole life, its metrics and style, and its glyph cache. Used by the font component's
// sources only (it needs the platform's headers).

#include <windows.h>

#include <memory>
#include <unordered_map>

#include "engine/foundation/String.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"
#include "engine/graphics/font/TextLayout.hpp"
#include "engine/graphics/objects/Texture.hpp"

namespace zarn
{
    struct FontData
    {
        // Refuses (logged) face names of 32 or more units and sizes outside 1-128; valid is set
        // only when the GDI font and its metrics were obtained.
        FontData(const String& faceName, int32 size, FontStyle style);
        ~FontData();

        FontData(const FontData&) = delete;
        FontData& operator=(const FontData&) = delete;

        // The record, or an empty pointer when it is not valid.
        static std::shared_ptr<FontData> Create(const String& faceName, int32 size, FontStyle style);

        HFONT font = nullptr;
        HGDIOBJ previousObject = nullptr;
        HDC dc = nullptr;
        TEXTMETRICW metrics{};
        String faceName;
        int32 size = 0;
        FontStyle style = FontStyle::Regular;
        FontOutlineStyle outlineStyle;
        bool valid = false;
        bool bitmap = false;
        bool outline = false;
        std::unordered_map<wchar_t, GlyphInfo> glyphs;
        int32 textureWidth = 1024;
        int32 textureHeight = 0;
        int32 penX = 0;
        int32 penY = 0;
        // The glyph texture, textureWidth x textureHeight (A8 coverage, RGBA for outline fonts);
        // empty until the first glyph is cached.
        DynamicTexture texture;
    };

    // The initial glyph texture height of a font size: 160, 256, 384 or 512.
    constexpr int32 InitialGlyphTextureHeight(int32 size) noexcept
    {
        return size <= 16 ? 160 : size <= 32 ? 256 : size <= 64 ? 384 : 512;
    }

    // The GetGlyphOutlineW format a font's glyphs are fetched in.
    constexpr UINT GlyphFormatOf(const FontData& data) noexcept
    {
        return data.bitmap ? GGO_BITMAP : GGO_GRAY8_BITMAP;
    }

    // The format of a font's glyph texture.
    constexpr TextureFormat GlyphTextureFormatOf(const FontData& data) noexcept
    {
        return data.outline ? TextureFormat::R8G8B8A8_Unorm : TextureFormat::A8_Unorm;
    }

    // The identity transformation of GetGlyphOutlineW.
    inline constexpr MAT2 IdentityMatrix = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
}
