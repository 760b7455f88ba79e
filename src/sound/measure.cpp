// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "sound/measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A second-order Butterworth section's high pass at cutoff_hz with quality q.
Biquad high_pass_section(double cutoff_hz, double q) {
    const double w = 2 * pi * cutoff_hz / sample_rate_hz, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The K-weighted power of each frame, left and right summed (full scale 1.0).
std::vector<double> k_weighted_power(const Frames& frames, Speaker speaker) {
    // The standard's two stages at 48 kHz: a high shelf for the head, then a high pass; a
    // small speaker first, as two Butterworth sections (24 dB an octave under 200 Hz).
    std::array<Biquad, 2> shelf{}, high_pass{}, speaker_low{}, speaker_high{};
    for (int c = 0; c < 2; ++c) {
        shelf[c] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
        high_pass[c] = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
        speaker_low[c] = high_pass_section(200.0, 0.54119610);
        speaker_high[c] = high_pass_section(200.0, 1.30656296);
    }
    std::vector<double> power(frames.size() / 2);
    for (std::size_t i = 0; i < power.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < 2; ++c) {
            double x = frames[2 * i + c] / 32768.0;
            if (speaker == Speaker::small) x = speaker_high[c].step(speaker_low[c].step(x));
            const double y = high_pass[c].step(shelf[c].step(x));
            sum += y * y;
        }
        power[i] = sum;
    }
    return power;
}

// The mean power of each block of block_frames, every hop frames.
std::vector<double> block_powers(const std::vector<double>& power, std::size_t block, std::size_t hop) {
    std::vector<double> blocks;
    for (std::size_t at = 0; at + block <= power.size(); at += hop) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i) sum += power[i];
        blocks.push_back(sum / static_cast<double>(block));
    }
    return blocks;
}

double lufs_of(double mean_power) { return mean_power > 0 ? -0.691 + 10 * std::log10(mean_power) : -200.0; }

}  // namespace

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

double integrated_lufs(const Frames& frames, Speaker speaker) {
    constexpr std::size_t block = sample_rate_hz * 4 / 10;
    const std::vector<double> blocks = block_powers(k_weighted_power(frames, speaker), block, block / 4);
    const auto gated_mean = [&](double floor_lufs) {
        double sum = 0;
        int n = 0;
        for (const double b : blocks) {
            if (lufs_of(b) > floor_lufs) {
                sum += b;
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    };
    const double relative_gate = lufs_of(gated_mean(-70.0)) - 10.0;
    return lufs_of(gated_mean(std::max(-70.0, relative_gate)));
}

double loudness_range_lu(const Frames& frames) {
    const std::vector<double> blocks = block_powers(k_weighted_power(frames, Speaker::full_range), 3 * sample_rate_hz, sample_rate_hz / 10);
    std::vector<double> heard;
    for (const double b : blocks) {
        if (lufs_of(b) > -70.0) heard.push_back(b);
    }
    if (heard.empty()) return 0.0;
    double sum = 0;
    for (const double b : heard) sum += b;
    const double gate = lufs_of(sum / static_cast<double>(heard.size())) - 20.0;
    std::vector<double> levels;
    for (const double b : heard) {
        if (lufs_of(b) > gate) levels.push_back(lufs_of(b));
    }
    std::sort(levels.begin(), levels.end());
    const auto at = [&](double share) { return levels[static_cast<std::size_t>(std::lround(share * static_cast<double>(levels.size() - 1)))]; };
    return at(0.95) - at(0.10);
}

int first_sound(const Frames& frames) {
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        const int size = std::max(std::abs(static_cast<int>(frames[i])), std::abs(static_cast<int>(frames[i + 1])));
        if (size != 0) return size;
    }
    return 0;
}

double sounding_lufs(const Frames& frames, Speaker speaker) {
    const std::vector<double> power = k_weighted_power(frames, speaker);
    std::size_t first = 0, last = frames.size() / 2;
    while (first < last && frames[2 * first] == 0 && frames[2 * first + 1] == 0) ++first;
    while (last > first && frames[2 * last - 2] == 0 && frames[2 * last - 1] == 0) --last;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += power[i];
    return last > first ? lufs_of(sum / static_cast<double>(last - first)) : -200.0;
}

double a_weighted_db(const Frames& frames) {
    constexpr std::size_t window = 8192;
    const auto weight = [](double f) {
        const double f2 = f * f;
        const double r = 12194.0 * 12194.0 * f2 * f2 /
                         ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
        return r * r * 1.2589;  // +1 dB at 1 kHz is 0 dB
    };
    double sum = 0;
    std::size_t windows = 0;
    for (std::size_t at = 0; at + window <= frames.size() / 2; at += window, ++windows) {
        std::vector<std::complex<double>> buf(window);
        for (std::size_t i = 0; i < window; ++i) {
            const double s = (frames[2 * (at + i)] + frames[2 * (at + i) + 1]) / 65536.0;
            buf[i] = s * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / window));
        }
        fft(buf);
        for (std::size_t k = 1; k < window / 2; ++k) {
            sum += std::norm(buf[k]) * weight(static_cast<double>(k) * sample_rate_hz / window);
        }
    }
    // A full-scale sine gives (window / 4)^2 in its bin, spread over a Hann window's three.
    const double full_scale_sine = std::pow(window / 4.0, 2) * 1.5;
    return windows > 0 && sum > 0 ? 10 * std::log10(sum / static_cast<double>(windows) / full_scale_sine) : -200.0;
}

double inharmonic_db(const Frames& frames, double f0_hz) {
    constexpr std::size_t n = 32768;
    std::vector<std::complex<double>> buf(n);
    for (std::size_t i = 0; i < n && 2 * i + 1 < frames.size(); ++i) {
        // Blackman: its side lobes fall far enough that leakage stays under the aliasing we look for.
        const double x = 2 * pi * static_cast<double>(i) / n;
        buf[i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0 * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
    }
    fft(buf);
    constexpr double bin_hz = static_cast<double>(sample_rate_hz) / n;
    double harmonic = 0, other = 0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * bin_hz;
        const double h = std::round(f / f0_hz);
        const bool near_harmonic = std::abs(f - h * f0_hz) <= 5 * bin_hz;
        (near_harmonic ? harmonic : other) += std::norm(buf[k]);
    }
    return 10 * std::log10(other / (harmonic + other) + 1e-30);
}

double spectral_centroid_hz(const Frames& frames) {
    constexpr std::size_t n = 8192;
    std::vector<std::complex<double>> buf(n);
    for (std::size_t i = 0; i < n && 2 * i + 1 < frames.size(); ++i) buf[i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0;
    fft(buf);
    double weighted = 0, total = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double f = static_cast<double>(k) * sample_rate_hz / n;
        weighted += f * std::norm(buf[k]);
        total += std::norm(buf[k]);
    }
    return total > 0 ? weighted / total : 0.0;
}

double stereo_correlation(const Frames& frames) {
    double ll = 0, rr = 0, lr = 0;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        ll += static_cast<double>(frames[i]) * frames[i];
        rr += static_cast<double>(frames[i + 1]) * frames[i + 1];
        lr += static_cast<double>(frames[i]) * frames[i + 1];
    }
    return ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
}

ThemeShape theme_shape(const Theme& theme) {
    ThemeShape shape;
    Theme head = theme;
    const std::size_t loop = theme.loop_to < 0 ? 0 : static_cast<std::size_t>(theme.loop_to);
    head.order.resize(loop);
    const double pass = static_cast<double>(theme_pass_frames(theme)) / sample_rate_hz;
    shape.intro_s = loop == 0 ? 0.0 : static_cast<double>(theme_pass_frames(head)) / sample_rate_hz;
    shape.loop_s = pass - shape.intro_s;
    std::array<std::vector<std::uint8_t>, music_channels> cells;
    for (const std::uint8_t p : theme.order) {
        for (int c = 0; c < music_channels; ++c) {
            const auto& part = theme.patterns[p].cells[c];
            cells[c].insert(cells[c].end(), part.begin(), part.end());
        }
    }
    // Bars as strings of their cells, every part side by side.
    constexpr std::size_t bar_steps = 16;
    std::vector<std::string> bars;
    for (std::size_t at = 0; at + bar_steps <= cells[0].size(); at += bar_steps) {
        std::string bar;
        for (const auto& c : cells) bar.append(c.begin() + static_cast<std::ptrdiff_t>(at), c.begin() + static_cast<std::ptrdiff_t>(at + bar_steps));
        bars.push_back(std::move(bar));
    }
    shape.bars = static_cast<int>(bars.size());
    shape.distinct_bars = static_cast<int>(std::set<std::string>(bars.begin(), bars.end()).size());
    std::set<std::string> phrases;
    for (std::size_t b = 0; b + 4 <= bars.size(); b += 4) phrases.insert(bars[b] + bars[b + 1] + bars[b + 2] + bars[b + 3]);
    shape.distinct_phrases = static_cast<int>(phrases.size());
    return shape;
}

Theme solo_part(const Theme& theme, int part) {
    Theme solo = theme;
    for (int c = 0; c < tone_channels; ++c) {
        if (c != part) solo.channels[c].volume = 0;
    }
    if (part != tone_channels) {
        for (Layer& d : solo.drums) d.voice.volume = 0;
    }
    return solo;
}
