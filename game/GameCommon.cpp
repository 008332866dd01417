// Helpers every screen of the game shares: veils, clicks, point filtering, captured frames and
// the diary's date line.
#include "game/Game.hpp"

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/system/System.hpp"
#include "game/WeekdayKanji.hpp"

#include <algorithm>

namespace zarn::game
{
    Color WithAlpha(Color colour, int32 alpha)
    {
        // Clamped before the narrowing cast: 300 cast directly would wrap to 44 and look nearly
        // transparent.
        colour.a = static_cast<uint8>(std::clamp(alpha, 0, 255));
        return colour;
    }

    // An entry's position is the tip's number; too short a list would still compile and leave null
    // pointers at its end.
    const wchar_t* const TipTitles[TipCount] = {
        L"イマジナリーフレンド",
        L"男子小学生、公営住宅から転落、自殺か　神奈川",
        L"河口ありさのありありアワー 12月30日放送",
        L"子どもの貧困",
        L"ある子供たちの会話",
        L"「まったり亭」ギルドチャット",
        L"歌詞カードから",
        L"木曜のノック",
        L"おにいちゃんへ",
        L"ある母の話",
    };

    namespace
    {
        FrameListener* g_frameListener = nullptr; // main thread only
    }

    void SetFrameListener(FrameListener* listener) { g_frameListener = listener; }
    FrameListener* CurrentFrameListener() { return g_frameListener; }

    void DrawVeil(const GameRun& run, const Cycle& cycle, int32 alpha)
    {
        // The listener gets the alpha as passed, before the clamp, so it can see values outside 0
        // … 255.
        if (g_frameListener)
            g_frameListener->veilDrawn(alpha);
        cycle.fullWindow.draw(WithAlpha(run.backgroundColour, alpha));
    }

    void PlaySoundEffect(const String& name)
    {
        if (g_frameListener)
            g_frameListener->soundEffectStarted(name);
        SoundAsset(name).play(Duration(0.0));
    }

    void PlaySoundEffectOneShot(const String& name, double volume)
    {
        // The same callback as for PlaySoundEffect: the listener can tell neither the two apart
        // nor the volume.
        if (g_frameListener)
            g_frameListener->soundEffectStarted(name);
        SoundAsset(name).playOneShot(volume);
    }

    Texture ArchiveTexture(const GameRun& run, const String& path)
    {
        ArchivedFileReader reader = run.archive.load(path);
        return Texture(reader);
    }

    Image ArchiveImage(const GameRun& run, const String& path)
    {
        ArchivedFileReader reader = run.archive.load(path);
        return Image(reader);
    }

    bool Clicked() { return MouseL.clicked(); }

    // The initialiser saves the sampler before the body replaces it, so nested guards unwind to
    // the outermost one's sampler.
    PointFiltering::PointFiltering() : m_previous(Graphics2D::GetSamplerState())
    {
        Graphics2D::SetSamplerState(SamplerState::WrapPoint);
    }

    PointFiltering::~PointFiltering() { Graphics2D::SetSamplerState(m_previous); }

    void CapturedFrame::request()
    {
        // The frame asked for is there in the frame after the request and gone with the present
        // that ends it; a request older than that was missed and asks again.
        const int32 frame = System::FrameCount();
        // With a request made in frame 100, calls in 100 and 101 return and one in 102 asks again.
        const int32 age = frame - m_requestFrame;
        if (m_requested && (age == 0 || age == 1))
            return;
        ScreenCapture::RequestCurrentFrame();
        m_requested = true;
        m_requestFrame = frame;
    }

    bool CapturedFrame::take()
    {
        // The own request is tested first, so an object that asked for nothing leaves a captured
        // frame alone.
        if (!m_requested || !ScreenCapture::HasNewFrame())
            return false;
        m_requested = false;
        const Image& frame = ScreenCapture::GetFrame();
        // The texture is made anew only for the first frame or after a size change; otherwise its
        // pixels are overwritten in place. It keeps the last picture taken until the next
        // successful take.
        if (m_texture.isEmpty() || m_texture.width() != static_cast<int32>(frame.width())
            || m_texture.height() != static_cast<int32>(frame.height()))
            m_texture = DynamicTexture(frame, TextureFormat::R8G8B8A8_Unorm);
        else
            m_texture.fill(frame);
        return true;
    }

    String DateText(int32 day, int32 weekday)
    {
        // The month is fixed at 12 and the day is printed as passed, so the caller does the
        // adding: 24 gives 12月24日.
        return Format(12) + L"月" + Format(day) + L"日　" + WeekdayKanji(weekday) + L"曜日";
    }
}
