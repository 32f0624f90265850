// Stand-in for the output-format dialog, the row and the Save Location
// dialog in the front-end tests: the choice they leave in the application.
#pragma once

#include "app/BrannochApp.h"
#include "app/frontend.h"

namespace test_support {

struct OutputChoice {
    const wchar_t *format = L"MP4";
    const wchar_t *target = L"";
    const wchar_t *videoCodec = L"Auto";
    const wchar_t *audioCodec = L"Auto";
    const wchar_t *frameRate = L"";
    const wchar_t *resolution = L"Same as source";
    const wchar_t *quality = L"";
    const wchar_t *bitrate = L"Auto";
    const wchar_t *sampleRate = L"Auto";
    const wchar_t *channel = L"Auto";
    const wchar_t *device = L"";
    int tab = 1;
};

inline void apply_output_choice(const OutputChoice &c)
{
    CBrannochApp &app = theApp;
    AdvancedSet s;
    s.m_strVideoCodec = c.videoCodec;
    s.m_strAudioCodec = c.audioCodec;
    s.m_strFrameRate = c.frameRate;
    s.m_strResolution = c.resolution;
    s.m_strQuality = c.quality;
    s.m_strBitrate = c.bitrate;
    s.m_strSampleRate = c.sampleRate;
    s.m_strChannel = c.channel;
    s.m_strFormat = c.format;
    s.m_strDevice = c.device;
    app.m_stOutputSettings = s;
    app.m_nOutputTab = c.tab;
    app.m_strOutputFormat = c.format;
    app.m_strTargetInfo = c.target;
    // What Convert and the destination dialog's Save leave, nothing more.
    app.m_stDefaultOutput = DefaultJobSettings();
    WriteSavedJobDefaults(app);
}

} // namespace test_support
