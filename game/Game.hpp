#pragma once
// The state of one run of the game and of one title cycle, and the screens that share it. Every
// screen is a loop on System::Update on the main thread; see Main.cpp for the order of the steps.

#include <array>
#include <memory>

#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/geometry/Polygon.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/assets/Effect.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "game/GameSound.hpp"
#include "game/IdList.hpp"
#include "game/MessageWindow.hpp"

namespace zarn::game
{
    inline constexpr int32 TipCount = 10;
    // The titles of tips 0 … 9.
    extern const wchar_t* const TipTitles[TipCount];

    // The keys of the game (device 0: keyboard and mouse buttons by virtual-key code).
    inline constexpr Key KeyQ{ 0, 0, 0x51 };
    inline constexpr Key KeyF4{ 0, 0, 0x73 };

    // Background music of the run.
    struct Music
    {
        GameSound title;
        GameSound room;
        GameSound badEnd;
        GameSound wind;
        GameSound tips;
        GameSound staffRoll;
    };

    // What lives for the whole run.
    struct GameRun
    {
        int32 windowScale = 3;
        Color textColour{ 237, 226, 209, 255 };
        Color hoverColour{ 237, 226, 209, 255 };
        Color backgroundColour{ 10, 25, 44, 255 };
        Color dateColour{ 105, 95, 111, 255 };
        Color white{ 255, 255, 255, 255 };
        std::array<int32, 2> boxThickness{ 3, 1 };
        FileArchive archive;
        std::array<String, TipCount> tipTitles;
        IdList tipFlags{ 40 };
        std::unique_ptr<Music> music;
    };

    // What one title cycle makes when it begins and releases when it ends.
    struct Cycle
    {
        int32 W = 0;
        int32 H = 0;
        Point centre; // (W / 2, H / 2)
        Font uiFont;
        Font smallFont;
        Rect fullWindow;
        MessageWindow message;
    };

    // How the screens of a cycle hand control back.
    enum class Outcome
    {
        Continue, // the flow goes on as usual
        EndGame,  // a missing settings file or diary page: leave the cycles
    };

    // The game's asset archive: the embedded resource.
    inline constexpr const wchar_t* ArchivePath = L"/1010";

    // The six pieces of music, at their base volumes, all but the staff roll's looped whole.
    std::unique_ptr<Music> MakeMusic(const FileArchive& archive);
    // Registers the ten sound effects of the archive by name, each at its volume.
    void RegisterSoundEffects();

    // The whole game on the asset archive at archivePath (Main runs it on ArchivePath): without
    // the archive, a message box says so and the game ends there.
    void RunGame(const String& archivePath);

    // Screens and passes, in the order RunGame runs them.
    void RunSplash(GameRun& run);
    int32 RunTitle(GameRun& run, Cycle& cycle); // 0 start, 1 tips, 2 end, -1 none

    // The title's two spawn counters, both 60 as the screen begins.
    struct TitleSpawnCounters
    {
        int32 particles = 60;
        int32 lines = 60;

        // One frame of both: a rising-particles effect or a steam line is added to the group at
        // the bottom of a window H high once its counter has climbed past its bound, which sets
        // the counter back by a random amount; otherwise the counter climbs by one.
        void spawn(const Effect& group, int32 H);
    };
    Outcome RunTipsViewer(GameRun& run, Cycle& cycle);
    Outcome RunWeek(GameRun& run, Cycle& cycle);

    // Shared helpers of the screens.

    // Fills the whole window with the background colour at alpha a (clamped to 0 … 255).
    void DrawVeil(const GameRun& run, const Cycle& cycle, int32 alpha);

    // Plays the registered sound effect from its start, or once more over itself at volume.
    void PlaySoundEffect(const String& name);
    void PlaySoundEffectOneShot(const String& name, double volume);

    // What a frame does that leaves no mark on the game's state: the sound effects it starts, the
    // veils it draws and the message windows' texts drawn (the part typed so far, at the top-left
    // corner it is drawn at). The room's timing tests listen; in the game nobody does.
    class FrameListener
    {
    public:
        virtual ~FrameListener() = default;
        virtual void soundEffectStarted(const String& name) = 0;
        virtual void veilDrawn(int32 alpha) = 0;
        virtual void messageDrawn(const String& /*shown*/, const Point& /*at*/) {}
    };
    // The listener told from now on (null: none); the caller keeps it alive while it is set.
    void SetFrameListener(FrameListener* listener);
    // The listener set, or null.
    FrameListener* CurrentFrameListener();

    // The colour with the alpha a clamped to 0 … 255.
    Color WithAlpha(Color colour, int32 alpha);

    // A picture of the game's archive as a texture (the null texture when it is missing).
    Texture ArchiveTexture(const GameRun& run, const String& path);
    Image ArchiveImage(const GameRun& run, const String& path);

    // The left mouse button went down this frame.
    bool Clicked();

    // Point filtering while it lives; the previous pixel-stage sampler comes back after.
    class PointFiltering
    {
    public:
        PointFiltering();
        ~PointFiltering();
        PointFiltering(const PointFiltering&) = delete;
        PointFiltering& operator=(const PointFiltering&) = delete;

    private:
        SamplerState m_previous;
    };

    // The frame of the screen frozen for a transition: requested once, available in the frame
    // after the request, then drawn in place of the live screen.
    class CapturedFrame
    {
    public:
        // Asks for a copy of the next presented frame unless one asked for in this frame or the
        // one before is still waiting; a request whose frame went by untaken asks again.
        void request();
        // Whether a request is waiting.
        bool requested() const { return m_requested; }
        // Takes the copy into the texture once it is there; true when it was taken.
        bool take();
        const DynamicTexture& texture() const { return m_texture; }

    private:
        bool m_requested = false;
        int32 m_requestFrame = 0; // System::FrameCount() at the request
        DynamicTexture m_texture;
    };

    // The month and day of day d of the week in the diary's form: "12月" + (first + d) + "日　"
    // + the weekday + "曜日".
    String DateText(int32 firstDay, int32 weekday);

    // The unlock pass after an ending (run twice) and the save file.
    void RunUnlockPass(GameRun& run, Cycle& cycle, const IdList& chosenObjects);
}
