/*
 * Builds one GDI font with the screen device context it stays selected into, and releases both
 * again. The constructor reports failure by leaving valid unset, so records should come from
 * Create, which turns that into a null pointer. font and dc are stored as soon as they are
 * obtained, so the destructor also cleans up after a constructor that returned early.
 */
#include "engine/graphics/font/FontData.hpp"

#include <cstring>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // LOGFONTW's face name holds 31 units and the terminating zero.
        constexpr std::size_t FaceNameCapacity = LF_FACESIZE;

        bool IsBold(FontStyle style) noexcept
        {
            return style == FontStyle::Bold || style == FontStyle::BoldItalic || style == FontStyle::BoldBitmap ||
                   style == FontStyle::BoldItalicBitmap;
        }

        bool IsItalic(FontStyle style) noexcept
        {
            return style == FontStyle::Italic || style == FontStyle::BoldItalic || style == FontStyle::ItalicBitmap ||
                   style == FontStyle::BoldItalicBitmap;
        }

        bool IsBitmap(FontStyle style) noexcept
        {
            // Relies on the bitmap styles being consecutive in FontStyle, from Bitmap to
            // BoldItalicBitmap.
            return FontStyle::Bitmap <= style && style <= FontStyle::BoldItalicBitmap;
        }
    }

    FontData::FontData(const String& faceName_, int32 size_, FontStyle style_)
    {
        // A name of 31 units passes and one of 32 is refused, as the terminating zero needs the
        // last place.
        if (faceName_.size() >= FaceNameCapacity)
        {
            Log(LogLevel::Fail, L"フォントの名前が長すぎるため、Font の作成に失敗しました。");
            return;
        }
        if (size_ < 1 || 128 < size_)
        {
            Log(LogLevel::Fail, L"Font のサイズは 1 以上 128 以下にしてください。");
            return;
        }
        const bool isOutline = style_ == FontStyle::Outline;
        LOGFONTW description{};
        // A positive lfHeight asks for a cell height. Size 24 gives 48, or 192 for an outline
        // font, whose users divide by 4 again.
        description.lfHeight = (isOutline ? 8 : 2) * size_;
        description.lfWeight = IsBold(style_) ? FW_BOLD : 0;
        description.lfItalic = IsItalic(style_) ? 1 : 0;
        description.lfCharSet = DEFAULT_CHARSET;
        description.lfOutPrecision = OUT_DEFAULT_PRECIS;
        description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        description.lfQuality = PROOF_QUALITY;
        description.lfPitchAndFamily = FIXED_PITCH;
        // Copies the terminating zero too; the length check above keeps this within lfFaceName.
        std::memcpy(description.lfFaceName, faceName_.c_str(), (faceName_.size() + 1) * sizeof(wchar_t));

        font = ::CreateFontIndirectW(&description);
        if (!font)
        {
            return;
        }
        dc = ::GetDC(nullptr);
        if (!dc)
        {
            return;
        }
        // The font must be selected before the metrics are read, since they describe the font
        // currently in the context.
        previousObject = ::SelectObject(dc, font);
        if (!::GetTextMetricsW(dc, &metrics))
        {
            return;
        }
        textureHeight = InitialGlyphTextureHeight(size_);
        textureWidth = 1024;
        faceName = faceName_;
        bitmap = IsBitmap(style_);
        outline = isOutline;
        size = size_;
        style = style_;
        // Set last, so a record is valid only when each step before it succeeded.
        valid = true;
    }

    FontData::~FontData()
    {
        if (font)
        {
            // A font must not be deleted while selected into a device context, so the previous
            // object goes back first.
            if (dc && previousObject)
            {
                ::SelectObject(dc, previousObject);
            }
            ::DeleteObject(font);
        }
        if (dc)
        {
            ::ReleaseDC(nullptr, dc);
        }
        // The glyph texture goes with the members.
    }

    std::shared_ptr<FontData> FontData::Create(const String& faceName, int32 size, FontStyle style)
    {
        auto data = std::make_shared<FontData>(faceName, size, style);
        // A refused record is destroyed on return, which frees whatever it had already acquired.
        return data->valid ? data : nullptr;
    }
}
