// orv-mkmedia: makes a test media file by hand with the same generator the
// tests use.
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* kUsage =
    "usage: orv-mkmedia [options] OUTPUT\n"
    "       orv-mkmedia --damage truncated|garbage|middle|header|empty SOURCE OUTPUT\n"
    "       orv-mkmedia --probe FILE\n"
    "options:\n"
    "  --format NAME        muxer name (default: from the extension)\n"
    "  --duration SECONDS   default 2\n"
    "  --size WxH           default 320x240\n"
    "  --rate N[/D]         frame rate, default 25\n"
    "  --vcodec NAME        default mpeg4\n"
    "  --pix-fmt NAME       default: chosen for the encoder\n"
    "  --vbitrate BPS       default: fixed quality\n"
    "  --gop N              default 12\n"
    "  --no-video\n"
    "  --acodec NAME        default aac\n"
    "  --sample-rate HZ     default 44100\n"
    "  --channels N         default 2\n"
    "  --tone HZ            default 440\n"
    "  --abitrate BPS       default: encoder's\n"
    "  --no-audio\n"
    "  --tag KEY=VALUE      container metadata, repeatable\n"
    "  --vlang, --alang, --slang CODE   stream language\n"
    "  --cover mjpeg|png    add an attached picture\n"
    "  --sub START,END,TEXT add a subtitle cue (seconds), repeatable\n"
    "  --sub-codec NAME     default: mov_text, subrip or webvtt by container\n"
    "  --srt                write the cues to OUTPUT as SubRip instead\n";

// Accepts "25" as 25/1 and "30000/1001" as it stands. Text left after the last number parsed, as
// in "25x", is refused, and so is "25/", whose missing denominator reads as 0. *out is written on
// success alone.
bool parse_rate(const std::string& s, AVRational* out) {
    const size_t slash = s.find('/');
    char* end = nullptr;
    const long num = std::strtol(s.c_str(), &end, 10);
    long den = 1;
    if (slash != std::string::npos) den = std::strtol(s.c_str() + slash + 1, &end, 10);
    if (num <= 0 || den <= 0 || *end) return false;
    *out = AVRational{static_cast<int>(num), static_cast<int>(den)};
    return true;
}

// Cuts at the first two commas, so the text may hold more of them: "0.5,1.5,Hi, you" gives 0.5,
// 1.5 and "Hi, you".
bool parse_cue(const std::string& s, testmedia::Cue* out) {
    const size_t a = s.find(',');
    // Without a first comma b takes the same npos, so the one test below covers both missing
    // commas.
    const size_t b = a == std::string::npos ? a : s.find(',', a + 1);
    if (b == std::string::npos) return false;
    out->start = std::atof(s.substr(0, a).c_str());
    out->end = std::atof(s.substr(a + 1, b - a - 1).c_str());
    out->text = s.substr(b + 1);
    // Refuses empty and reversed spans. Times that are not numbers read as 0 through atof, so
    // "a,b,text" fails here too.
    return out->end > out->start;
}

// Returns the exit status. A file that cannot be opened gives 1; an error met later, while reading
// packets, is printed at the end along with the counts reached, and the status stays 0.
int probe(const std::string& path) {
    // Count::Frames makes probe_media read the file to its end and decode it, which is what fills
    // in the frame, sample and error counts.
    const testmedia::MediaInfo info = testmedia::probe_media(path, testmedia::Count::Frames);
    if (!info.opened) {
        std::cerr << info.error << "\n";
        return 1;
    }
    std::cout << "format " << info.format_name << ", duration " << info.duration << " s\n";
    for (const auto& [k, v] : info.tags) std::cout << "  tag " << k << "=" << v << "\n";
    for (const testmedia::StreamInfo& s : info.streams) {
        const char* type = av_get_media_type_string(s.type);
        std::cout << "stream " << s.index << ": " << (type ? type : "?") << " " << s.codec_name;
        if (s.type == AVMEDIA_TYPE_VIDEO)
            std::cout << " " << s.width << "x" << s.height << " " << s.pixel_format << " "
                      << s.frame_rate.num << "/" << s.frame_rate.den << " fps";
        if (s.type == AVMEDIA_TYPE_AUDIO)
            std::cout << " " << s.sample_rate << " Hz " << s.channel_layout << " " << s.sample_format;
        std::cout << ", packets " << s.packets << ", frames " << s.frames;
        // A negative count means samples were not counted; count_streams starts the count at 0
        // just for audio streams whose decoder opened.
        if (s.samples >= 0) std::cout << ", samples " << s.samples;
        std::cout << ", " << s.first_time << ".." << s.end_time << " s";
        if (s.disposition & AV_DISPOSITION_ATTACHED_PIC) std::cout << ", attached picture";
        if (s.decode_errors || s.corrupt_frames)
            std::cout << ", errors " << s.decode_errors << ", corrupt " << s.corrupt_frames;
        std::cout << "\n";
        for (const auto& [k, v] : s.tags) std::cout << "  tag " << k << "=" << v << "\n";
    }
    if (!info.error.empty()) std::cout << "error: " << info.error << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps the libraries' warnings and progress notes out of the output while their errors still
    // show.
    av_log_set_level(AV_LOG_ERROR);
    testmedia::MediaSpec spec;
    bool srt = false;
    std::string output;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Ends the program with status 2 when the value is missing, so the branches below use the
        // result without a check.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--probe") {
            // Acts at once: arguments after the file name are not looked at, and options given
            // before it have no effect.
            return probe(next());
        } else if (a == "--damage") {
            // Three separate statements fix the order in which the arguments are taken; as
            // arguments of one call, the order of the next() calls would be unspecified.
            const std::string kind = next();
            const std::string src = next();
            const std::string dst = next();
            testmedia::DamageKind k;
            if (kind == "truncated") k = testmedia::DamageKind::Truncated;
            else if (kind == "garbage") k = testmedia::DamageKind::Garbage;
            else if (kind == "middle") k = testmedia::DamageKind::MiddleOverwritten;
            else if (kind == "header") k = testmedia::DamageKind::HeaderDestroyed;
            else if (kind == "empty") k = testmedia::DamageKind::Empty;
            else {
                std::cerr << "unknown damage kind " << kind << "\n";
                return 2;
            }
            if (!testmedia::make_damaged(src, dst, k, &error)) {
                std::cerr << error << "\n";
                return 1;
            }
            return 0;
        } else if (a == "--format") {
            spec.format = next();
        } else if (a == "--duration") {
            // Text that is not a number becomes 0, which make_media then refuses because the
            // duration must be positive.
            spec.duration = std::atof(next().c_str());
        } else if (a == "--size") {
            const std::string v = next();
            // Both numbers must be found. They go straight into spec, and the lower limit of 16x16
            // is checked later, when make_media runs.
            if (std::sscanf(v.c_str(), "%dx%d", &spec.width, &spec.height) != 2) {
                std::cerr << "bad size " << v << "\n";
                return 2;
            }
        } else if (a == "--rate") {
            const std::string v = next();
            if (!parse_rate(v, &spec.frame_rate)) {
                std::cerr << "bad rate " << v << "\n";
                return 2;
            }
        } else if (a == "--vcodec") {
            spec.video_codec = next();
        } else if (a == "--pix-fmt") {
            spec.pixel_format = next();
        } else if (a == "--vbitrate") {
            // With 0 or a negative value the writer leaves the bit rate alone and uses a fixed
            // quantiser for the codecs that take one.
            spec.video_bit_rate = std::atoll(next().c_str());
        } else if (a == "--gop") {
            spec.gop = std::atoi(next().c_str());
        } else if (a == "--no-video") {
            spec.video = false;
        } else if (a == "--acodec") {
            spec.audio_codec = next();
        } else if (a == "--sample-rate") {
            spec.sample_rate = std::atoi(next().c_str());
        } else if (a == "--channels") {
            spec.channels = std::atoi(next().c_str());
        } else if (a == "--tone") {
            spec.tone_hz = std::atof(next().c_str());
        } else if (a == "--abitrate") {
            spec.audio_bit_rate = std::atoll(next().c_str());
        } else if (a == "--no-audio") {
            spec.audio = false;
        } else if (a == "--tag") {
            const std::string v = next();
            const size_t eq = v.find('=');
            // The key must not be empty, but the value may be, and it may contain further equals
            // signs: "a=b=c" stores "b=c" under "a".
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "bad tag " << v << "\n";
                return 2;
            }
            // Giving the same key again replaces the earlier value.
            spec.tags[v.substr(0, eq)] = v.substr(eq + 1);
        } else if (a == "--vlang") {
            spec.video_language = next();
        } else if (a == "--alang") {
            spec.audio_language = next();
        } else if (a == "--slang") {
            spec.subtitle_language = next();
        } else if (a == "--cover") {
            spec.cover_art = true;
            spec.cover_codec = next();
        } else if (a == "--sub") {
            testmedia::Cue c;
            const std::string v = next();
            if (!parse_cue(v, &c)) {
                std::cerr << "bad cue " << v << " (want START,END,TEXT)\n";
                return 2;
            }
            // Cues are kept in the order given. make_media sorts its own copy by start time, while
            // write_srt numbers them as they stand here.
            spec.subtitles.push_back(c);
        } else if (a == "--sub-codec") {
            spec.subtitle_codec = next();
        } else if (a == "--srt") {
            srt = true;
        } else if (!a.empty() && a[0] == '-') {
            // A lone "-" ends up here as well, so it cannot be used as an output name.
            std::cerr << "unknown option " << a << "\n" << kUsage;
            return 2;
        } else if (output.empty()) {
            output = a;
        } else {
            std::cerr << "more than one output given\n";
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    spec.path = output;
    // With --srt only the output path and the cues matter; the other media options are parsed but
    // not used, and the checks of make_media do not run. Without cues the result is an empty file.
    const bool ok = srt ? testmedia::write_srt(output, spec.subtitles, &error)
                        : testmedia::make_media(spec, &error);
    if (!ok) {
        std::cerr << "orv-mkmedia: " << error << "\n";
        return 1;
    }
    return 0;
}
