/*
 * Keeps the font records by id, registers typefaces with GDI for this process alone, and lends out
 * one scratch buffer for glyph bitmaps. init has to come first: it registers the built-in
 * typefaces and then stores the null font under id 0. Queries by id go through lookup, which falls
 * back to that null font, so they carry a plain default only for when even id 0 has no record.
 * Files and memory fonts are tracked separately because GDI removes them by different calls.
 */
#include "engine/graphics/font/FontData.hpp"

#include "engine/graphics/font/CFont.hpp"

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        String Quoted(const String& text)
        {
            return L"\"" + text + L"\"";
        }
    }

    CFont::CFont() : m_fonts(L"Font") {}

    CFont::~CFont()
    {
        // GDI wants the same path and flags that added the file, so FR_PRIVATE here must match
        // registerFontFromFile.
        for (const String& path : m_registeredFiles)
        {
            ::RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
        }
        for (void* handle : m_memoryFontHandles)
        {
            ::RemoveFontMemResourceEx(handle);
        }
        // m_fonts goes after this body, and with it every FontData, its GDI font and its device context.
    }

    bool CFont::init()
    {
        // Without a window the handle stays nullptr; paintOutlineText later passes it on when it
        // makes its device context.
        if (g_engine && g_engine->window)
        {
            m_windowHandle = g_engine->window->getHandle();
        }
        registerBuiltInTypefaces();

        auto nullFont = FontData::Create(L"Meiryo", 24, FontStyle::Regular);
        if (!nullFont)
        {
            Log(LogLevel::Fail, L"CFont: Null Font の作成に失敗しました。");
            return false;
        }
        // From here on lookup has a record to fall back to, so a failed create, which returns 0,
        // still leads callers to a real font.
        m_fonts.setNullData(nullFont);
        return true;
    }

    int32 CFont::registerBuiltInTypefaces()
    {
        // Straight from the program's resources into the font table: no file that another
        // process could change between runs is ever read.
        int32 registered = 0;
        for (const BuiltInTypeface& typeface : BuiltInTypefaces)
        {
            // Builds the resource path from the number, for example 64600 becomes "/64600".
            const String resource = L"/" + std::to_wstring(typeface.resource);
            // A typeface the program does not carry, or whose archive does not open, is skipped
            // silently.
            if (!FileSystem::IsResource(resource))
            {
                continue;
            }
            const ZIPReader archive(resource);
            if (!archive.isOpened())
            {
                continue;
            }
            // The font is taken from entry 0 of the archive, so it must come first in its ZIP.
            ByteArray bytes = archive.extractToMemory(0);
            if (!bytes.isOpened() || !registerFontFromReader(bytes))
            {
                Log(LogLevel::Fail, L"フォント " + String(typeface.stem) + L": インストールに失敗しました。");
                continue;
            }
            ++registered;
        }
        return registered;
    }

    bool CFont::registerFontFromFile(const String& path)
    {
        // Registering the same path again counts as success and makes no second GDI call, so the
        // destructor's single removal per path stays balanced.
        if (m_registeredFiles.contains(path))
        {
            Log(LogLevel::Warning, L"フォント " + Quoted(path) + L" はすでにシステムに登録されています。");
            return true;
        }
        // A resource has no path that GDI could open, so it is registered from memory. Its path is
        // not put into m_registeredFiles, which holds just what RemoveFontResourceExW can undo.
        if (FileSystem::IsResource(path))
        {
            BinaryReader reader(path);
            return registerFontFromReader(reader);
        }
        if (::AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) == 0)
        {
            Log(LogLevel::Fail, L"システムに登録しようとしたフォント " + Quoted(path) + L" が見つかりませんでした。");
            return false;
        }
        m_registeredFiles.insert(path);
        return true;
    }

    bool CFont::registerFontFromReader(IReader& reader)
    {
        const wchar_t* failure = L"IReader からのフォントのシステム登録に失敗しました。";
        // The upper limit keeps the later cast to DWORD lossless, and an empty reader is refused
        // before GDI sees it.
        if (!reader.isOpened() || reader.size() <= 0 || reader.size() > 0x7FFFFFFF)
        {
            Log(LogLevel::Fail, failure);
            return false;
        }
        std::vector<uint8> bytes(static_cast<std::size_t>(reader.size()));
        if (reader.read(bytes.data(), 0, reader.size()) != reader.size())
        {
            Log(LogLevel::Fail, failure);
            return false;
        }
        DWORD count = 0;
        // GDI makes its own copy of the bytes, so the local vector may go when this returns. The
        // handle is the sole means of removing the font again, hence the list the destructor
        // walks.
        HANDLE handle = ::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
        if (!handle)
        {
            Log(LogLevel::Fail, failure);
            return false;
        }
        m_memoryFontHandles.push_back(handle);
        return true;
    }

    uint32 CFont::create(const String& faceName, int32 size, FontStyle style)
    {
        if (faceName.empty())
        {
            Log(LogLevel::Fail, L"CFont: 空のフォント名です。");
            return 0;
        }
        // FontData::Create checks the size and the length of the name; an id is handed out for a
        // valid record only.
        auto data = FontData::Create(faceName, size, style);
        if (!data)
        {
            Log(LogLevel::Fail, L"CFont: Font の作成に失敗しました。");
            return 0;
        }
        return m_fonts.add(data);
    }

    void CFont::release(uint32 id)
    {
        m_fonts.release(id);
    }

    std::shared_ptr<FontData> CFont::lookup(uint32 id) const
    {
        auto data = m_fonts[id];
        return data ? data : m_fonts[0];
    }

    String CFont::name(uint32 id)
    {
        auto data = lookup(id);
        return data ? data->faceName : String();
    }

    int32 CFont::size(uint32 id)
    {
        auto data = lookup(id);
        return data ? data->size : 0;
    }

    FontStyle CFont::style(uint32 id)
    {
        auto data = lookup(id);
        return data ? data->style : FontStyle::Regular;
    }

    const FontMetrics& CFont::metrics(uint32 id)
    {
        static const TEXTMETRICW none{};
        auto data = lookup(id);
        // The record outlives this call: the handle manager holds it while the id is live.
        return data ? data->metrics : none;
    }

    const FontOutlineStyle& CFont::outlineStyle(uint32 id)
    {
        static const FontOutlineStyle none{};
        auto data = lookup(id);
        return data ? data->outlineStyle : none;
    }

    void CFont::setOutlineStyle(uint32 id, const FontOutlineStyle& outlineStyle)
    {
        // Once the font has a texture the call is ignored without a log entry, so the style must
        // be set before that.
        auto data = lookup(id);
        // One texture never mixes glyphs of two styles.
        if (data && data->texture.isEmpty())
        {
            data->outlineStyle = outlineStyle;
        }
    }

    uint8* CFont::glyphBuffer(uint32 size)
    {
        // The spare half saves reallocations as glyphs get bigger: a request for 100 bytes
        // allocates 150, and a later one for 140 then fits. Growing can move the buffer, so a
        // pointer from an earlier call must not be used after the next one. Old contents are not
        // cleared.
        if (m_glyphBitmapBuffer.size() < size)
        {
            m_glyphBitmapBuffer.resize(static_cast<std::size_t>(size) + size / 2);
        }
        return m_glyphBitmapBuffer.data();
    }
}
