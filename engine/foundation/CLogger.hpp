#pragma once
// The logger component. Any thread may log: one mutex serialises the writes
// into the file and guards the once-key set; the catalogue is filled by init()
// before other threads start and read without a lock afterwards. A line logged
// while this thread writes the file (the file writer reporting its own failure)
// never takes the lock again: it is held back and goes to the debugger once the
// lock is released.

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/TextWriter.hpp"

namespace zarn
{
    class Image;

    class CLogger final : public IZarnetLogger
    {
    public:
        CLogger();

        // Stops logging, appends the licence page and closes the file.
        ~CLogger() override;

        bool init() override;
        void writeImage(LogLevel level, const Image& image, const String& text) override;
        void write(LogLevel level, const String& text) override;
        void writeRaw(const String& html) override;
        void writeImageOnce(LogLevel level, const Image& image, const String& text, int32 key) override;
        void writeOnce(LogLevel level, const String& text, int32 key) override;
        const wchar_t* getMessage(uint32 index) override;

    private:
        // Whether a line of level is written now: the file is open, the catalogue loaded
        // and the level passes outputLevel.
        bool accepts(LogLevel level) const;

        // Records key; whether it was new. Takes the lock unless this thread holds it.
        bool useOnceKey(int32 key);
        bool useOnceKeyLocked(int32 key);

        // Whether this thread is inside a write into the file, holding m_lock.
        bool writingOnThisThread() const;

        // Keeps a line logged during a file write for the debugger; the caller holds m_lock.
        void holdBackLocked(const String& line);

        // Takes the lock, writes the text into the file, then sends the lines held back
        // meanwhile to the debugger.
        void writeToFile(const String& text);

        // The text into the file, handed to it at once; the caller holds m_lock.
        void writeLocked(const String& text);

        bool loadCatalogue();

        bool applyMaxImageSize(const String& text);
        bool applyImageQuality(const String& text);
        bool applyOutputLevel(const String& text);
        bool applyAsciiArt(const String& text);

        std::vector<int32> m_onceKeys;
        String m_catalogueText;
        std::vector<int32> m_lineOffsets;
        TextWriter m_writer;
        std::mutex m_lock;
        // Lines logged on the writing thread during a file write; guarded by m_lock.
        String m_heldBack;
        // The setting fields: plain words, written by their apply callbacks during start-up.
        int32 m_maxImageSize = 0;
        int32 m_imageQuality = 0;
        int32 m_outputLevel = 2;
        bool m_asciiArt = true;
        // Read by every logging thread; cleared by the destructor before the licence page.
        std::atomic<bool> m_catalogueLoaded = false;
    };

    // The character of the debugger's ASCII rendering for a pixel: a ramp of 14 from
    // dark to bright, by luminance; alpha is ignored.
    wchar_t AsciiArtCharacter(uint8 r, uint8 g, uint8 b) noexcept;

    // The debugger's rendering of an image: a line feed, then one text row per two pixel rows
    // of a copy at most 160 characters wide and 40 rows high.
    String AsciiArt(const Image& image);

    // The paragraph of an embedded image: opener, the data URL of the encoded bytes
    // (png or jpeg, Base64), width and height attributes, the escaped text, "</p>\n".
    String ImageParagraph(LogLevel level, bool png, const String& base64, int32 width, int32 height,
                          const String& text);
}
