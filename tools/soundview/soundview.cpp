// SPDX-License-Identifier: MIT
// Renders every effect and theme of a sound data file to WAV, and draws each as a PNG:
// the waveform above, a spectrogram below (time across, pitch up, brighter is louder).
// Prints the quality figures of each: peak, DC offset, the first sample after silence,
// loudest step at a start or an end; then the tables to judge a change of music by: each
// theme's form, loudness (full range and on a small speaker), loudness range and parts,
// each cue against the world themes both ways, and the oscillators' aliasing note by note.
// With --session it draws a game's --wav recording instead, from retrace FIRST to LAST, and
// lists where each sound starts after a silence, by retrace, to set beside the game's events.
// With --tables it prints the theme and cue tables only, quickly, to tune a mix by.
//   tuvak_soundview GAME_DIR/data/sound.dat OUT_DIR
//   tuvak_soundview --tables GAME_DIR/data/sound.dat
//   tuvak_soundview --session SESSION.wav OUT.png [FIRST LAST]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/input.h"
#include "sound/measure.h"
#include "sound/render.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32_be(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32_be(png, crc32(png.data() + start, png.size() - start));
}

// RGB rows in a PNG whose deflate stream is stored blocks: larger files, no library.
void write_png(const fs::path& path, int w, int h, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y) * w * 3, rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * w * 3);
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(n & 0xFF);
        z.push_back(n >> 8);
        z.push_back(~n & 0xFF);
        z.push_back((~n >> 8) & 0xFF);
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (n == 0) break;
    }
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put_u32_be(z, (b << 16) | a);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    put_u32_be(ihdr, static_cast<std::uint32_t>(w));
    put_u32_be(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

void write_wav(const fs::path& path, const Frames& frames) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](unsigned v) {
        out.push_back(v & 0xFF);
        out.push_back((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(frames.size() * 2);
    tag("RIFF");
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(192000);
    u16(4);
    u16(16);
    tag("data");
    u32(bytes);
    for (const std::int16_t s : frames) u16(static_cast<std::uint16_t>(s));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// Waveform (mono, min to max per column) over a spectrogram on a log frequency scale
// from 50 Hz to 16 kHz, over 80 dB below full scale.
void draw(const fs::path& path, const Frames& frames) {
    constexpr int width = 1000, wave_h = 160, spec_h = 240, height = wave_h + spec_h;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    const auto px = [&](int x, int y, int r, int g, int b) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        rgb[i] = static_cast<std::uint8_t>(r);
        rgb[i + 1] = static_cast<std::uint8_t>(g);
        rgb[i + 2] = static_cast<std::uint8_t>(b);
    };
    const std::size_t n = frames.size() / 2;
    for (int x = 0; x < width; ++x) {
        const std::size_t a = n * x / width, b = std::max(a + 1, n * (x + 1) / width);
        int lo = 0, hi = 0;
        for (std::size_t i = a; i < b && i < n; ++i) {
            const int m = (frames[2 * i] + frames[2 * i + 1]) / 2;
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
        px(x, wave_h / 2, 60, 60, 60);
        for (int y = wave_h / 2 - hi * (wave_h / 2) / 32768; y <= wave_h / 2 - lo * (wave_h / 2) / 32768; ++y) {
            px(x, std::clamp(y, 0, wave_h - 1), 120, 220, 120);
        }
    }
    constexpr int window = 2048;
    for (int x = 0; x < width; ++x) {
        const std::size_t centre = n * x / width;
        std::vector<std::complex<double>> buf(window);
        for (int i = 0; i < window; ++i) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(centre) + i - window / 2;
            const double s = (k >= 0 && static_cast<std::size_t>(k) < n) ? (frames[2 * k] + frames[2 * k + 1]) / 65536.0 : 0.0;
            buf[i] = s * (0.5 - 0.5 * std::cos(2 * M_PI * i / window));
        }
        fft(buf);
        for (int y = 0; y < spec_h; ++y) {
            const double f = 50.0 * std::pow(16000.0 / 50.0, static_cast<double>(y) / spec_h);
            const std::size_t bin = static_cast<std::size_t>(f * window / 48000.0);
            // A full-scale sine reads 0 dB.
            const double db = 20 * std::log10(std::abs(buf[bin]) / (window / 4.0) + 1e-9);
            const double v = std::clamp((db + 80) / 80, 0.0, 1.0);
            px(x, height - 1 - y, static_cast<int>(255 * std::min(1.0, v * 1.6)), static_cast<int>(255 * v * v),
               static_cast<int>(120 * (1 - v) * v * 4 > 255 ? 255 : 120 * (1 - v) * v * 4));
        }
    }
    write_png(path, width, height, rgb);
}

int max_step(const Frames& f, std::size_t from_frame, std::size_t to_frame) {
    int step = 0;
    for (std::size_t i = std::max<std::size_t>(from_frame, 1); i < to_frame && 2 * i + 1 < f.size(); ++i) {
        for (int c = 0; c < 2; ++c) step = std::max(step, std::abs(f[2 * i + c] - f[2 * (i - 1) + c]));
    }
    return step;
}

struct Figures {
    int peak = 0;
    double dc = 0;
    int first = 0;      // the first sample that sounds
    int edge_step = 0;  // largest |sample| at the first and after the last sound
};

Figures measure(const Frames& f) {
    Figures r;
    double sum = 0;
    for (const std::int16_t s : f) {
        r.peak = std::max(r.peak, std::abs(static_cast<int>(s)));
        sum += s;
    }
    r.dc = f.empty() ? 0 : sum / static_cast<double>(f.size());
    r.first = first_sound(f);
    std::size_t first = 0, last = f.size();
    while (first < f.size() && f[first] == 0) ++first;
    while (last > 0 && f[last - 1] == 0) --last;
    if (first < f.size()) r.edge_step = std::max(std::abs(static_cast<int>(f[first])), std::abs(static_cast<int>(f[last - 1])));
    return r;
}

constexpr std::int64_t frames_per_retrace = 800;

// A WAV as the game writes it: a 44-byte header, then 16-bit stereo frames.
int draw_session(const char* wav_file, const char* png_file, std::int64_t first, std::int64_t last) {
    std::ifstream in(wav_file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        std::fprintf(stderr, "%s: not a WAV the game wrote\n", wav_file);
        return 1;
    }
    const std::int64_t total = static_cast<std::int64_t>(bytes.size() - 44) / 4 / frames_per_retrace;
    if (last < 0 || last > total) last = total;
    if (first < 0 || first >= last) {
        std::fprintf(stderr, "%s: no retraces between %lld and %lld (it holds %lld)\n", wav_file,
                     static_cast<long long>(first), static_cast<long long>(last), static_cast<long long>(total));
        return 1;
    }
    Frames frames;
    for (std::int64_t i = 2 * first * frames_per_retrace; i < 2 * last * frames_per_retrace; ++i) {
        const auto at = static_cast<std::size_t>(44 + 2 * i);
        frames.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                   static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    draw(png_file, frames);
    const Figures f = measure(frames);
    std::printf("retraces %lld to %lld: peak %d, dc %.2f\nsounds starting after 10 ms of silence (retrace +frame):\n",
                static_cast<long long>(first), static_cast<long long>(last), f.peak, f.dc);
    std::int64_t quiet = 480;
    for (std::size_t i = 0; 2 * i + 1 < frames.size(); ++i) {
        if (frames[2 * i] == 0 && frames[2 * i + 1] == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= 480) {
            const std::int64_t at = first * frames_per_retrace + static_cast<std::int64_t>(i);
            std::printf("  %lld +%lld\n", static_cast<long long>(at / frames_per_retrace),
                        static_cast<long long>(at % frames_per_retrace));
        }
        quiet = 0;
    }
    return 0;
}

// Form, loudness (one pass, at full volume) full range and on a small speaker, loudness
// range, and the level of each part alone.
void print_theme_table(const SoundBank& bank) {
    std::printf("\n%-14s %6s %6s %5s %8s %8s %7s %7s %5s %6s %6s %6s %6s %6s\n", "theme", "intro", "loop", "bars", "distinct",
                "phrases", "LUFS", "LUFS-hp", "LRA", "lead", "harm", "bass", "drums", "L/R");
    for (std::size_t m = 0; m < music_count; ++m) {
        const Theme& theme = bank.themes[m];
        const ThemeShape shape = theme_shape(theme);
        const std::int64_t pass = theme_pass_frames(theme);
        const Frames all = render_music(bank, static_cast<Music>(m), pass);
        std::array<double, music_channels> part_db{};
        for (int p = 0; p < music_channels; ++p) {
            SoundBank solo = bank;
            solo.themes[m] = solo_part(theme, p);
            part_db[p] = a_weighted_db(render_music(solo, static_cast<Music>(m), pass));
        }
        std::printf("%-14s %6.1f %6.1f %5d %8d %8d %7.1f %7.1f %5.1f %6.1f %6.1f %6.1f %6.1f %6.3f\n",
                    std::string(music_names[m]).c_str(), shape.intro_s, shape.loop_s, shape.bars, shape.distinct_bars,
                    shape.distinct_phrases, integrated_lufs(all), integrated_lufs(all, Speaker::small), loudness_range_lu(all),
                    part_db[0], part_db[1], part_db[2], part_db[3], stereo_correlation(all));
    }
    std::printf("(LUFS-hp: through a 200 Hz high pass, as a small speaker plays it; LRA in LU;\n"
                " parts in dB A-weighted against a full-scale sine; L/R: 1 is mono)\n");
}

// How loud each cue sounds while it sounds, against each world's theme, full range and on a
// small speaker: what a player hears of it over the music of that world's stages.
void print_cue_table(const SoundBank& bank) {
    std::array<std::array<double, 3>, 2> world_lufs{};
    for (int w = 0; w < 3; ++w) {
        const Music music = static_cast<Music>(static_cast<int>(Music::world1) + w);
        const Frames pass = render_music(bank, music, theme_pass_frames(bank.themes[static_cast<int>(music)]));
        world_lufs[0][w] = integrated_lufs(pass);
        world_lufs[1][w] = integrated_lufs(pass, Speaker::small);
    }
    std::printf("\n%-20s %7s %7s %8s %8s %8s %8s %8s %8s\n", "cue", "LUFS", "LUFS-hp", "-world1", "-world2", "-world3", "hp-w1",
                "hp-w2", "hp-w3");
    const auto row = [&](const std::string& name, const Frames& f) {
        const double full = sounding_lufs(f), small = sounding_lufs(f, Speaker::small);
        std::printf("%-20s %7.1f %7.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", name.c_str(), full, small, full - world_lufs[0][0],
                    full - world_lufs[0][1], full - world_lufs[0][2], small - world_lufs[1][0], small - world_lufs[1][1],
                    small - world_lufs[1][2]);
    };
    for (std::size_t c = 0; c < cue_count; ++c) {
        const bool bounce = c == static_cast<std::size_t>(Cue::pod_bounce);
        for (int count = 0; count <= (bounce ? 3 : 0); ++count) {
            row(std::string(cue_names[c]) + (bounce ? " " + std::to_string(count) : ""), render_effect(bank, static_cast<Cue>(c), count));
        }
    }
    // The stage-clear jingle as it sounds in each world, from the message to its last note.
    const std::int64_t jingle = theme_pass_frames(bank.themes[static_cast<int>(Music::stage_cleared)]);
    for (int w = 0; w < 3; ++w) {
        row("stage_cleared in " + std::to_string(w + 1),
            render_music_after(bank, static_cast<Music>(static_cast<int>(Music::world1) + w), Music::stage_cleared, jingle));
    }
}

// Steady notes of each wave: energy away from the harmonics, in dB. Also renders a slide
// (C4 to C7 over 2 s) and a vibrato (C6, 100 cents at 6 Hz) of each, where folded partials
// show as lines running against the harmonics.
void print_oscillator_table(const fs::path& out) {
    fs::create_directories(out);
    struct Osc {
        const char* name;
        Wave wave;
        int duty;
    };
    constexpr std::array<Osc, 4> oscillators{{{"pulse 12%", Wave::pulse, 32}, {"pulse 25%", Wave::pulse, 64},
                                              {"pulse 50%", Wave::pulse, 128}, {"saw", Wave::saw, 128}}};
    constexpr std::array<int, 6> notes{48, 60, 72, 84, 88, 96};
    std::printf("\n%-10s %7s %7s %7s %7s %7s %7s  (dB)\n", "aliasing", "C3", "C4", "C5", "C6", "E6", "C7");
    for (const Osc& o : oscillators) {
        VoiceSpec v;
        v.wave = o.wave;
        v.duty = static_cast<std::uint8_t>(o.duty);
        v.volume = 100;
        v.sustain = 100;
        v.attack_ms = 1;
        std::printf("%-10s", o.name);
        for (const int n : notes) {
            const double f0 = 440.0 * std::pow(2.0, (n - 69) / 12.0);
            // Past the attack, so only the steady note is measured.
            Frames f = render_note(v, n, 0, 32768 + 480);
            f.erase(f.begin(), f.begin() + 960);
            std::printf(" %7.1f", inharmonic_db(f, f0));
        }
        std::printf("\n");
        std::string stem = o.name;
        std::replace(stem.begin(), stem.end(), ' ', '_');
        std::erase(stem, '%');
        const Frames slide = render_note(v, 60, 96, 2 * sample_rate_hz);
        write_wav(out / (stem + "_slide.wav"), slide);
        draw(out / (stem + "_slide.png"), slide);
        v.vibrato_cents = 100;
        v.vibrato_centihz = 600;
        const Frames vibrato = render_note(v, 84, 0, 2 * sample_rate_hz);
        write_wav(out / (stem + "_vibrato.wav"), vibrato);
        draw(out / (stem + "_vibrato.png"), vibrato);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--session") {
        const std::int64_t first = argc >= 5 ? std::atoll(argv[4]) : 0;
        const std::int64_t last = argc >= 6 ? std::atoll(argv[5]) : -1;
        return draw_session(argv[2], argv[3], first, last);
    }
    const bool tables_only = argc == 3 && std::string(argv[1]) == "--tables";
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: %s SOUND_DATA_FILE OUT_DIR\n       %s --tables SOUND_DATA_FILE\n"
                     "       %s --session SESSION.wav OUT.png [FIRST LAST]\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const Result<SoundBank> loaded = load_sound_bank(argv[tables_only ? 2 : 1]);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    const SoundBank& bank = loaded.value();
    if (tables_only) {
        print_theme_table(bank);
        print_cue_table(bank);
        return 0;
    }
    const fs::path out = argv[2];
    fs::create_directories(out / "effects");
    fs::create_directories(out / "music");
    std::printf("%-20s %8s %6s %8s %6s  %s\n", "sound", "seconds", "peak", "dc", "first", "edge step");
    // For a looping theme, the edge column shows the largest step within 10 ms of the
    // seam against the largest anywhere in the first pass.
    const auto report = [&](const fs::path& stem, const std::string& name, const Frames& frames, std::int64_t seam) {
        write_wav(stem.string() + ".wav", frames);
        draw(stem.string() + ".png", frames);
        const Figures f = measure(frames);
        const std::size_t at = static_cast<std::size_t>(seam);
        const std::string edge = seam > 0 ? "seam " + std::to_string(max_step(frames, at - 480, at + 480)) + " of " +
                                                 std::to_string(max_step(frames, 0, at))
                                           : std::to_string(f.edge_step);
        std::printf("%-20s %8.2f %6d %8.2f %6d  %s\n", name.c_str(), static_cast<double>(frames.size()) / 96000.0, f.peak, f.dc,
                    f.first, edge.c_str());
    };
    for (std::size_t c = 0; c < cue_count; ++c) {
        const std::string name(cue_names[c]);
        report(out / "effects" / name, name, render_effect(bank, static_cast<Cue>(c), c == static_cast<std::size_t>(Cue::pod_bounce) ? 3 : 0), 0);
    }
    for (std::size_t m = 0; m < music_count; ++m) {
        const std::string name(music_names[m]);
        const Theme& theme = bank.themes[m];
        // A looping theme twice round, so the seam at the loop shows; a stinger to its end.
        const std::int64_t pass = theme_pass_frames(theme);
        const std::int64_t frames = theme.loop_to >= 0 ? 2 * pass : pass + sample_rate_hz;
        report(out / "music" / name, name, render_music(bank, static_cast<Music>(m), frames), theme.loop_to >= 0 ? pass : 0);
    }
    print_theme_table(bank);
    print_cue_table(bank);
    print_oscillator_table(out / "oscillators");
    return 0;
}
