/*
 * Plays a script of timed pictures, one step per update. The constructor loads the script; advance
 * counts frames against the current entry and, when it runs out, reads the next line, which may
 * change the picture, only the duration, or ask for a stop. A stop uses the same paused flag as
 * pause, so resume ends either. draw shows whatever picture was loaded last, so it also works
 * while paused or after the end.
 */
#include "game/MyMovie.hpp"

#include "engine/foundation/TextReader.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"

namespace zarn
{
    // The folder must end in a separator, since file names are appended to it directly. The
    // overlay starts as one transparent pixel, so drawing it shows nothing until the owner
    // replaces it.
    MyMovie::MyMovie(const FileArchive& archive_, const String& folder_, const String& name_,
                     const String& extension_, const Vec2& position_)
        : folder(folder_), position(position_), name(name_), extension(extension_),
          overlay(Image(1, 1, Color(255, 255, 255, 0))), archive(archive_)
    {
        script.load(archive, folder + L"delay.txt");
    }

    bool MyMovie::isMissing() const
    {
        // An archive folder is no file of its own: it exists when some member lies inside it.
        String prefix = folder.lowercased().replaced(L'\\', L'/');
        // The closing slash keeps a folder "movie/a" from matching members of "movie/ab".
        if (!prefix.empty() && prefix.back() != L'/')
            prefix += L'/';
        for (const String& member : archive.list())
        {
            if (member.startsWith(prefix))
                return false;
        }
        return true;
    }

    bool MyMovie::hasEnded() const { return script.cursor >= script.lineCount && frameCounter >= frameDuration; }

    void MyMovie::pause() { paused = true; }

    void MyMovie::resume() { paused = false; }

    void MyMovie::update()
    {
        advance();
        draw();
    }

    int32 MyMovie::durationOf(const String& text) const
    {
        const int32 count = ParseInt(text);
        return count < 1 ? defaultDuration : count;
    }

    void MyMovie::advance()
    {
        // This must come before the counting: with a duration of 3 the counter rests at 2, so the
        // next entry is not read. After resume the cleared flag lets it reach 3 and the script
        // goes on.
        if (stopAtEnd && frameCounter >= frameDuration - 1)
        {
            paused = true;
            stopAtEnd = false; // one stop per stop entry
        }
        if (!paused && frameCounter < frameDuration)
            ++frameCounter;
        if (frameCounter < frameDuration || script.cursor >= script.lineCount)
            return;

        frameCounter = 0;
        const String line = script.nextParagraph(1);
        currentLine = line;
        const std::size_t p = line.find(L' ');
        // A line starting with a space names no picture: the current one stays for the new
        // duration.
        if (p == 0)
        {
            frameDuration = durationOf(line);
            return;
        }
        if (p == String::npos)
        {
            frameDuration = defaultDuration;
            return;
        }
        currentId = line.substr(0, p);
        const String rest = line.substr(p + 1);
        const int32 count = ParseInt(rest);
        frameDuration = count < 1 ? defaultDuration : count;
        // A stop entry has a word where the number would be, so its duration may stand on a
        // following line that starts with a space. That line is consumed here; otherwise it would
        // run as an entry of its own.
        if (count < 1 && rest.startsWith(L"停止"))
        {
            stopAtEnd = true;
            if (script.peekLine().startsWith(L" "))
                frameDuration = durationOf(script.nextParagraph(1));
        }
        loadPicture();
    }

    void MyMovie::loadPicture()
    {
        ArchivedFileReader member = archive.load(folder + name + currentId + L"." + extension);
        const Image image(member);
        // A picture that is missing or does not decode leaves the previous one on screen.
        if (!image.isEmpty())
            picture.fill(image);
    }

    void MyMovie::draw() const
    {
        // The sampler state is shared by other drawing, so the previous one is put back
        // afterwards.
        const SamplerState previous = Graphics2D::GetSamplerState();
        if (pointSampling)
            Graphics2D::SetSamplerState(SamplerState::WrapPoint);
        picture.scale(scale, scale).drawAt(position, Color(255, 255, 255, 255));
        overlay.scale(scale, scale).drawAt(position, Color(255, 255, 255, 255));
        Graphics2D::SetSamplerState(previous);
    }
}
