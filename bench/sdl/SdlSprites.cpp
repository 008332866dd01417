// The same sprites through SDL2's own 2D renderer on Direct3D 11, as a peer for the benchmark's
// table: one 640 x 480 window, one 32 x 32 texture drawn with linear filtering and alpha blending
// at each sprite's place, one sample (the renderer has no multisampling). Built and run only by
// tools/bench.sh, against the SDL2 that tools/build-sdl2.sh makes.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "bench/BenchShared.hpp"

using namespace zarn::bench;

namespace
{
    constexpr int Width = 640, Height = 480;

    class Peer
    {
    public:
        ~Peer()
        {
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            if (m_renderer)
                SDL_DestroyRenderer(m_renderer);
            if (m_window)
                SDL_DestroyWindow(m_window);
            SDL_Quit();
        }

        bool create()
        {
            SDL_SetMainReady();
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
            // A named driver turns the renderer's batching off unless it is asked for.
            SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                return false;
            m_window = SDL_CreateWindow("ZarnetSdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Width, Height,
                                        SDL_WINDOW_SHOWN);
            if (!m_window)
                return false;
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!m_renderer)
                return false;
            SDL_RendererInfo info{};
            if (SDL_GetRendererInfo(m_renderer, &info) != 0 || SDL_strcmp(info.name, "direct3d11") != 0)
                return false;
            // Bytes R, G, B, A in memory, as the other programs' texture.
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 32, 32);
            if (!m_texture)
                return false;
            const std::vector<uint32_t> texels = SpriteTexels();
            return SDL_UpdateTexture(m_texture, nullptr, texels.data(), 32 * 4) == 0
                   && SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_BLEND) == 0;
        }

        // One frame: cleared, each sprite copied, presented; false once the window is closed.
        bool frame(const MovingSprites* sprites)
        {
            SDL_Event event;
            while (SDL_PollEvent(&event))
            {
                if (event.type == SDL_QUIT)
                    return false;
            }
            SDL_SetRenderDrawColor(m_renderer, 11, 22, 33, 255);
            SDL_RenderClear(m_renderer);
            if (sprites)
            {
                for (const MovingSprites::Sprite& s : sprites->sprites())
                {
                    const SDL_FRect place{ s.x, s.y, MovingSprites::Side, MovingSprites::Side };
                    SDL_RenderCopyF(m_renderer, m_texture, nullptr, &place);
                }
            }
            SDL_RenderPresent(m_renderer);
            return true;
        }

    private:
        SDL_Window* m_window = nullptr;
        SDL_Renderer* m_renderer = nullptr;
        SDL_Texture* m_texture = nullptr;
    };
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Peer peer;
    // The first frame draws one sprite, as the limit's does.
    const MovingSprites first(1, float(Width), float(Height));
    if (!peer.create() || !peer.frame(&first))
    {
        Report("failed", 1);
        return 1;
    }
    Report("startup_s", SinceProcessStart());
    Report("samples", 1);
    Report("empty_fps", FramesPerSecond([&] { return peer.frame(nullptr); }));
    for (const int count : SpriteCounts())
    {
        MovingSprites sprites(count, float(Width), float(Height));
        const double fps = FramesPerSecond([&] {
            sprites.step();
            return peer.frame(&sprites);
        });
        Report("sprites_per_s_" + std::to_string(count), fps * count);
    }
    Report("end_clock", WallClock());
    return 0;
}
