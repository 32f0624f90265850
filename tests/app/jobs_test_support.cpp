/*
 * Gives a suite of job tests a temporary world of its own: set-up makes the folders, points the
 * environment and the registry store into them and writes the install path there. Before each test
 * the global application object returns to a known state, because tests set its flags directly and
 * one front-end pass then turns them into argument lists for the engine. The remaining helpers
 * measure what came out, by packet times, GIF blocks or decoded samples. A window and a message
 * loop let a test wait for a job that reports its end by message.
 */
#include "tests/app/jobs_test_support.h"

#include "app/job_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/product_info.h"
#include "engine/ffmpeg.h"
#include "tests/support/engine_runs.h"
#include "platform/sys/registry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace jobs_test {

// One pointer serves the suites of this fixture and those derived from it, so it is valid only
// between a suite's set-up and its tear-down; the path helpers dereference it unchecked.
testmedia::TempDir* JobsTest::root_ = nullptr;

CString W(const std::string& utf8) { return CString::FromUtf8(utf8); }
std::string N(const CString& wide) { return wide.ToUtf8(); }

std::vector<std::string> Narrow(const EngineArgList& list) {
  std::vector<std::string> out;
  for (const CString& e : list) out.push_back(N(e));
  return out;
}

void JobsTest::SetUpTestSuite() {
  av_log_set_level(AV_LOG_ERROR);
  root_ = new testmedia::TempDir;
  const std::string r = root_->dir();
  for (const char* d : {"/home", "/data", "/config", "/cache", "/media", "/out"})
    std::filesystem::create_directories(r + d);
  // The final 1 replaces values inherited from the user's session, which would otherwise keep the
  // jobs writing to the real home.
  setenv("HOME", (r + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
  // Characters that end options and filters, in the install folder's name:
  // the copies made there must still reach the engine's filters intact.
  std::filesystem::create_directories(InstallFolder());
  // The store has to move before the key is created, or the install path would be written to the
  // store in use until then.
  orv::platform::SetRegistryStorePath(r + "/registry");
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKeyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const CString path = W(InstallFolder());
  // REG_SZ data is counted in bytes with its terminator: a path of 20 characters is passed as 21 *
  // sizeof(wchar_t).
  ASSERT_EQ(RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.GetString()),
                           static_cast<DWORD>((path.GetLength() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void JobsTest::TearDownTestSuite() {
  orv::platform::SetRegistryStorePath("");
  delete root_;
  root_ = nullptr;
}

void JobsTest::SetUp() {
  CBrannochApp& app = theApp;
  // theApp outlives each test, so a flag left at 1 would change the form of the next test's list.
  for (int* flag : {&app.m_bFrameGrabJob, &app.m_bGifJob, &app.m_bMetadataJob, &app.m_bOverlayJob, &app.m_bSubtitleJob,
                    &app.m_bTrimSaveJob, &app.m_bAudioApplyJob, &app.m_bMergeJob, &app.m_bMergePerFile,
                    &app.m_bTrimDelete, &app.m_bTrimMergeSegments, &app.m_bMergeAudioOnly, &app.m_nMergePart,
                    &app.m_bConverting, &app.m_bProbeFailed, &app.m_bGifFromVideo})
    *flag = 0;
  app.m_vecJobs.clear();
  app.m_arrTempFiles.RemoveAll();
  app.m_arrMergeParts.RemoveAll();
  app.m_arrMergePartNumbers.RemoveAll();
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrResultFiles.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();
  app.m_strOutputFolder = W(OutputFolder());
  app.m_strOutputFormat.Empty();
  app.m_strTargetInfo.Empty();
  // Shows up as "800k" after -b:v in the trim lists that the tests expect.
  app.m_llVideoBitrate = 800;
  app.m_stCurrentEffects = AllEffectApplied();
  dlg_.m_vecJobSettings.clear();
}

std::string JobsTest::Media(const std::string& name) { return root_->path("media/" + name); }

std::string JobsTest::Clip(const std::string& name, double seconds,
                           const std::function<void(testmedia::MediaSpec&)>& edit) {
  const std::string path = Media(name);
  // The name alone decides reuse: asking for an existing clip with another length or edit returns
  // the first one unchanged, so differing clips need differing names.
  if (std::filesystem::exists(path)) return path;
  testmedia::MediaSpec spec;
  spec.path = path;
  spec.duration = seconds;
  spec.width = 320;
  spec.height = 240;
  if (edit) edit(spec);
  std::string error;
  // An ASSERT cannot be used in a function that returns a value, so after a failure the path still
  // goes back to the caller.
  EXPECT_TRUE(testmedia::make_media(spec, &error)) << path << ": " << error;
  return path;
}

std::string JobsTest::VideosFolder() { return root_->path("data/orvandel/work/Videos"); }
std::string JobsTest::InstallFolder() { return root_->path("install it's: a,b;[c]"); }
std::string JobsTest::OutputFolder() { return root_->path("out"); }

std::vector<EngineArgList> JobsTest::BuildFor(const std::string& source) {
  CBrannochApp& app = theApp;
  dlg_.m_vecJobSettings.clear();
  dlg_.ClearCommandLines();
  dlg_.InitJobSettings();
  // A test may call this several times while SetUp runs once, so a failed probe of one source must
  // not carry over to the next.
  app.m_bProbeFailed = 0;
  dlg_.SetSourceFile(W(source));
  dlg_.m_strJobSource = W(source);
  dlg_.PrepareJobSettings();
  dlg_.AddJob(dlg_.m_stCurrentJob);
  dlg_.BuildAllCommandLines();
  // Returned by value, so a later pass, which clears the queue, leaves the caller's lists alone.
  return app.m_vecJobs;
}

int JobsTest::Run(const EngineArgList& list) {
  std::vector<std::string> args = Narrow(list);
  EXPECT_FALSE(args.empty());
  // Erasing the first element of an empty vector is undefined, so an empty list ends here with -1
  // after the recorded failure.
  if (args.empty()) return -1;
  args.erase(args.begin());  // the program name, which run_engine writes
  return test_support::run_engine(args);
}

namespace {

LRESULT CALLBACK JobOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_JOB_FINISHED) {
    orv::jobs::FinishJob(wParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND MakeJobOwner() {
  // A second registration of the same class name would fail, so the static initialiser makes it
  // happen once per process, however many owners are made.
  static const bool registered = [] {
    WNDCLASS wc{0, JobOwnerProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"JobOwner"};
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowEx(0, L"JobOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

bool ServeUntil(const std::function<bool()>& done, DWORD ceilingMs) {
  // Real time: window tests run on the driver's virtual clock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
  // The condition is tested before the clock, so one that already holds gives true even with a
  // ceiling of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // The wait ends after 50 ms at the latest, so a condition that changes without a message is
    // still noticed and the ceiling is still checked.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

double StreamSeconds(const std::string& path, AVMediaType type) {
  const testmedia::MediaInfo info = testmedia::probe_media(path, testmedia::Count::Packets);
  const testmedia::StreamInfo* s = info.find(type);
  // Measured from the stream's own first packet: one running from 1.4 s to 5.4 s lasts 4 s. A
  // missing stream gives -1.
  return s ? s->end_time - s->first_time : -1;
}

bool ReadGif(const std::string& path, GifInfo* info) {
  // Read whole: the test code is unoptimised and a GIF is megabytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg the file size; a failed open or a negative position gives an
  // empty buffer, which the signature check rejects.
  std::vector<unsigned char> b(in ? static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)) : 0);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()))) b.clear();
  if (b.size() < 13 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return false;
  // GIF numbers are little-endian: the bytes 0x40 0x01 make 320.
  auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
  info->width = u16(6);
  info->height = u16(8);
  std::size_t at = 13;
  // The low three bits give the colour table's size, three bytes an entry: 7 means 3 << 8, or 768
  // bytes to skip.
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  // Sub-blocks until the empty one.
  auto skipBlocks = [&](std::size_t p) {
    while (p < b.size() && b[p] != 0) p += b[p] + 1u;
    return p + 1;
  };
  while (at < b.size()) {
    // Only the trailer byte gives true. A truncated file ends in false, though info may already
    // hold some frames and delays.
    if (b[at] == 0x3B) return true;
    if (b[at] == 0x21 && at + 2 < b.size()) {
      const unsigned char label = b[at + 1];
      if (label == 0xF9 && at + 6 < b.size()) info->delays.push_back(u16(at + 4));
      if (label == 0xFF && at + 18 < b.size() && std::string(b.begin() + at + 3, b.begin() + at + 14) == "NETSCAPE2.0")
        info->loop = u16(at + 16);
      at = skipBlocks(at + 2);
    } else if (b[at] == 0x2C && at + 10 < b.size()) {
      ++info->frames;
      std::size_t p = at + 10;
      if (b[at + 9] & 0x80) p += 3u << ((b[at + 9] & 7) + 1);
      // The byte after the descriptor and its optional colour table is the LZW code size; the
      // sub-blocks start behind it.
      at = skipBlocks(p + 1);
    } else {
      return false;
    }
  }
  return false;
}

bool DecodeAudio(const std::string& path, std::vector<float>* samples, int* rate) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = false;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVCodec* codec = nullptr;
  int index = -1;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // The chain stops at the first step that fails. The pointers start as null and the free
  // functions accept null, so one clean-up serves every outcome.
  if (avformat_find_stream_info(fmt, nullptr) >= 0 &&
      (index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)) >= 0 &&
      (dec = avcodec_alloc_context3(codec)) && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0 &&
      avcodec_open2(dec, codec, nullptr) >= 0 &&
      swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, dec->sample_rate, &dec->ch_layout, dec->sample_fmt,
                          dec->sample_rate, 0, nullptr) >= 0 &&
      swr_init(swr) >= 0) {
    *rate = dec->sample_rate;
    // Emptying the decoder after each packet keeps it ready to accept the next one.
    auto drain = [&]() {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        std::vector<float> out(static_cast<std::size_t>(frame->nb_samples) + 256);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        const int n = swr_convert(swr, &dst, static_cast<int>(out.size()),
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (n > 0) samples->insert(samples->end(), out.begin(), out.begin() + n);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    // A null packet tells the decoder that the input has ended, which releases the frames it was
    // holding back.
    avcodec_send_packet(dec, nullptr);
    drain();
    ok = !samples->empty();
  }
  swr_free(&swr);
  avcodec_free_context(&dec);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return ok;
}

double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double ToneAmplitude(const std::vector<float>& samples, int rate, double hz) {
  const double w = 2 * M_PI * hz / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  for (float x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude at hz. A tone of amplitude A over n samples has magnitude A * n / 2, so 0.5
  // over 48000 samples gives 12000, and 2 * 12000 / 48000 is 0.5 again. Rounding can push the
  // power just below zero, hence the clamp.
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return samples.empty() ? 0 : 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

}  // namespace jobs_test
