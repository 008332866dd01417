// The game played by a replay: the whole program (engine and game) with the input of every frame
// coming from a small player that reads what the game writes on the screen. The font component is
// wrapped so the player sees every text drawn in a frame and where; the player then clicks, types
// and answers as a person would, following one route through the game. Only the frames someone
// looks at (the screenshots, the game's own captures) are presented, and only those and the frames
// that draw into a render texture (what they leave there stays for later frames) are drawn. The
// texture and 2D renderer components are wrapped too: the player knows which texture holds which
// picture of the bad sequence and sees where each frame draws it, without reading a pixel back.
// The route comes from the environment variable HOLLOWPANE_ROUTE: true, fifth, bad, quit, f4,
// tips, close-title, close-ending, text-fit, held-save, held-ending. It writes what it saw to
// "replay.txt" and screenshots of the screens it passed to "shots/<name>.png" in the current
// folder; game-replay.sh checks them with the save file and the log.
#include <windows.h>

#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/ProcessEnd.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/render3d/IDeferredRenderer.hpp"
#include "engine/render3d/IForwardRenderer.hpp"
#include "engine/render3d/IShadowRenderer.hpp"
#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/system/EntryPoint.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "game/Room.hpp"
#include "tests/support/CapturedFramesOnly.hpp"
#include "tests/support/ForwardingFont.hpp"
#include "tests/support/ForwardingRenderer2D.hpp"
#include "tests/support/ForwardingTexture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
    using namespace zarn;

    struct DrawnText
    {
        String text;
        RectF rect;
    };

    std::vector<DrawnText> g_drawn; // the texts of the frame being built (main thread only)

    // The font component, seeing every text drawn.
    class ObservingFont final : public test::ForwardingFont
    {
    public:
        explicit ObservingFont(IZarnetFont* inner) : ForwardingFont(inner), m_owned(inner) {}

        RectF draw(uint32 id, const String& text, const Vec2& pos, double spacing, const Color& c) override
        {
            const RectF rect = m_inner->draw(id, text, pos, spacing, c);
            if (c.a > 0)
                g_drawn.push_back(DrawnText{ text, rect });
            return rect;
        }

    private:
        std::unique_ptr<IZarnetFont> m_owned;
    };

    // The pictures of the bad sequence in the archive's order (badend01 …), decoded as the game
    // decodes them.
    const std::vector<Image>& BadPictures()
    {
        static const std::vector<Image> all = [] {
            std::vector<Image> loaded;
            const FileArchive archive(L"/1010");
            if (!archive.isOpened())
                return loaded;
            const std::vector<String> members = archive.list();
            for (int32 k = 1; k <= 99; ++k)
            {
                wchar_t id[8];
                std::swprintf(id, 8, L"%02d", k);
                const String path = String(L"assets/badend/badend") + id + L".png";
                if (std::find(members.begin(), members.end(), path) == members.end())
                    break;
                ArchivedFileReader member = archive.load(path);
                Image picture(member);
                if (picture.isEmpty())
                    break;
                loaded.push_back(std::move(picture));
            }
            return loaded;
        }();
        return all;
    }

    // Which picture of the bad sequence (1 …) each texture holds, as last filled (main thread only).
    std::map<uint32, int32> g_badPictureIn;

    // The texture component, seeing which textures are filled with a picture of the bad sequence.
    class ObservingTextures final : public test::ForwardingTexture
    {
    public:
        explicit ObservingTextures(IZarnetTexture* inner) : ForwardingTexture(inner), m_owned(inner) {}

        uint32 createDynamic(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                             TextureFormat format) override
        {
            const uint32 id = m_inner->createDynamic(width, height, data, dataSize, rowPitch, format);
            holds(id, data, dataSize, rowPitch, format);
            return id;
        }
        uint32 createFromImage(const Image& image, TextureCreateMode mode) override
        {
            const uint32 id = m_inner->createFromImage(image, mode);
            g_badPictureIn.erase(id);
            return id;
        }
        uint32 createImmutable(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                               TextureFormat format) override
        {
            const uint32 id = m_inner->createImmutable(width, height, data, dataSize, rowPitch, format);
            g_badPictureIn.erase(id);
            return id;
        }
        uint32 createFromLevels(const std::vector<Image>& levels, TextureCreateMode mode) override
        {
            const uint32 id = m_inner->createFromLevels(levels, mode);
            g_badPictureIn.erase(id);
            return id;
        }
        uint32 createRenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa) override
        {
            const uint32 id = m_inner->createRenderTexture(size, format, msaa);
            g_badPictureIn.erase(id);
            return id;
        }
        void release(uint32 id) override
        {
            g_badPictureIn.erase(id);
            m_inner->release(id);
        }
        bool fill(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format,
                  bool wait) override
        {
            const bool filled = m_inner->fill(id, data, dataSize, rowPitch, format, wait);
            if (filled)
                holds(id, data, dataSize, rowPitch, format);
            return filled;
        }
        bool fillSolid(uint32 id, const void* pixel, uint32 pixelSize, bool wait) override
        {
            g_badPictureIn.erase(id);
            return m_inner->fillSolid(id, pixel, pixelSize, wait);
        }
        bool fillRegion(uint32 id, const void* data, std::size_t dataSize, uint32 pixelSize, uint32 rowPitch,
                        const Rect& rect, bool wait) override
        {
            g_badPictureIn.erase(id);
            return m_inner->fillRegion(id, data, dataSize, pixelSize, rowPitch, rect, wait);
        }
        bool fillRegionSolid(uint32 id, const void* pixel, uint32 pixelSize, const Rect& rect, bool wait) override
        {
            g_badPictureIn.erase(id);
            return m_inner->fillRegionSolid(id, pixel, pixelSize, rect, wait);
        }

    private:
        // The texture now holds these pixels: a picture of the bad sequence when they are its own,
        // byte for byte (four bytes a pixel, rows packed). Pictures of the same pixels are named by
        // the first of them (the sequence's 17th and 20th are one picture).
        static void holds(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format)
        {
            g_badPictureIn.erase(id);
            if (!data || format != TextureFormat::R8G8B8A8_Unorm)
                return;
            const std::vector<Image>& pictures = BadPictures();
            for (int32 k = 1; k <= int32(pictures.size()); ++k)
            {
                const Image& picture = pictures[k - 1];
                const std::size_t size = picture.num_pixels() * 4;
                if (size == dataSize && rowPitch == uint32(picture.width()) * 4 && std::memcmp(picture.data(), data, size) == 0)
                {
                    g_badPictureIn[id] = k;
                    return;
                }
            }
        }

        std::unique_ptr<IZarnetTexture> m_owned;
    };

    // What a frame draws that the bad sequence's check reads, in the order drawn: the pictures of
    // the sequence (by the texture holding them) and filled rectangles (a veil over the window).
    struct DrawnShape
    {
        int32 badPicture = 0; // 0: a filled rectangle
        RectF rect;
        Color colour;
    };
    std::vector<DrawnShape> g_shapes; // of the frame being built (main thread only)

    // The 2D renderer, seeing the pictures of the bad sequence and the filled rectangles drawn.
    class ObservingRenderer final : public test::ForwardingRenderer2D
    {
    public:
        explicit ObservingRenderer(IZarnetRenderer2D* inner) : ForwardingRenderer2D(inner), m_owned(inner) {}

        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override
        {
            picture(texture, rect.left, rect.top, rect.right, rect.bottom, colour);
            m_inner->addTexturedRect(texture, rect, uv, colour);
        }
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override
        {
            picture(texture, std::min({ p[0].x, p[1].x, p[2].x, p[3].x }), std::min({ p[0].y, p[1].y, p[2].y, p[3].y }),
                    std::max({ p[0].x, p[1].x, p[2].x, p[3].x }), std::max({ p[0].y, p[1].y, p[2].y, p[3].y }), colour);
            m_inner->addTexturedQuad(texture, p, uv, colour);
        }
        void addRect(const FloatRect& rect, const Color& colour) override
        {
            g_shapes.push_back({ 0, RectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), colour });
            m_inner->addRect(rect, colour);
        }

    private:
        static void picture(const Texture& texture, double left, double top, double right, double bottom,
                            const Color& colour)
        {
            const auto held = g_badPictureIn.find(texture.id());
            if (held != g_badPictureIn.end())
                g_shapes.push_back({ held->second, RectF(left, top, right - left, bottom - top), colour });
        }

        std::unique_ptr<IZarnetRenderer2D> m_owned;
    };

    constexpr uint8 VkQ = 0x51, VkX = 0x58, VkZ = 0x5A, VkF4 = 0x73, VkLButton = 0x01;

    // The route's choices of objects, one per day, and how the run is meant to end.
    struct Route
    {
        std::string name;
        std::vector<int32> objects;
    };

    // The player: one decision per frame from the texts of the frame just recorded.
    class Player
    {
    public:
        explicit Player(Route route) : m_route(std::move(route))
        {
            CreateDirectoryW(L"shots", nullptr);
            m_out.open("replay.txt");
            // The held-save route: another program holds the save open, sharing nothing, while
            // the game starts; it lets go once the title shows. The held-ending route holds it
            // to the end.
            if (m_route.name == "held-save" || m_route.name == "held-ending")
            {
                m_heldSave = CreateFileW(L"Save\\savedata.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
                note(m_heldSave != INVALID_HANDLE_VALUE ? "save held" : "save could not be held");
            }
        }

        void frame(ReplayFrame& input)
        {
            ++m_frame;
            std::vector<DrawnText> texts;
            texts.swap(g_drawn);
            m_shapes.clear();
            m_shapes.swap(g_shapes);
            input.clientPos = m_mouse;
            if (m_keyHeldFor > 0)
            {
                --m_keyHeldFor;
                if (m_releaseAt)
                {
                    m_mouse = *m_releaseAt;
                    input.clientPos = m_mouse;
                    m_releaseAt.reset();
                }
                lookForTheBadSequence();
                return; // a key or the button goes up for a frame before the next press
            }
            decide(texts, input);
            lookForTheBadSequence();
            m_mouse = input.clientPos;
            if (!input.keysDown.empty())
                m_keyHeldFor = 1;
        }

    private:
        // Texts seen this frame.
        static const DrawnText* Find(const std::vector<DrawnText>& texts, const wchar_t* part)
        {
            for (const DrawnText& t : texts)
                if (t.text.find(part) != String::npos)
                    return &t;
            return nullptr;
        }

        static Point Centre(const RectF& r) { return Point{ int32(r.x + r.w / 2), int32(r.y + r.h / 2) }; }

        void note(const std::string& line)
        {
            m_out << line << "\n";
            m_out.flush();
        }

        void noteOnce(const std::string& line)
        {
            if (m_noted.insert(line).second)
                note(line);
        }

        // A screenshot of the coming frame, once per name.
        void shot(const std::string& name)
        {
            if (!m_shots.insert(name).second)
                return;
            ScreenCapture::SaveScreenshot(String(L"shots/") + String(std::wstring(name.begin(), name.end())) + L".png");
            note("shot " + name);
        }

        static void Click(ReplayFrame& input, const Point& at)
        {
            input.clientPos = at;
            input.keysDown.push_back(VkLButton);
        }

        static void Press(ReplayFrame& input, uint8 key) { input.keysDown.push_back(key); }

        // A click whose pointer has left the spot by the frame the button goes up.
        void ClickAndLeave(ReplayFrame& input, const Point& at, const Point& to)
        {
            Click(input, at);
            m_releaseAt = to;
        }

        // The picture of the bad sequence (1 …) the frame shows where the sequence draws it, or 0:
        // one drawn at its place (its centre at the window's centre, 0.08·H above it) and size
        // (its own scaled by the window scale), opaque, with nothing filled over it later in the
        // frame above alpha 8 (a veil that dark or lighter moves no channel by more than 8 levels).
        static int32 BadSequencePicture(const std::vector<DrawnShape>& shapes)
        {
            const std::vector<Image>& pictures = BadPictures();
            const int32 s = Window::Width() / 240;
            const double cx = Window::Center().x;
            const double cy = Window::Center().y - 0.08 * Window::Height();
            int32 shown = 0;
            RectF at;
            for (const DrawnShape& shape : shapes)
            {
                if (shape.badPicture > 0)
                {
                    const Image& picture = pictures[shape.badPicture - 1];
                    const RectF& r = shape.rect;
                    const bool placed = std::abs(r.x + r.w / 2 - cx) <= 1.0 && std::abs(r.y + r.h / 2 - cy) <= 1.0
                                        && std::abs(r.w - double(picture.width()) * s) <= 0.5
                                        && std::abs(r.h - double(picture.height()) * s) <= 0.5;
                    if (placed && shape.colour.a == 255)
                    {
                        shown = shape.badPicture;
                        at = r;
                    }
                }
                else if (shown > 0 && shape.colour.a > 8 && shape.rect.x < at.x + at.w && at.x < shape.rect.x + shape.rect.w
                         && shape.rect.y < at.y + at.h && at.y < shape.rect.y + shape.rect.h)
                {
                    shown = 0; // covered
                }
            }
            return shown;
        }

        void close()
        {
            if (m_closed)
                return;
            m_closed = true;
            note("close window");
            PostMessageW(static_cast<HWND>(GetWindow()->getHandle()), WM_CLOSE, 0, 0);
        }

        // The cell position of an object as the week begins, as a screen point to click.
        Point objectPoint(int32 id) const
        {
            const int32 s = Window::Width() / 240;
            const RoomGrid grid = game::MakeRoomGrid(s, Window::Center().y);
            const auto objects = game::MakeRoomObjects(s);
            return objects[id].hitRect(grid).center();
        }

        void decide(const std::vector<DrawnText>& texts, ReplayFrame& input);
        void lookForTheBadSequence();
        void decideTextFit(const std::vector<DrawnText>& texts, ReplayFrame& input);

        Route m_route;
        std::ofstream m_out;
        std::set<std::string> m_noted;
        std::set<std::string> m_shots;
        Point m_mouse{ 4, 4 }; // a spot where nothing reacts to the mouse
        int32 m_frame = 0;
        int32 m_keyHeldFor = 0;
        int32 m_day = -1;
        int32 m_dayFrame = 0;      // the frame the day's label was last seen
        int32 m_chosenDay = -1;    // the last day whose object was chosen
        int32 m_titleVisits = 0;
        int32 m_titleFrame = -100; // the last frame the title menu was seen
        int32 m_f4Presses = 0;
        int32 m_dialogs = 0;
        int32 m_quitStage = 0;
        int32 m_tipsStage = 0;
        int32 m_stageFrame = 0;
        int32 m_rollDialogs = 0;
        int32 m_quietUntil = 0; // no clicks to read on until this frame
        int32 m_tipsRound = 0;  // 0: the first visit of a page; 1: the second
        std::optional<Point> m_releaseAt; // where the pointer is when the button goes up
        bool m_missedOnce = false;
        // The text-fit route: what is done at each window size ("pages 720x576", "week 480x384"),
        // the tip to open next, and the message-window text seen last and since when.
        std::set<std::string> m_fitDone;
        int32 m_fitTip = 0;
        String m_fitMessage;
        int32 m_fitMessageFrame = 0;
        int32 m_fitMessages = 0;
        bool m_closed = false;
        HANDLE m_heldSave = INVALID_HANDLE_VALUE;
        // From the frame the week's last object was chosen (its room's last frames) to the next
        // title, what every frame draws is looked at for the bad sequence's pictures.
        std::vector<DrawnShape> m_shapes; // what the frame just ended drew of them
        int32 m_badLookFrom = -1;
        bool m_badLookOver = false;
        int32 m_badFramesLooked = 0;
        std::set<int32> m_badPicturesSeen;
        int32 m_titleSince = -1;   // the close-title route: the frame the menu first showed
        uint64 m_titleSinceMs = 0; // and when
    };

    // What every frame from the room of the route's last day to the next title draws is looked at:
    // the bad sequence shows its pictures if it runs, at whatever moment, on every route that ends the
    // week, so that the other routes can forbid it. Called once a frame after the player's
    // decision, so that a screenshot asked for in this frame is not displaced by the request.
    void Player::lookForTheBadSequence()
    {
        const bool weekOver = m_chosenDay >= 0 && m_chosenDay == int32(m_route.objects.size()) - 1;
        if (!weekOver || m_badLookOver)
            return;
        if (m_badLookFrom < 0)
            m_badLookFrom = m_frame;
        // What the update that has just ended drew.
        if (m_frame > m_badLookFrom)
        {
            ++m_badFramesLooked;
            if (const int32 picture = BadSequencePicture(m_shapes))
            {
                if (m_badPicturesSeen.empty())
                    shot("ending-bad");
                noteOnce("ending: bad");
                if (m_badPicturesSeen.insert(picture).second)
                    note("bad sequence picture " + std::to_string(picture));
            }
        }
        if (m_titleFrame > m_badLookFrom)
        {
            m_badLookOver = true;
            note("frames looked at for the bad sequence: " + std::to_string(m_badFramesLooked));
            if (m_badPicturesSeen.empty())
                note("ending-bad shows no picture of the bad sequence");
        }
    }

    void Player::decide(const std::vector<DrawnText>& texts, ReplayFrame& input)
    {
        const std::string& route = m_route.name;
        const Point neutral{ 4, 4 };
        input.clientPos = neutral;
        // The splash, left to play out.
        if (m_frame == 30)
            shot("splash");
        if (m_frame < 200)
            return;
        if (route == "text-fit")
            return decideTextFit(texts, input);

        // A yes/no prompt: the staff roll's is answered no and then yes, the quit prompt as the
        // route wants.
        if (Find(texts, L"[Z]:はい"))
        {
            if (Find(texts, L"スタッフロール"))
            {
                shot("dialog-staff-roll");
                note(m_rollDialogs == 0 ? "staff roll: no" : "staff roll: yes");
                Press(input, m_rollDialogs++ == 0 ? VkX : VkZ);
                m_stageFrame = m_frame;
                m_quietUntil = m_frame + 150; // let the roll run a while before the next click
                return;
            }
            shot("dialog-quit");
            const bool yes = m_quitStage >= 7;
            note(yes ? "quit: yes" : "quit: no");
            Press(input, yes ? VkZ : VkX);
            m_quitStage += 1;
            m_stageFrame = m_frame;
            return;
        }

        // The title menu.
        if (const DrawnText* start = Find(texts, L"はじめる"))
        {
            if (m_frame - m_titleFrame > 5)
            {
                ++m_titleVisits;
                note("title " + std::to_string(Window::Width()) + "x" + std::to_string(Window::Height()));
            }
            m_titleFrame = m_frame;
            shot("title");
            const DrawnText* tips = Find(texts, L"Tips");
            noteOnce(tips ? "title menu with tips" : "title menu without tips");
            const DrawnText* end = Find(texts, L"おわる");
            if (m_heldSave != INVALID_HANDLE_VALUE && route == "held-save")
            {
                CloseHandle(m_heldSave);
                m_heldSave = INVALID_HANDLE_VALUE;
                note("save released after the title showed");
            }
            if (route == "close-title")
            {
                // The title stands a while first (frames and seconds: the steam rises by the frame
                // and fades in by the clock), so that its steam has risen into the screenshot.
                if (m_titleSince < 0)
                {
                    m_titleSince = m_frame;
                    m_titleSinceMs = GetTickCount64();
                }
                if (!m_shots.count("title-steam"))
                {
                    if (m_frame - m_titleSince >= 240 && GetTickCount64() - m_titleSinceMs >= 3000)
                    {
                        shot("title-steam");
                        m_stageFrame = m_frame;
                    }
                }
                else if (m_frame - m_stageFrame > 5)
                {
                    close();
                }
                return;
            }
            if (route == "f4" && m_f4Presses < 2)
            {
                ++m_f4Presses;
                Press(input, VkF4);
                return;
            }
            const bool leave = m_titleVisits > 1 || route == "f4";
            if (route == "tips" && !leave && tips)
            {
                Click(input, Centre(tips->rect));
                return;
            }
            Click(input, Centre((leave && end ? end : start)->rect));
            if (leave)
                note("title: end");
            return;
        }

        // The tips viewer.
        if (Find(texts, L"表示するTipsを選んでください") || m_tipsStage > 0)
        {
            for (const DrawnText& t : texts)
            {
                if (t.text.size() >= 2 && iswdigit(t.text[0]) && t.text[1] == L' ')
                    noteOnce("tip row " + std::string(1, char(t.text[0])) + (t.text.find(L"Locked") != String::npos ? " locked" : " open"));
            }
            const int32 W = Window::Width();
            const int32 H = Window::Height();
            const Point returnButton{ int32(0.94 * W) + int32(0.05 * W) / 2, int32(0.94 * H) + int32(0.05 * H) / 2 };
            const bool onList = Find(texts, L"表示するTipsを") != nullptr;
            if (m_tipsStage > 0 && m_frame - m_stageFrame > 600)
            {
                noteOnce("tips viewer stuck");
                close();
                return;
            }
            switch (m_tipsStage)
            {
            case 0:
                m_tipsStage = 1;
                m_stageFrame = m_frame;
                return;
            case 1: // the list has faded in: open the first open tip
                if (m_frame - m_stageFrame < 80)
                    return;
                shot("tips-list");
                for (const DrawnText& t : texts)
                {
                    if (t.text.size() >= 2 && t.text[1] == L' ' && t.text.find(L"Locked") == String::npos
                        && iswdigit(t.text[0]))
                    {
                        note("open tip " + std::string(1, char(t.text[0])) + (m_tipsRound > 0 ? " again" : ""));
                        Click(input, Centre(t.rect));
                        m_tipsStage = 2;
                        m_stageFrame = m_frame;
                        return;
                    }
                }
                return;
            case 2: // the page: look, scroll, then back through the return button
                if (m_frame - m_stageFrame == 100)
                    shot("tip-page");
                if (m_frame - m_stageFrame == 100 && !onList)
                    noteOnce(m_tipsRound > 0 ? "tip page open again" : "tip page open");
                if (m_frame - m_stageFrame == 110)
                    input.wheel = 3;
                input.clientPos = returnButton;
                if (m_frame - m_stageFrame > 130 && (m_frame % 6) == 0)
                {
                    // First a click whose pointer is off the button a frame later: its frame goes
                    // by untaken, and the next click still has to work.
                    if (m_tipsRound == 0 && !m_missedOnce)
                    {
                        note("return missed on the page");
                        ClickAndLeave(input, returnButton, neutral);
                        m_missedOnce = true;
                        m_stageFrame = m_frame - 120;
                        return;
                    }
                    Click(input, returnButton);
                    m_tipsStage = 3;
                    m_stageFrame = m_frame;
                }
                return;
            case 3: // back on the list: a missed return, a page again, then leave
                input.clientPos = returnButton;
                if (m_frame - m_stageFrame > 100 && (m_frame % 6) == 0 && onList)
                {
                    if (m_tipsRound == 0)
                    {
                        note("return missed on the list");
                        ClickAndLeave(input, returnButton, neutral);
                        m_tipsRound = 1;
                        m_tipsStage = 1;
                        m_stageFrame = m_frame;
                        return;
                    }
                    note("leave tips");
                    Click(input, returnButton);
                    m_tipsStage = 4;
                    m_stageFrame = m_frame;
                }
                return;
            default:
                input.clientPos = returnButton;
                if (!onList)
                    m_tipsStage = 0;
                return;
            }
        }

        // The room: the day from its date label.
        for (const DrawnText& t : texts)
        {
            const size_t at = t.text.find(L"12月");
            if (at == 0 && t.text.find(L"曜日") != String::npos && t.rect.y > Window::Height() * 0.9)
            {
                const int32 date = std::stoi(std::wstring(t.text.substr(3, 2)));
                if (date - 25 != m_day)
                {
                    m_day = date - 25;
                    note("day " + std::to_string(m_day));
                    m_stageFrame = m_frame;
                }
                m_dayFrame = m_frame;
                if (m_frame - m_stageFrame == 200) // the room has faded in
                    shot("room-day" + std::to_string(m_day));
            }
        }
        const bool inRoom = m_frame - m_dayFrame < 3;

        // Quit tests: Q in the middle of the first day, answered no; then the diary log asked for
        // with Q in the frame after (its captured frame goes by in the dialog), answered no, and
        // the log must still open; then Q again, answered yes.
        if (route == "quit" && m_day == 0 && m_quitStage == 5)
        {
            for (const DrawnText& t : texts)
                if (t.text.find(L"12月24日") == 0 && t.text.find(L'\n') != String::npos)
                {
                    noteOnce("diary log after the quit prompt");
                    m_quitStage = 6;
                }
            if (m_quitStage == 5 && m_frame - m_stageFrame > 300)
            {
                noteOnce("diary log locked");
                m_quitStage = 6;
            }
        }
        if (route == "quit" && inRoom && m_day == 0)
        {
            if (m_quitStage == 0 && m_frame - m_stageFrame == 150)
            {
                note("press Q");
                Press(input, VkQ);
                m_quitStage = 1;
                return;
            }
            const DrawnText* prompt = Find(texts, L"きょうは なにをしよう");
            const DrawnText* logButton = nullptr;
            for (const DrawnText& t : texts)
                if (t.text == L"ログ")
                    logButton = &t;
            if (m_quitStage == 2 && prompt && logButton)
            {
                note("continued after no");
                note("open the log, then press Q");
                Click(input, Centre(logButton->rect));
                m_quitStage = 3;
                return;
            }
            if (m_quitStage == 3)
            {
                Press(input, VkQ);
                m_quitStage = 4;
                return;
            }
            if (m_quitStage == 5)
                return; // no clicks while the log is awaited
            if (m_quitStage == 6 && prompt)
            {
                note("press Q");
                Press(input, VkQ);
                m_quitStage = 7;
                return;
            }
        }

        if (Find(texts, L"その後、あなたがめざめることはなかった"))
        {
            noteOnce("ending: fifth day");
            shot("ending-fifth-day");
            // Closed while the ending waits for its click: the tips are still unlocked and saved.
            if (route == "close-ending")
            {
                close();
                return;
            }
        }
        if (Find(texts, L"を解放しました"))
        {
            for (const DrawnText& t : texts)
                if (t.text.find(L"を解放しました") != String::npos && t.text.find(L"」") != String::npos)
                    noteOnce("unlocked: " + std::to_string(t.text.size()));
            shot("unlocked");
        }
        if (Find(texts, L"×××！！"))
        {
            noteOnce("ending: true");
            shot("ending-true");
        }
        if (m_rollDialogs == 1 && m_frame - m_stageFrame == 120)
            shot("staff-roll");
        if (Find(texts, L"12月31日。"))
        {
            noteOnce("closing text");
            shot("closing-text");
        }
        // The first page of the diary, on the first day.
        if (const DrawnText* page = Find(texts, L"クリスマスイブ"); page && m_day == 0 && m_chosenDay < 0)
            shot("diary-day0");

        // The choice of the day: point at the object, click once its prompt shows.
        if (inRoom && m_day >= 0 && m_day < int32(m_route.objects.size()) && m_chosenDay < m_day
            && (Find(texts, L"きょうは なにをしよう") || Find(texts, L"を えらぶ？")))
        {
            const int32 id = m_route.objects[m_day];
            input.clientPos = objectPoint(id);
            if (Find(texts, L"を えらぶ？"))
            {
                note("choose " + std::to_string(id) + " on day " + std::to_string(m_day));
                Click(input, input.clientPos);
                m_chosenDay = m_day;
                m_stageFrame = m_frame;
            }
            return;
        }
        if (inRoom && m_chosenDay == m_day && m_frame - m_stageFrame == 200)
            shot("scene-" + std::to_string(m_route.objects[m_day]));

        // Everything else is read on with a click now and then.
        if (m_frame % 6 == 0 && m_frame > m_quietUntil)
            Click(input, neutral);
    }

    // The text-fit route, at 720 x 576 and then at 480 x 384: every tip page opened and shot (the
    // tips are all unlocked), then the first day's diary and prompt in the room's message window
    // shot line by line, then back to the title with Q; check-replay.py looks for text pixels
    // beyond the page's scroll track and beside the message window.
    void Player::decideTextFit(const std::vector<DrawnText>& texts, ReplayFrame& input)
    {
        const int32 W = Window::Width();
        const int32 H = Window::Height();
        const std::string size = std::to_string(W) + "x" + std::to_string(H);
        const Point neutral{ 4, 4 };
        const Point returnButton{ int32(0.94 * W) + int32(0.05 * W) / 2, int32(0.94 * H) + int32(0.05 * H) / 2 };

        if (Find(texts, L"[Z]:はい"))
        {
            note("quit: yes");
            Press(input, VkZ);
            return;
        }
        if (const DrawnText* start = Find(texts, L"はじめる"))
        {
            if (m_frame - m_titleFrame > 5)
                note("title " + size);
            m_titleFrame = m_frame;
            m_tipsStage = 0;
            const DrawnText* tips = Find(texts, L"Tips");
            if (!m_fitDone.count("pages " + size) && tips)
                Click(input, Centre(tips->rect));
            else if (!m_fitDone.count("week " + size))
                Click(input, Centre(start->rect));
            else if (W == 720)
                Press(input, VkF4);
            else if (const DrawnText* end = Find(texts, L"おわる"))
            {
                note("title: end");
                Click(input, Centre(end->rect));
            }
            return;
        }

        const bool list = Find(texts, L"表示する") != nullptr; // the list's prompt, typed or not
        if (list || m_tipsStage > 0)
        {
            switch (m_tipsStage)
            {
            case 0:
                m_tipsStage = 1;
                m_stageFrame = m_frame;
                return;
            case 1: // on the list: open the next tip
                if (m_frame - m_stageFrame < (m_fitTip == 0 ? 70 : 5))
                    return;
                for (const DrawnText& t : texts)
                {
                    if (t.text.size() >= 2 && t.text[0] == L'0' + m_fitTip && t.text[1] == L' '
                        && t.text.find(L"Locked") == String::npos)
                    {
                        note("open tip " + std::to_string(m_fitTip) + " at " + size);
                        Click(input, Centre(t.rect));
                        m_tipsStage = 2;
                        m_stageFrame = m_frame;
                        return;
                    }
                }
                return;
            case 2: // the page has faded in: shoot it, then back through the return button
                if (m_frame - m_stageFrame == 95)
                    shot("page-" + size + "-" + std::to_string(m_fitTip));
                if (m_frame - m_stageFrame > 97)
                {
                    input.clientPos = returnButton;
                    if (m_frame % 6 == 0)
                    {
                        Click(input, returnButton);
                        m_tipsStage = 3;
                        m_stageFrame = m_frame;
                    }
                }
                return;
            case 3: // back on the list
                input.clientPos = returnButton;
                if (list && m_frame - m_stageFrame > 30)
                {
                    m_fitTip += 1;
                    m_tipsStage = m_fitTip < game::TipCount ? 1 : 4;
                    m_stageFrame = m_frame;
                }
                return;
            case 4: // every page seen: leave the list
                input.clientPos = returnButton;
                if (m_frame - m_stageFrame > 70 && (m_frame % 6) == 0 && list)
                {
                    Click(input, returnButton);
                    m_tipsStage = 5;
                }
                return;
            default:
                input.clientPos = returnButton;
                if (!list)
                {
                    note("pages seen at " + size);
                    m_fitDone.insert("pages " + size);
                    m_tipsStage = 0;
                    m_fitTip = 0;
                }
                return;
            }
        }

        // The room: a text of the message window (centred on the inner frame's top line), once it
        // has stood still longer than a line break's pause, typed out whole, is shot and read on;
        // the day's prompt ends the visit.
        const int32 line = int32(0.24 * (H / 2)) + 7 + H / 80;
        const DrawnText* message = nullptr;
        for (const DrawnText& t : texts)
            if (!t.text.empty() && std::abs(t.rect.y + t.rect.h / 2 - line) <= 2 && t.rect.x > 0)
                message = &t;
        if (message && message->text != m_fitMessage)
        {
            m_fitMessage = message->text;
            m_fitMessageFrame = m_frame;
        }
        if (message && m_frame - m_fitMessageFrame == 20)
            shot("message-" + size + "-" + std::to_string(m_fitMessages++));
        if (message && m_frame - m_fitMessageFrame == 22)
        {
            if (message->text.find(L"きょうは なにをしよう") != String::npos)
            {
                note("prompt seen at " + size);
                m_fitDone.insert("week " + size);
                Press(input, VkQ);
            }
            else
            {
                Click(input, neutral);
            }
            return;
        }
        // Read on: the date card, the routine's waits, and a text that waits for a click.
        if ((!message || m_frame - m_fitMessageFrame > 28) && m_frame % 6 == 0)
            Click(input, neutral);
    }

    Route MakeRoute(const std::string& name)
    {
        using namespace zarn::game;
        if (name == "true" || name == "quit-true")
            return { name, { WasteBin, Mirror, Closet, CDCase, Shelf, Radio, Diary } };
        if (name == "fifth" || name == "close-ending" || name == "held-save" || name == "held-ending")
            return { name, { Bed, SchoolBag, Closet, WasteBin, Radio } };
        if (name == "bad")
            return { name, { Bed, SchoolBag, Closet, WasteBin, Shelf, Mirror } };
        return { name, { WasteBin, Bed, SchoolBag, Closet, Shelf, Radio, Diary } };
    }

    std::unique_ptr<Player> g_player;

    void Prepare(ZarnetEngine& engine)
    {
        engine.font = new ObservingFont(engine.font);
        engine.texture = new ObservingTextures(engine.texture);
        engine.renderer2D = new ObservingRenderer(engine.renderer2D);
        engine.graphics = new test::CapturedFramesOnly(engine.graphics, true);
        static_cast<CInput*>(engine.input)->setReplay([](ReplayFrame& frame) { g_player->frame(frame); });
        static_cast<CSystem*>(engine.system)->setFramePacing(false);
    }
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    char route[64] = {};
    GetEnvironmentVariableA("HOLLOWPANE_ROUTE", route, sizeof(route));
    g_player = std::make_unique<Player>(MakeRoute(route));
    const int code = zarn::RunEngine(Prepare);
    g_player.reset();
    zarn::EndProcess(code);
}
