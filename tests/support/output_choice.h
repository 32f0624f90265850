// Stand-in for the output-format dialog, the row and the Save Location
// dialog in the front-end tests: the choice they leave in the application.
#pragma once

#include "app/BrannochApp.h"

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
    FileOutputSet &d = app.m_stDefaultOutput;
    d = FileOutputSet();
    d.m_strSpare = d.m_strFormat = d.m_strAudioCodec = L"Auto";
    d.m_strVideoCodec = s.m_strVideoCodec.IsEmpty() ? CString(L"Auto") : s.m_strVideoCodec;
    d.m_dFrameRate = 25.0;
    d.m_nAudioBitrate = 128;
    d.m_nSampleRate = 44100;
    d.m_nChannels = 2;
    d.m_nVideoStream = d.m_nAudioStream = -1;
}

} // namespace test_support
