#pragma once
// What the engine's benchmark, the Direct3D 11 limit program and the SDL2 peer share: the clock, the start-up
// time, the moving sprites, the run's settings from the environment and the result file.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarn::bench
{
    // Seconds on the performance counter.
    inline double Now()
    {
        static const double frequency = [] {
            LARGE_INTEGER f;
            ::QueryPerformanceFrequency(&f);
            return double(f.QuadPart);
        }();
        LARGE_INTEGER t;
        ::QueryPerformanceCounter(&t);
        return double(t.QuadPart) / frequency;
    }

    // Seconds from the creation of this process until now.
    inline double SinceProcessStart()
    {
        FILETIME created{}, exited{}, kernel{}, user{}, now{};
        ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
        ::GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return double(ticks(now) - ticks(created)) / 1e7;
    }

    // An environment setting of the run; fallback when it is missing.
    inline std::string Setting(const char* name, const char* fallback)
    {
        const char* value = std::getenv(name);
        return value && *value ? value : fallback;
    }

    // The sprite counts of a run, from a comma-separated list ("1000,10000").
    inline std::vector<int> SpriteCounts()
    {
        std::vector<int> counts;
        const std::string list = Setting("ZARNET_BENCH_SPRITES", "1000,10000,40000,100000");
        std::size_t start = 0;
        while (start < list.size())
        {
            const std::size_t end = list.find(',', start);
            const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!item.empty())
                counts.push_back(std::atoi(item.c_str()));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return counts;
    }

    // Seconds each figure is measured for (after its warm-up).
    inline double MeasureSeconds() { return std::atof(Setting("ZARNET_BENCH_SECONDS", "1.0").c_str()); }

    // Frames each figure takes at least, however long they last: at the largest sprite count a
    // frame on the software rasteriser takes longer than the window, and two frames were too few
    // to tell one run from the next.
    inline int MinimumFrames()
    {
        const int frames = std::atoi(Setting("ZARNET_BENCH_FRAMES", "20").c_str());
        return frames < 2 ? 2 : frames;
    }

    // Seconds since 1970 on the system clock, which the script that runs the program shares: the
    // time the last figure was written, from which it measures the process's exit.
    inline double WallClock()
    {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        return double(ticks - 116444736000000000ull) / 1e7;
    }

    // One line "name value" appended to the result file of the run (ZARNET_BENCH_OUT).
    inline void Report(const std::string& name, double value)
    {
        const std::string path = Setting("ZARNET_BENCH_OUT", "bench-result.txt");
        if (FILE* file = std::fopen(path.c_str(), "a"))
        {
            std::fprintf(file, "%s %.6f\n", name.c_str(), value);
            std::fclose(file);
        }
    }

    // 32 x 32 sprites that move at their own speeds and bounce off the edges of the frame.
    class MovingSprites
    {
    public:
        static constexpr float Side = 32.0f;

        MovingSprites(int count, float width, float height) : m_width(width), m_height(height)
        {
            uint32_t state = 12345u;
            const auto next = [&state] {
                state = state * 1664525u + 1013904223u;
                return float(state >> 8) / float(1u << 24);
            };
            m_sprites.resize(std::size_t(count));
            for (Sprite& s : m_sprites)
                s = Sprite{ next() * (width - Side), next() * (height - Side), next() * 4 - 2, next() * 4 - 2 };
        }

        void step()
        {
            for (Sprite& s : m_sprites)
            {
                s.x += s.vx;
                s.y += s.vy;
                if (s.x < 0 || s.x > m_width - Side)
                    s.vx = -s.vx;
                if (s.y < 0 || s.y > m_height - Side)
                    s.vy = -s.vy;
            }
        }

        struct Sprite
        {
            float x, y, vx, vy;
        };
        const std::vector<Sprite>& sprites() const { return m_sprites; }

    private:
        float m_width, m_height;
        std::vector<Sprite> m_sprites;
    };

    // The sprite's texels, premultiplied nowhere: a white disc whose alpha falls off to its rim.
    inline std::vector<uint32_t> SpriteTexels()
    {
        std::vector<uint32_t> texels(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const float dx = x - 15.5f, dy = y - 15.5f;
                const float d = 1.0f - (dx * dx + dy * dy) / (16.0f * 16.0f);
                const uint32_t a = d <= 0 ? 0u : uint32_t(d * 255.0f);
                texels[std::size_t(y) * 32 + x] = (a << 24) | 0x00FFFFFFu;
            }
        return texels;
    }

    // Runs frames until the measuring time has passed and at least MinimumFrames() frames were
    // drawn, after a warm-up of a quarter second (at least one frame); the frames per second.
    template <class Frame> double FramesPerSecond(Frame&& frame)
    {
        const double warmUpEnd = Now() + 0.25;
        int warm = 0;
        while (Now() < warmUpEnd || warm < 1)
        {
            if (!frame())
                return 0.0;
            ++warm;
        }
        const double start = Now();
        const double seconds = MeasureSeconds();
        const int least = MinimumFrames();
        int frames = 0;
        double elapsed = 0.0;
        while (elapsed < seconds || frames < least)
        {
            if (!frame())
                return 0.0;
            ++frames;
            elapsed = Now() - start;
        }
        return frames / elapsed;
    }
}
