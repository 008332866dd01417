/*
 * Writes log lines as styled paragraphs into an HTML page and copies them to the debugger. init()
 * registers the settings, opens the page, writes its head and loads the message catalogue; until
 * that load succeeds accepts() refuses lines, while the head and writeRaw() go to the file without
 * asking it. Text reaches the file through writeToFile(), which takes m_lock, and writeLocked(),
 * which marks the thread in t_writingLogger. By that mark a log call coming from the file writer
 * itself is held back in m_heldBack instead of locking the mutex twice.
 */
#include <windows.h>

#include "engine/foundation/CLogger.hpp"

#include <algorithm>
#include <functional>
#include <iterator>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/LicencePage.hpp"
#include "engine/foundation/StringUtility.hpp"
#include "engine/foundation/TextReader.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        struct LevelStyle
        {
            const wchar_t* opener;
            const wchar_t* tag;
        };

        // Indexed by the numeric value of LogLevel, so the rows must stay in the order of the
        // enumeration. The classes in the openers need matching p rules in StyleRules.
        constexpr LevelStyle LevelStyles[] = {
            {L"<p class=\"error\">", L"[error]"},     {L"<p class=\"fail\">", L"[fail]"},
            {L"<p class=\"warning\">", L"[warning]"}, {L"<p class=\"script\">", L"[script]"},
            {L"<p class=\"app\">", L"[app]"},         {L"<p class=\"info\">", L"[info]"},
            {L"<p class=\"debug\">", L"[debug]"},
        };

        // Guards the table lookup in StyleOf(), which does no range check of its own.
        constexpr bool IsValidLevel(LogLevel level)
        {
            return LogLevel::Error <= level && level <= LogLevel::Debug;
        }

        // Whether path names a file on a disk, or nothing yet (the writer then creates one). A pipe
        // (a FIFO of that name), a device or a console does not take a log: its writes can block
        // the program or go nowhere. Asking opens nothing for reading or writing.
        bool IsDiskFileOrMissing(const String& path)
        {
            // Asking for attributes alone and sharing everything lets the check succeed beside
            // other users of the file. A folder of this name fails to open here without the backup
            // flag, with an error other than "not found", and so gives false.
            HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
            {
                // Read at once, before another system call can replace the error code.
                const DWORD error = ::GetLastError();
                return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            }
            const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
            ::CloseHandle(file);
            return disk;
        }

        // The level must have passed IsValidLevel(); accepts() sees to that for write() and
        // writeImage().
        const LevelStyle& StyleOf(LogLevel level)
        {
            return LevelStyles[static_cast<int32>(level)];
        }

        struct StyleRule
        {
            const wchar_t* selector;
            // Tabs between the selector and the brace; they only line up the columns of the style
            // sheet.
            int32 tabs;
            const wchar_t* declarations;
        };

        // The page's style sheet; c0, c1 and c2 serve the licence page.
        constexpr StyleRule StyleRules[] = {
            {L"body", 2,
             L"background-color: #18202A; font-family: 'Segoe UI','メイリオ','Meiryo','ヒラギノ角ゴ Pro W3',"
             L"'Hiragino Kaku Gothic Pro','Osaka','ＭＳ Ｐゴシック','MS PGothic','Arial',sans-serif;"},
            {L"h2", 3, L"color: #FFEEDD; text-align: center;"},
            {L"p", 3, L"margin: 0px 12% 0px; padding: 5px 20px 5px; font-size: 14px;"},
            {L"p.error", 2, L"background: #F03000; color: #000011;"},
            {L"p.fail", 2, L"background: #E08000; color: #001122;"},
            {L"p.warning", 1, L"background: #D0D020; color: #001133;"},
            {L"p.script", 1, L"background: #106060; color: #FFEEFF;"},
            {L"p.app", 2, L"background: #202A2A; color: #FFEEDD;"},
            {L"p.info", 2, L"background: #000A0A; color: #FFEEDD;"},
            {L"p.debug", 2, L"background: #001F2F; color: #FFEEDD;"},
            {L"p.c0", 1, L"color: #FFEEDD; text-align: center; font-size: 20px;"},
            {L"p.c1", 1, L"color: #FFEEDD; text-align: center; font-size: 12px;"},
            {L"p.c2", 1, L"color: #AA9988; text-align: center; font-size: 9px;"},
        };

        // Starts in the middle of the title and ends inside an open h2, so init() has to write the
        // page name both before and after it.
        String StyleBlock()
        {
            String text = L" Log</title>\n<style>\n";
            for (const StyleRule& rule : StyleRules)
            {
                text += rule.selector;
                text.append(static_cast<std::size_t>(rule.tabs), L'\t');
                text += L"{ ";
                text += rule.declarations;
                text += L" }\n";
            }
            text += L"</style>\n</head>\n<body>\n<h2>";
            return text;
        }

        // The logger whose file this thread is writing, holding its lock.
        thread_local const CLogger* t_writingLogger = nullptr;

        constexpr wchar_t CataloguePath[] = L"/64000";
        constexpr wchar_t CatalogueMissing[] = L"<p class=\"error\">Log messages not found</p>";

        // The debugger copy: the bracketed level, the text and a line feed.
        void SendToDebugger(LogLevel level, const String& text)
        {
            const String line = StyleOf(level).tag + text + L'\n';
            ::OutputDebugStringW(line.c_str());
        }

        // An integer setting within [low, high], compared as unsigned so that negatives fail.
        bool ApplyRange(const String& text, uint32 low, uint32 high, int32& field)
        {
            const Optional<int32> value = ParseSettingInteger(text);
            if (!value)
            {
                return false;
            }
            // A value of -1 becomes 4294967295, which is above high, so one pair of comparisons
            // covers negatives too. On failure the field keeps its old value.
            const uint32 number = static_cast<uint32>(*value);
            if (number < low || high < number)
            {
                return false;
            }
            field = *value;
            return true;
        }
    }

    wchar_t AsciiArtCharacter(uint8 r, uint8 g, uint8 b) noexcept
    {
        static constexpr wchar_t Ramp[] = L"#$%&03V|/:\".^ ";
        // The weights add up to 1001, so white gives 255255 / 19000 = 13, the final blank, and
        // black gives 0, the '#'. Changing the ramp's length means changing the divisor, or the
        // index can leave the array.
        return Ramp[(299 * r + 587 * g + 115 * b) / 19000];
    }

    String AsciiArt(const Image& image)
    {
        const double width = image.width(), height = image.height();
        // The 2.17 makes up for text cells being taller than wide. An image of 1600 by 200 gets
        // min(0.1, 0.434, 1.0) = 0.1, hence 160 columns and 200 * 0.1 / 2.17 = 9 rows. The 1.0
        // keeps small images from being enlarged.
        const double scale = std::min({160.0 / width, (40.0 / height) * 2.17, 1.0});
        const Image small = image.scaled(static_cast<int32>(width * scale), static_cast<int32>(height * scale / 2.17));
        String art = L"\n";
        for (uint32 y = 0; y < small.height(); ++y)
        {
            for (uint32 x = 0; x < small.width(); ++x)
            {
                const Color& pixel = small[y][x];
                art += AsciiArtCharacter(pixel.r, pixel.g, pixel.b);
            }
            art += L'\n';
        }
        return art;
    }

    String ImageParagraph(LogLevel level, bool png, const String& base64, int32 width, int32 height,
                          const String& text)
    {
        // The text is escaped here, so callers pass it plain. The Base64 alphabet has no character
        // that would end the attribute.
        return Format(StyleOf(level).opener, L"<img src=\"data:image/", png ? L"png" : L"jpeg", L";base64,", base64,
                      L"\" width=\"", width, L"\" height=\"", height, L"\">", EscapeHTML(text), L"</p>\n");
    }

    CLogger::CLogger() = default;

    CLogger::~CLogger()
    {
        // Cleared before the lock is taken, so that accepts() turns new lines away while the page
        // is being finished.
        m_catalogueLoaded = false;
        std::lock_guard lock(m_lock);
        writeLocked(LicencePage());
        // writeLocked() has reset the mark, yet closing can make the writer log as well. With the
        // mark set again, a writeOnce() from there does not try to lock m_lock a second time.
        t_writingLogger = this;
        m_writer.close();
        t_writingLogger = nullptr;
    }

    bool CLogger::init()
    {
        IZarnetConfig* config = GetConfig();
        // The callbacks hold a plain pointer to this logger, so it must outlive any call the
        // configuration makes to them.
        config->registerKey(L"Logger.MaxImageSize", L"256", std::bind_front(&CLogger::applyMaxImageSize, this));
        config->registerKey(L"Logger.ImageQuality", L"75", std::bind_front(&CLogger::applyImageQuality, this));
        config->registerKey(L"Logger.OutputLevel", L"1", std::bind_front(&CLogger::applyOutputLevel, this));
        config->registerKey(L"Logger.bAsciiArt", L"true", std::bind_front(&CLogger::applyAsciiArt, this));

        // A log that cannot be opened (held by another copy of the program, a folder of its name,
        // a folder the user cannot write to) or is no file on a disk (a pipe or a device of its
        // name) does not stop the program: it runs without a log, every write dropped.
        const String baseName = FileSystem::BaseName(FileSystem::ModulePath());
        const String path = baseName + L"_log.html";
        if (IsDiskFileOrMissing(path))
        {
            m_writer.open(path, TextEncoding::UTF8, true);
        }

        const String name = EscapeHTML(baseName);
        // The head goes through writeToFile() because accepts() refuses everything until the
        // catalogue is loaded. It has to come before loadCatalogue(), whose failure paragraph
        // belongs in the page body.
        writeToFile(L"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\" />\n<title>");
        writeToFile(name);
        writeToFile(StyleBlock());
        writeToFile(name);
        writeToFile(L" Log</h2>\n");
        return loadCatalogue();
    }

    // Joins the catalogue lines into one buffer, each closed by a null, and records where each
    // starts. The lines "ab" and "c" give the offsets 0 and 3, then 6 as the end mark.
    // getMessage() hands out pointers into this buffer, so it must not change once messages are in
    // use.
    bool CLogger::loadCatalogue()
    {
        TextReader reader(CataloguePath);
        if (!reader.isOpened())
        {
            writeRaw(CatalogueMissing);
            return false;
        }
        m_catalogueText.reserve(8192);
        String line;
        while (reader.readLine(line))
        {
            m_lineOffsets.push_back(static_cast<int32>(m_catalogueText.size()));
            m_catalogueText += line;
            m_catalogueText += L'\0';
        }
        m_catalogueText += L'\0';
        // One offset more than there are lines; getMessage() relies on this when it checks the
        // index.
        m_lineOffsets.push_back(static_cast<int32>(m_catalogueText.size()));
        reader.close();
        // Set last: a thread that sees the flag also sees the finished catalogue.
        m_catalogueLoaded = true;
        return true;
    }

    // The level check protects the later StyleOf() lookup. The comparisons with Script and Info
    // depend on the order of the enumeration, in which a higher value is a less urgent line.
    bool CLogger::accepts(LogLevel level) const
    {
        if (!m_catalogueLoaded || !m_writer.isOpened() || !IsValidLevel(level))
        {
            return false;
        }
        switch (m_outputLevel)
        {
        case 0: return level <= LogLevel::Script;
        case 1: return level <= LogLevel::Info;
        default: return true;
        }
    }

    void CLogger::write(LogLevel level, const String& text)
    {
        if (!accepts(level))
        {
            return;
        }
        // True when the file writer logs during a write by this logger. The line then skips the
        // file and reaches the debugger once writeToFile() has released the lock.
        if (writingOnThisThread())
        {
            holdBackLocked(StyleOf(level).tag + text + L'\n');
            return;
        }
        SendToDebugger(level, text);
        writeToFile(StyleOf(level).opener + EscapeHTML(text) + L"</p>\n");
    }

    // Sends the text, with the ASCII rendering if that is switched on, to the debugger and embeds
    // the encoded image in the page. An empty image leaves its text in the debugger and nothing in
    // the file.
    void CLogger::writeImage(LogLevel level, const Image& image, const String& text)
    {
        if (!accepts(level))
        {
            return;
        }
        if (writingOnThisThread())
        {
            holdBackLocked(StyleOf(level).tag + text + L'\n');
            return;
        }
        SendToDebugger(level, m_asciiArt && !image.isEmpty() ? text + AsciiArt(image) : text);
        if (image.isEmpty())
        {
            return;
        }
        // One side over the limit is enough to shrink the image; a side equal to the limit is
        // kept. The size written to the page is that of the shrunken copy.
        const Image& fitted = (static_cast<int32>(image.width()) > m_maxImageSize || static_cast<int32>(image.height()) > m_maxImageSize)
                                  ? image.fitted(m_maxImageSize, m_maxImageSize)
                                  : image;
        // A quality of 100 selects PNG; 0 to 99 are passed on as the JPEG quality.
        const bool png = m_imageQuality == 100;
        const ByteArray encoded = png ? fitted.encodePNG(0xF8) : fitted.encodeJPEG(m_imageQuality);
        const String base64 = Base64Encode(encoded);
        writeToFile(ImageParagraph(level, png, base64, static_cast<int32>(fitted.width()),
                                   static_cast<int32>(fitted.height()), text));
    }

    // The caller supplies finished HTML, since nothing is escaped here. The level filter is not
    // asked either, which lets loadCatalogue() report its own failure.
    void CLogger::writeRaw(const String& html)
    {
        // Raw HTML has no debugger copy: during a file write it is dropped.
        if (writingOnThisThread())
        {
            return;
        }
        writeToFile(html + L"\r\n");
    }

    // The key is used up even if writeImage() then refuses the level. Keys are shared with
    // writeOnce(), so the same number used in both gives one entry in total.
    void CLogger::writeImageOnce(LogLevel level, const Image& image, const String& text, int32 key)
    {
        if (useOnceKey(key))
        {
            writeImage(level, image, text);
        }
    }

    void CLogger::writeOnce(LogLevel level, const String& text, int32 key)
    {
        if (useOnceKey(key))
        {
            // The observer is told before the level filter applies, so it also gets lines that
            // write() drops.
            NotifyLogObserver(level, NoCatalogueIndex, text);
            write(level, text);
        }
    }

    const wchar_t* CLogger::getMessage(uint32 index)
    {
        if (m_lineOffsets.empty())
        {
            return L"";
        }
        if (static_cast<std::size_t>(index) + 1 >= m_lineOffsets.size())
        {
            index = 0;
        }
        return m_catalogueText.c_str() + m_lineOffsets[index];
    }

    bool CLogger::useOnceKey(int32 key)
    {
        // This thread already holds m_lock here, and std::mutex must not be locked twice by one
        // thread.
        if (writingOnThisThread())
        {
            return useOnceKeyLocked(key);
        }
        std::lock_guard lock(m_lock);
        return useOnceKeyLocked(key);
    }

    bool CLogger::useOnceKeyLocked(int32 key)
    {
        // The keys are kept in ascending order for the binary search. With 3 and 7 stored, key 5
        // stops at 7 and is inserted before it, giving 3, 5, 7.
        const auto it = std::lower_bound(m_onceKeys.begin(), m_onceKeys.end(), key);
        if (it != m_onceKeys.end() && *it == key)
        {
            return false;
        }
        m_onceKeys.insert(it, key);
        return true;
    }

    bool CLogger::writingOnThisThread() const
    {
        // Compared with this logger and not just with null, because the mark tells nothing about
        // the lock of another logger.
        return t_writingLogger == this;
    }

    void CLogger::holdBackLocked(const String& line)
    {
        m_heldBack += line;
    }

    void CLogger::writeToFile(const String& text)
    {
        String heldBack;
        {
            std::lock_guard lock(m_lock);
            writeLocked(text);
            // Taken out under the lock and sent after it is released, so other threads do not wait
            // for the debugger.
            heldBack.swap(m_heldBack);
        }
        if (!heldBack.empty())
        {
            ::OutputDebugStringW(heldBack.c_str());
        }
    }

    void CLogger::writeLocked(const String& text)
    {
        // A failed write is reported by the writer through the log functions, on this thread.
        // Each piece goes to the file at once, so that a program that dies or is ended leaves
        // every line it logged: the page reads in a browser without its closing part.
        t_writingLogger = this;
        if (m_writer.write(text))
            m_writer.flush();
        t_writingLogger = nullptr;
    }

    bool CLogger::applyMaxImageSize(const String& text)
    {
        // Zero is refused, so an accepted setting leaves at least one pixel per side.
        return ApplyRange(text, 1, 8192, m_maxImageSize);
    }

    bool CLogger::applyImageQuality(const String& text)
    {
        return ApplyRange(text, 0, 100, m_imageQuality);
    }

    bool CLogger::applyOutputLevel(const String& text)
    {
        // The three values match the cases of accepts(): 0 up to Script, 1 up to Info, 2
        // everything.
        return ApplyRange(text, 0, 2, m_outputLevel);
    }

    bool CLogger::applyAsciiArt(const String& text)
    {
        const Optional<bool> value = ParseBool(text);
        if (!value)
        {
            return false;
        }
        m_asciiArt = *value;
        return true;
    }
}
