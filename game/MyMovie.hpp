#pragma once
// A picture sequence of the game's archive: the folder's "delay.txt" lists which numbered picture
// to show for how many frames, and marks pictures at which the player stops until its owner
// resumes it. Each update advances one frame and draws the picture, point-sampled and scaled,
// with an overlay picture on top.

#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "game/TextDocument.hpp"

namespace zarn
{
    class MyMovie
    {
    public:
        // Loads folder + "delay.txt" of the archive at once; the archive must outlive the player.
        MyMovie(const FileArchive& archive, const String& folder, const String& name, const String& extension,
                const Vec2& position);
        virtual ~MyMovie() = default;

        MyMovie(const MyMovie&) = delete;
        MyMovie& operator=(const MyMovie&) = delete;

        // True when the archive holds no member inside the folder.
        virtual bool isMissing() const;

        // The script is exhausted and the last entry has run its frames.
        virtual bool hasEnded() const;

        virtual void pause();
        virtual void resume();

        // One frame: advance and draw.
        virtual void update();

        // The advancing half of update: counts the frame and reads the next entry when the
        // current one has run out (also while paused, before any entry was read).
        void advance();

        // The drawing half of update.
        void draw() const;

        String folder;
        TextDocument script;
        Vec2 position;
        String name;
        String extension;
        int32 frameCounter = 0;
        int32 frameDuration = 0;
        int32 defaultDuration = 1;
        String currentId;
        double scale = 3.0;
        bool pointSampling = true;
        DynamicTexture picture;
        bool paused = false;
        bool stopAtEnd = false;
        String currentLine;
        Texture overlay;

    private:
        // A frame count of the script (wcstol with base 0); below 1 the default duration.
        int32 durationOf(const String& text) const;
        void loadPicture();

        const FileArchive& archive;
    };
}
