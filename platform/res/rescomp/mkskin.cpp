// orv-mkskin <res dir>: draws the dark skin's images of res/ with cairo, one
// flat icon set in the skin's colours: background (96, 96, 108), frames
// (56, 56, 66), light text (176, 175, 180), accent (0, 126, 229).
// Button pictures are PNG with alpha; slider pieces are 24-bit BMP (thumbs
// drawn on magenta, the colour their (0, 0) pixel gives as transparent).
// The install folder's pictures (res/install) are drawn here too; the one
// JPEG among them is encoded with OpenCV.
#include <cairo.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/res/rescomp/mkres_io.h"

namespace {

using namespace orv::mkres;
namespace fs = std::filesystem;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBack{96 / 255.0, 96 / 255.0, 108 / 255.0};
constexpr Rgb kPanel{57 / 255.0, 57 / 255.0, 67 / 255.0};
constexpr Rgb kFrame{56 / 255.0, 56 / 255.0, 66 / 255.0};
constexpr Rgb kText{176 / 255.0, 175 / 255.0, 180 / 255.0};
constexpr Rgb kWhite{0.96, 0.96, 0.97};
constexpr Rgb kAccent{0, 126 / 255.0, 229 / 255.0};
constexpr Rgb kAccentLight{70 / 255.0, 165 / 255.0, 245 / 255.0};
constexpr Rgb kDark{34 / 255.0, 34 / 255.0, 40 / 255.0};
constexpr Rgb kRed{214 / 255.0, 64 / 255.0, 60 / 255.0};
constexpr Rgb kMagenta{1, 0, 1};

using Draw = std::function<void(cairo_t*, double w, double h)>;

void Set(cairo_t* c, Rgb k, double a = 1) { cairo_set_source_rgba(c, k.r, k.g, k.b, a); }

void RoundRect(cairo_t* c, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(c);
  cairo_arc(c, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(c, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(c, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(c, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(c);
}

void Line(cairo_t* c, double x0, double y0, double x1, double y1) {
  cairo_move_to(c, x0, y0);
  cairo_line_to(c, x1, y1);
}

void Text(cairo_t* c, const char* s, double cx, double cy, double size, bool bold = false) {
  cairo_select_font_face(c, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(c, size);
  cairo_text_extents_t e;
  cairo_text_extents(c, s, &e);
  cairo_move_to(c, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(c, s);
}

// Renders into an ARGB picture (straight alpha).
Pic Render(int w, int h, const Draw& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* c = cairo_create(s);
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  draw(c, w, h);
  cairo_destroy(c);
  cairo_surface_flush(s);
  Pic p{w, h, {}};
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      std::uint32_t a = v >> 24;
      auto un = [a](std::uint32_t ch) { return a ? std::min<std::uint32_t>(255, (ch * 255 + a / 2) / a) : 0; };
      p.px.push_back((a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF));
    }
  cairo_surface_destroy(s);
  return p;
}

bool WritePng(const fs::path& path, int w, int h, const Draw& draw) {
  fs::create_directories(path.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* c = cairo_create(s);
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  draw(c, w, h);
  cairo_destroy(c);
  bool ok = cairo_surface_write_to_png(s, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  std::printf("wrote %s\n", path.string().c_str());
  return ok;
}

bool WriteBmp(const fs::path& path, int w, int h, const Draw& draw) {
  Pic p = Render(w, h, draw);
  for (auto& v : p.px) v |= 0xFF000000u;
  return Write(path, Bmp(p, 24));
}

bool WriteJpeg(const fs::path& path, int w, int h, const Draw& draw) {
  Pic p = Render(w, h, draw);
  cv::Mat bgr(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = p.px[static_cast<std::size_t>(y) * w + x];
      bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    }
  std::vector<uchar> jpeg;
  if (!cv::imencode(".jpeg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90})) return false;
  return Write(path, Bytes(jpeg.begin(), jpeg.end()));
}

// ---- title-band and top-bar buttons: a rounded chip with a glyph ----
Draw Chip(Rgb fill, const std::function<void(cairo_t*, double, double)>& glyph) {
  return [fill, glyph](cairo_t* c, double w, double h) {
    RoundRect(c, 1, 1, w - 2, h - 2, 4);
    Set(c, fill);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_set_line_width(c, 2);
    glyph(c, w / 2, h / 2);
  };
}

void CloseGlyph(cairo_t* c, double x, double y) {
  Line(c, x - 5, y - 5, x + 5, y + 5);
  Line(c, x + 5, y - 5, x - 5, y + 5);
  cairo_stroke(c);
}
void MinGlyph(cairo_t* c, double x, double y) {
  Line(c, x - 6, y + 4, x + 6, y + 4);
  cairo_stroke(c);
}
void MenuGlyph(cairo_t* c, double x, double y) {
  for (int i = -1; i <= 1; ++i) Line(c, x - 7, y + 5 * i, x + 7, y + 5 * i);
  cairo_stroke(c);
}
void InfoGlyph(cairo_t* c, double x, double y) {
  cairo_arc(c, x, y, 8, 0, 2 * M_PI);
  cairo_set_line_width(c, 1.6);
  cairo_stroke(c);
  cairo_arc(c, x, y - 4, 1.3, 0, 2 * M_PI);
  cairo_fill(c);
  cairo_set_line_width(c, 2);
  Line(c, x, y - 0.5, x, y + 4.5);
  cairo_stroke(c);
}
void HelpGlyph(cairo_t* c, double x, double y) {
  cairo_arc(c, x, y, 8, 0, 2 * M_PI);
  cairo_set_line_width(c, 1.6);
  cairo_stroke(c);
  Text(c, "?", x, y + 0.5, 11, true);
}
void UpdateGlyph(cairo_t* c, double x, double y) {
  Line(c, x, y - 7, x, y + 3);
  cairo_move_to(c, x - 5, y - 1);
  cairo_line_to(c, x, y + 4);
  cairo_line_to(c, x + 5, y - 1);
  Line(c, x - 7, y + 7, x + 7, y + 7);
  cairo_stroke(c);
}

// ---- mode band: the icon alone, normal (dark) and active (accent); the
// window's label under the button names the mode ----
Draw Mode(bool active, const std::function<void(cairo_t*, double, double)>& icon) {
  return [=](cairo_t* c, double w, double h) {
    RoundRect(c, 1, 1, w - 2, h - 2, 6);
    Set(c, active ? kAccent : kPanel);
    cairo_fill(c);
    Set(c, active ? kWhite : kText);
    cairo_set_line_width(c, 2);
    icon(c, w / 2, h / 2);
  };
}
void FilmIcon(cairo_t* c, double x, double y) {
  RoundRect(c, x - 9, y - 7, 18, 14, 2);
  cairo_stroke(c);
  cairo_move_to(c, x - 3, y - 4);
  cairo_line_to(c, x + 4, y);
  cairo_line_to(c, x - 3, y + 4);
  cairo_close_path(c);
  cairo_fill(c);
}
void GifIcon(cairo_t* c, double x, double y) {
  RoundRect(c, x - 9, y - 8, 18, 16, 2);
  cairo_stroke(c);
  Text(c, "GIF", x, y, 7, true);
}
void TagIcon(cairo_t* c, double x, double y) {
  cairo_move_to(c, x - 9, y - 7);
  cairo_line_to(c, x + 1, y - 7);
  cairo_line_to(c, x + 9, y);
  cairo_line_to(c, x + 1, y + 7);
  cairo_line_to(c, x - 9, y + 7);
  cairo_close_path(c);
  cairo_stroke(c);
  cairo_arc(c, x - 4, y, 1.8, 0, 2 * M_PI);
  cairo_fill(c);
}

// A round badge for the message boxes.
Draw Badge(Rgb fill, const char* glyph) {
  return [=](cairo_t* c, double w, double h) {
    cairo_arc(c, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
    Set(c, fill);
    cairo_fill(c);
    Set(c, kWhite);
    Text(c, glyph, w / 2, h / 2, h * 0.6, true);
  };
}

// ---- small row-panel icons (light line art on transparent) ----
Draw Small(Rgb ink, const std::function<void(cairo_t*, double, double, double)>& g) {
  return [=](cairo_t* c, double w, double h) {
    Set(c, ink);
    cairo_set_line_width(c, 1.4);
    g(c, w / 2, h / 2, w / 2 - 1.5);
  };
}

// ---- slider pieces ----
// A flat track of height t centred in a w x h band of the background colour.
Draw Channel(Rgb track, double t, bool vertical = false) {
  return [=](cairo_t* c, double w, double h) {
    Set(c, kBack);
    cairo_paint(c);
    Set(c, track);
    if (vertical)
      RoundRect(c, (w - t) / 2, 0.5, t, h - 1, t / 2);
    else
      RoundRect(c, 0.5, (h - t) / 2, w - 1, t, t / 2);
    cairo_fill(c);
  };
}
Draw Thumb(Rgb ring, Rgb fill, Rgb under) {
  return [=](cairo_t* c, double w, double h) {
    Set(c, under);
    cairo_paint(c);
    double r = std::min(w, h) / 2 - 0.5;
    // A keyed thumb gets a hard edge: blended edge pixels would show the key.
    if (under.r == kMagenta.r && under.g == kMagenta.g && under.b == kMagenta.b)
      cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    cairo_arc(c, w / 2, h / 2, r, 0, 2 * M_PI);
    Set(c, ring);
    cairo_fill(c);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
    cairo_arc(c, w / 2, h / 2, r - 2.5, 0, 2 * M_PI);
    Set(c, fill);
    cairo_fill(c);
  };
}

// ---- player buttons, 20 x 20 on the background ----
Draw Player(const std::function<void(cairo_t*)>& g) {
  return [=](cairo_t* c, double w, double h) {
    Set(c, kBack);
    cairo_paint(c);
    cairo_arc(c, w / 2, h / 2, w / 2 - 0.5, 0, 2 * M_PI);
    Set(c, kPanel);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_set_line_width(c, 1.6);
    g(c);
  };
}
void Speaker(cairo_t* c) {
  cairo_move_to(c, 4.5, 8);
  cairo_line_to(c, 7, 8);
  cairo_line_to(c, 10.5, 5);
  cairo_line_to(c, 10.5, 15);
  cairo_line_to(c, 7, 12);
  cairo_line_to(c, 4.5, 12);
  cairo_close_path(c);
  cairo_fill(c);
}

// The skin grid of scroll-bar cells: rows normal, hot, pressed; columns up,
// down, thumb, track (vertical), left, right, thumb, track (horizontal).
// Cells are 13 pixels square; the thin bars have their own grid (ThinGrid).
Draw Grid(int cols) {
  return [=](cairo_t* c, double, double) {
    const Rgb rows[3] = {kPanel, Rgb{78 / 255.0, 78 / 255.0, 92 / 255.0}, kAccent};
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < cols; ++col) {
        double x = col * 13, y = r * 13;
        int kind = col % 9;
        Set(c, kFrame);
        cairo_rectangle(c, x, y, 13, 13);
        cairo_fill(c);
        if (kind == 3 || kind == 7 || kind == 8) continue;  // tracks
        // The thumb stands out of the dark lists it scrolls.
        const Rgb thumbs[3] = {{96 / 255.0, 96 / 255.0, 108 / 255.0}, {120 / 255.0, 120 / 255.0, 134 / 255.0}, kAccent};
        Set(c, (kind == 2 || kind == 6) ? thumbs[r] : rows[r]);
        RoundRect(c, x + 1.5, y + 1.5, 10, 10, 2.5);
        cairo_fill(c);
        Set(c, kText);
        cairo_set_line_width(c, 1.4);
        double cx = x + 6.5, cy = y + 6.5;
        switch (kind) {
          case 0: cairo_move_to(c, cx - 3, cy + 1.5); cairo_line_to(c, cx, cy - 1.5); cairo_line_to(c, cx + 3, cy + 1.5); break;
          case 1: cairo_move_to(c, cx - 3, cy - 1.5); cairo_line_to(c, cx, cy + 1.5); cairo_line_to(c, cx + 3, cy - 1.5); break;
          case 4: cairo_move_to(c, cx + 1.5, cy - 3); cairo_line_to(c, cx - 1.5, cy); cairo_line_to(c, cx + 1.5, cy + 3); break;
          case 5: cairo_move_to(c, cx - 1.5, cy - 3); cairo_line_to(c, cx + 1.5, cy); cairo_line_to(c, cx - 1.5, cy + 3); break;
          default: break;
        }
        cairo_stroke(c);
      }
  };
}

// The thin bars' grid: 7-pixel cells set pixel by pixel, since a 13-pixel
// design scaled down blurs every edge. Columns as in Grid (up, down, thumb,
// track, then left, right, thumb, track); rows normal, hot, pressed. The
// thumb's ends are rounded within their 3 pixels, which the bar keeps as caps
// while it tiles the middle row.
Draw ThinGrid() {
  return [](cairo_t* c, double w, double h) {
    constexpr int s = 7;
    const Rgb thumbs[3] = {{96 / 255.0, 96 / 255.0, 108 / 255.0}, {128 / 255.0, 128 / 255.0, 142 / 255.0}, kAccent};
    const Rgb glyphs[3] = {{112 / 255.0, 112 / 255.0, 126 / 255.0}, kText, kWhite};
    Set(c, kFrame);
    cairo_rectangle(c, 0, 0, w, h);
    cairo_fill(c);
    auto dot = [c](int x, int y) { cairo_rectangle(c, x, y, 1, 1); };
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 8; ++col) {
        const int kind = col % 4, x0 = col * s, y0 = r * s;
        const bool vertical = col < 4;
        // (a, b): a across the bar, b along it.
        auto at = [&](int a, int b) { vertical ? dot(x0 + a, y0 + b) : dot(x0 + b, y0 + a); };
        if (kind == 3) continue;  // the track: the cell's ground
        if (kind == 2) {
          Set(c, thumbs[r]);
          for (int b = 1; b <= 5; ++b)
            for (int a = 1; a <= 5; ++a)
              if (!((b == 1 || b == 5) && (a == 1 || a == 5))) at(a, b);
          cairo_fill(c);
          continue;
        }
        // An arrow: a 5-pixel triangle pointing to the bar's end.
        if (r == 2) {
          Set(c, kAccent);
          cairo_rectangle(c, x0, y0, s, s);
          cairo_fill(c);
        }
        Set(c, glyphs[r]);
        for (int step = 0; step < 3; ++step) {
          const int b = kind == 0 ? 2 + step : 4 - step;
          for (int a = 3 - step; a <= 3 + step; ++a) at(a, b);
        }
        cairo_fill(c);
      }
  };
}

// A 32-bit icon picture from a drawing.
Pic IconPic(int n, const Draw& d) { return Render(n, n, d); }

}  // namespace

bool DrawLaterWindowImages(const fs::path& dir);  // the block at the end

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv-mkskin <res dir>\n");
    return 1;
  }
  fs::path dir = fs::path(argv[1]);
  fs::path img = dir / "skin";
  bool ok = true;
  auto png = [&](int id, int w, int h, const Draw& d) {
    ok = WritePng(img / (std::to_string(id) + ".png"), w, h, d) && ok;
  };
  auto bmp = [&](int id, int w, int h, const Draw& d) {
    ok = WriteBmp(img / (std::to_string(id) + ".bmp"), w, h, d) && ok;
  };

  // Title band and top bar.
  png(196, 28, 22, Chip(kFrame, CloseGlyph));
  png(197, 28, 22, Chip(kRed, CloseGlyph));
  png(194, 28, 22, Chip(kFrame, MinGlyph));
  png(195, 28, 22, Chip(kAccent, MinGlyph));
  png(190, 28, 22, Chip(kFrame, MenuGlyph));
  png(188, 28, 22, Chip(kFrame, InfoGlyph));
  png(189, 28, 22, Chip(kFrame, HelpGlyph));
  png(191, 28, 22, Chip(kFrame, UpdateGlyph));
  // The logo mark; the window writes the name beside it.
  png(280, 36, 36, [](cairo_t* c, double, double) {
    RoundRect(c, 2, 2, 32, 32, 8);
    Set(c, kAccent);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_move_to(c, 13, 10);
    cairo_line_to(c, 25, 18);
    cairo_line_to(c, 13, 26);
    cairo_close_path(c);
    cairo_fill(c);
  });
  // The big "Add" picture of the empty list: a film frame with a plus.
  png(214, 106, 98, [](cairo_t* c, double w, double h) {
    Set(c, kText, 0.9);
    cairo_set_line_width(c, 3);
    RoundRect(c, 8, 10, w - 16, h - 28, 8);
    cairo_stroke(c);
    for (int i = 0; i < 6; ++i) {
      RoundRect(c, 16 + i * 13, 15, 7, 5, 1);
      RoundRect(c, 16 + i * 13, h - 31, 7, 5, 1);
    }
    cairo_fill(c);
    cairo_arc(c, w / 2, (h - 8) / 2 + 1, 17, 0, 2 * M_PI);
    Set(c, kAccent);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_set_line_width(c, 3.5);
    Line(c, w / 2 - 8, (h - 8) / 2 + 1, w / 2 + 8, (h - 8) / 2 + 1);
    Line(c, w / 2, (h - 8) / 2 - 7, w / 2, (h - 8) / 2 + 9);
    cairo_stroke(c);
    Set(c, kText);
    Text(c, "Add files", w / 2, h - 7, 11, true);
  });
  // Mode band.
  png(170, 132, 36, Mode(false, FilmIcon));
  png(247, 132, 36, Mode(true, FilmIcon));
  png(161, 132, 36, Mode(false, GifIcon));
  png(245, 132, 36, Mode(true, GifIcon));
  png(162, 132, 36, Mode(false, TagIcon));
  png(246, 132, 36, Mode(true, TagIcon));
  // Message boxes.
  png(256, 40, 40, Badge(kAccent, "i"));
  png(255, 40, 40, Badge(kAccent, "?"));
  png(257, 40, 40, Badge(kRed, "!"));  // the failure box
  // Row panel.
  png(244, 20, 20, Small(kText, [](cairo_t* c, double x, double y, double r) {
    for (int i = 0; i < 8; ++i) {
      double a = i * M_PI / 4;
      cairo_save(c);
      cairo_translate(c, x, y);
      cairo_rotate(c, a);
      cairo_rectangle(c, -1.8, -r, 3.6, 4);
      cairo_restore(c);
    }
    cairo_fill(c);
    cairo_arc(c, x, y, r - 2.5, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    cairo_arc(c, x, y, 2.5, 0, 2 * M_PI);
    cairo_fill(c);
  }));
  png(249, 20, 20, Small(kText, [](cairo_t* c, double x, double y, double r) {
    cairo_arc(c, x, y, r, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(c, 2);
    Line(c, x - 3.5, y - 3.5, x + 3.5, y + 3.5);
    Line(c, x + 3.5, y - 3.5, x - 3.5, y + 3.5);
    cairo_stroke(c);
  }));
  png(180, 14, 14, Small(kText, [](cairo_t* c, double x, double y, double) {  // film marker
    RoundRect(c, x - 5.5, y - 4.5, 11, 9, 1.5);
    cairo_stroke(c);
    cairo_move_to(c, x - 2, y - 2.5);
    cairo_line_to(c, x + 2.5, y);
    cairo_line_to(c, x - 2, y + 2.5);
    cairo_close_path(c);
    cairo_fill(c);
  }));
  png(168, 14, 14, Small(kText, [](cairo_t* c, double x, double y, double r) {  // clock
    cairo_arc(c, x, y, r, 0, 2 * M_PI);
    Line(c, x, y - 3.5, x, y);
    cairo_line_to(c, x + 2.5, y + 1.5);
    cairo_stroke(c);
  }));
  png(169, 14, 14, Small(kText, [](cairo_t* c, double x, double y, double) {  // frame
    cairo_move_to(c, x - 5.5, y - 2);
    cairo_line_to(c, x - 5.5, y - 5);
    cairo_line_to(c, x - 2, y - 5);
    cairo_move_to(c, x + 2, y - 5);
    cairo_line_to(c, x + 5.5, y - 5);
    cairo_line_to(c, x + 5.5, y - 2);
    cairo_move_to(c, x + 5.5, y + 2);
    cairo_line_to(c, x + 5.5, y + 5);
    cairo_line_to(c, x + 2, y + 5);
    cairo_move_to(c, x - 2, y + 5);
    cairo_line_to(c, x - 5.5, y + 5);
    cairo_line_to(c, x - 5.5, y + 2);
    cairo_stroke(c);
  }));
  png(166, 14, 14, Small(kText, [](cairo_t* c, double x, double y, double) {  // disk
    RoundRect(c, x - 5.5, y - 5.5, 11, 11, 1.5);
    cairo_stroke(c);
    cairo_rectangle(c, x - 3, y - 5.5, 6, 3.5);
    cairo_fill(c);
  }));

  // Sliders: channels opaque, thumbs on magenta.
  bmp(201, 150, 12, Channel(kFrame, 4));
  bmp(200, 150, 12, Channel(kAccent, 4));
  bmp(202, 12, 12, Thumb(kWhite, kAccent, kMagenta));
  bmp(203, 150, 12, Channel(kFrame, 4));
  bmp(204, 150, 12, Channel(kAccentLight, 4));
  bmp(242, 400, 12, Channel(kFrame, 4));
  bmp(243, 400, 12, Channel(kAccent, 4));
  bmp(222, 12, 12, Thumb(kWhite, kAccent, kBack));
  bmp(215, 300, 12, Channel(kFrame, 4));
  bmp(216, 300, 12, Channel(kAccent, 4));
  bmp(228, 600, 14, Channel(kFrame, 6));
  bmp(132, 8, 14, [](cairo_t* c, double w, double h) {
    Set(c, kBack);
    cairo_paint(c);
    RoundRect(c, 0.5, 0.5, w - 1, h - 1, 2);
    Set(c, kWhite);
    cairo_fill(c);
  });
  bmp(220, 12, 120, Channel(kFrame, 4, true));
  bmp(221, 12, 120, Channel(kAccent, 4, true));
  bmp(240, 480, 12, Channel(kFrame, 4));
  bmp(241, 480, 12, Channel(kAccent, 4));
  bmp(238, 440, 5, Channel(kFrame, 5));
  bmp(239, 440, 5, Channel(kAccent, 5));
  // Player buttons.
  bmp(206, 20, 20, Player([](cairo_t* c) {  // play
    cairo_move_to(c, 8, 5.5);
    cairo_line_to(c, 14.5, 10);
    cairo_line_to(c, 8, 14.5);
    cairo_close_path(c);
    cairo_fill(c);
  }));
  bmp(207, 20, 20, Player([](cairo_t* c) {  // pause
    cairo_rectangle(c, 6.5, 5.5, 2.5, 9);
    cairo_rectangle(c, 11, 5.5, 2.5, 9);
    cairo_fill(c);
  }));
  bmp(234, 20, 20, Player([](cairo_t* c) {  // replay
    cairo_arc(c, 10, 10, 4.5, -M_PI * 0.3, M_PI * 1.4);
    cairo_stroke(c);
    cairo_move_to(c, 12.5, 3.5);
    cairo_line_to(c, 15.5, 6.5);
    cairo_line_to(c, 11.5, 7.5);
    cairo_close_path(c);
    cairo_fill(c);
  }));
  bmp(208, 20, 20, Player([](cairo_t* c) {  // sound
    Speaker(c);
    cairo_arc(c, 11, 10, 3.5, -M_PI / 4, M_PI / 4);
    cairo_stroke(c);
  }));
  bmp(210, 20, 20, Player([](cairo_t* c) {  // muted
    Speaker(c);
    Line(c, 12.5, 8, 15.5, 12);
    Line(c, 15.5, 8, 12.5, 12);
    cairo_stroke(c);
  }));
  bmp(135, 117, 39, Grid(9));
  // The thin bars of the GIF maker's frame-order list and the Effects tab.
  bmp(219, 56, 39, ThinGrid());
  // About picture: the logo over a soft panel.
  bmp(188, 215, 335, [](cairo_t* c, double w, double h) {
    Set(c, kPanel);
    cairo_paint(c);
    RoundRect(c, w / 2 - 40, 70, 80, 80, 18);
    Set(c, kAccent);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_move_to(c, w / 2 - 14, 92);
    cairo_line_to(c, w / 2 + 20, 110);
    cairo_line_to(c, w / 2 - 14, 128);
    cairo_close_path(c);
    cairo_fill(c);
    Text(c, "Orvandel", w / 2, 190, 24, true);
    Set(c, kText);
    Text(c, "audio and video converter", w / 2, 218, 11);
    (void)h;
  });

  // Icons and the link cursor.
  auto appIcon = [](cairo_t* c, double w, double) {
    RoundRect(c, 1, 1, w - 2, w - 2, w / 5);
    Set(c, kAccent);
    cairo_fill(c);
    Set(c, kWhite);
    cairo_move_to(c, w * 0.38, w * 0.28);
    cairo_line_to(c, w * 0.72, w * 0.5);
    cairo_line_to(c, w * 0.38, w * 0.72);
    cairo_close_path(c);
    cairo_fill(c);
  };
  ok = Write(img / "128.ico", Ico({IconPic(16, appIcon), IconPic(32, appIcon)}, false, 0, 0)) && ok;
  auto plus = [](cairo_t* c, double w, double) {
    Set(c, kWhite);
    cairo_set_line_width(c, w / 6);
    Line(c, w * 0.2, w / 2, w * 0.8, w / 2);
    Line(c, w / 2, w * 0.2, w / 2, w * 0.8);
    cairo_stroke(c);
  };
  ok = Write(img / "212.ico", Ico({IconPic(16, plus), IconPic(32, plus)}, false, 0, 0)) && ok;
  auto pencil = [](cairo_t* c, double w, double) {
    cairo_save(c);
    cairo_translate(c, w / 2, w / 2);
    cairo_rotate(c, M_PI / 4);
    Set(c, kText);
    cairo_rectangle(c, -w * 0.09, -w * 0.36, w * 0.18, w * 0.56);
    cairo_fill(c);
    cairo_move_to(c, -w * 0.09, w * 0.24);
    cairo_line_to(c, 0, w * 0.38);
    cairo_line_to(c, w * 0.09, w * 0.24);
    cairo_close_path(c);
    cairo_fill(c);
    cairo_restore(c);
  };
  ok = Write(img / "213.ico", Ico({IconPic(16, pencil), IconPic(32, pencil)}, false, 0, 0)) && ok;
  Pic hand = Render(32, 32, [](cairo_t* c, double, double) {
    // A pointing hand: index finger up, the hotspot at its tip (10, 1).
    cairo_move_to(c, 8, 3);
    cairo_arc(c, 10, 3, 2, M_PI, 0);
    cairo_line_to(c, 12, 11);
    cairo_line_to(c, 20, 12);
    cairo_arc(c, 20, 15, 3, -M_PI / 2, 0);
    cairo_line_to(c, 22, 22);
    cairo_line_to(c, 18, 27);
    cairo_line_to(c, 10, 27);
    cairo_line_to(c, 4, 18);
    cairo_line_to(c, 6, 16);
    cairo_line_to(c, 8, 17);
    cairo_close_path(c);
    Set(c, kWhite);
    cairo_fill_preserve(c);
    Set(c, kDark);
    cairo_set_line_width(c, 1.2);
    cairo_stroke(c);
  });
  ok = Write(img / "271.cur", Ico({hand}, true, 10, 1)) && ok;

  // Install-folder files: the play mark over thumbnails and the no-preview
  // placeholder. The mark is stretched over the whole 309 x 210 thumbnail:
  // drawn at that size, a round mark in the middle, clear around it.
  ok = WritePng(dir / "install/play.png", 309, 210, [](cairo_t* c, double w, double h) {
         const double r = 30;
         cairo_arc(c, w / 2, h / 2, r, 0, 2 * M_PI);
         cairo_set_source_rgba(c, 0, 0, 0, 0.45);
         cairo_fill_preserve(c);
         cairo_set_source_rgba(c, 1, 1, 1, 0.85);
         cairo_set_line_width(c, 2.5);
         cairo_stroke(c);
         cairo_move_to(c, w / 2 - r * 0.32, h / 2 - r * 0.45);
         cairo_line_to(c, w / 2 + r * 0.48, h / 2);
         cairo_line_to(c, w / 2 - r * 0.32, h / 2 + r * 0.45);
         cairo_close_path(c);
         cairo_fill(c);
       }) && ok;
  ok = WriteBmp(dir / "install/dummy.bmp", 309, 210, [](cairo_t* c, double w, double h) {
         Set(c, kPanel);
         cairo_paint(c);
         Set(c, kText, 0.6);
         cairo_set_line_width(c, 3);
         RoundRect(c, w / 2 - 30, h / 2 - 38, 60, 46, 6);
         cairo_stroke(c);
         cairo_move_to(c, w / 2 - 8, h / 2 - 26);
         cairo_line_to(c, w / 2 + 12, h / 2 - 15);
         cairo_line_to(c, w / 2 - 8, h / 2 - 4);
         cairo_close_path(c);
         cairo_fill(c);
         Set(c, kText);
         Text(c, "No preview", w / 2, h / 2 + 30, 14, true);
       }) && ok;
  // The GIF maker's preview before anything is chosen: a film frame and
  // "GIF", at the preview's own size (460 x 200 dialog units) so it is shown
  // unstretched.
  ok = WriteBmp(dir / "install/gifdummy.bmp", 690, 300, [](cairo_t* c, double w, double h) {
         const double k = 1.5;
         Set(c, kPanel);
         cairo_paint(c);
         Set(c, kText, 0.6);
         cairo_set_line_width(c, 3 * k);
         RoundRect(c, w / 2 - 46 * k, h / 2 - 46 * k, 92 * k, 64 * k, 6 * k);
         cairo_stroke(c);
         for (int i = 0; i < 5; ++i) {
           cairo_rectangle(c, w / 2 + (-38 + i * 17) * k, h / 2 - 42 * k, 8 * k, 6 * k);
           cairo_rectangle(c, w / 2 + (-38 + i * 17) * k, h / 2 + 8 * k, 8 * k, 6 * k);
         }
         cairo_fill(c);
         Set(c, kAccentLight);
         Text(c, "GIF", w / 2, h / 2 - 14 * k, 20 * k, true);
         Set(c, kText);
         Text(c, "Choose a video or pictures", w / 2, h / 2 + 44 * k, 13 * k, true);
       }) && ok;
  // The preview of a file with sound only: a note on the player's dark
  // ground; the same, smaller, is the list row's thumbnail of such a file.
  const auto soundOnly = [](cairo_t* c, double w, double h) {
    const double k = h / 270;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, kPanel.r, kPanel.g, kPanel.b);
    cairo_pattern_add_color_stop_rgb(g, 1, kDark.r, kDark.g, kDark.b);
    cairo_set_source(c, g);
    cairo_paint(c);
    cairo_pattern_destroy(g);
    Set(c, kAccent);
    cairo_arc(c, w / 2 - 34 * k, h / 2 + 30 * k, 18 * k, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_arc(c, w / 2 + 34 * k, h / 2 + 18 * k, 18 * k, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_set_line_width(c, 7 * k);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
    Line(c, w / 2 - 19 * k, h / 2 + 30 * k, w / 2 - 19 * k, h / 2 - 60 * k);
    Line(c, w / 2 + 49 * k, h / 2 + 18 * k, w / 2 + 49 * k, h / 2 - 72 * k);
    cairo_stroke(c);
    cairo_move_to(c, w / 2 - 22.5 * k, h / 2 - 60 * k);
    cairo_line_to(c, w / 2 + 52.5 * k, h / 2 - 72 * k);
    cairo_line_to(c, w / 2 + 52.5 * k, h / 2 - 52 * k);
    cairo_line_to(c, w / 2 - 22.5 * k, h / 2 - 40 * k);
    cairo_close_path(c);
    cairo_fill(c);
    Set(c, kText);
    Text(c, "Audio", w / 2, h - 36 * k, 18 * k, true);
  };
  ok = WriteJpeg(dir / "install/Audio-pic.jpeg", 480, 270, soundOnly) && ok;
  ok = WriteBmp(dir / "install/audio.bmp", 309, 210, soundOnly) && ok;
  ok = DrawLaterWindowImages(dir) && ok;

  // ---- bitmap scroll bar of the control set (thumb 152, tracks 153 and 156) ----
  // Written pixel by pixel: the bar recolours the marker values exactly
  // (blue 1 the thumb's body, 2 its grip lines, 3 and 4 the corners that take
  // the track's colour at the left and right ends).
  {
    auto raw = [&](int id, int w, int h, const std::function<std::uint32_t(int, int)>& f) {
      Pic p{w, h, {}};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.px.push_back(0xFF000000u | f(x, y));
      ok = Write(img / (std::to_string(id) + ".bmp"), Bmp(p, 24)) && ok;
    };
    const std::uint32_t trackShades[12] = {0x2A2A30, 0x303037, 0x35353D, 0x393941, 0x3B3B43, 0x3C3C44,
                                           0x3C3C44, 0x3B3B43, 0x393941, 0x35353D, 0x303037, 0x2A2A30};
    raw(152, 25, 12, [](int x, int y) -> std::uint32_t {
      const bool cornerX = x == 0 || x == 24, cornerY = y == 0 || y == 11;
      if (cornerX && cornerY) return x == 0 ? 0x000003 : 0x000004;
      if (cornerX || cornerY) return 0x28282E;  // outline
      if ((x == 9 || x == 12 || x == 15) && y >= 3 && y <= 8) return 0x000002;
      return 0x000001;
    });
    raw(153, 1, 12, [&](int, int y) { return trackShades[y]; });
    raw(156, 12, 1, [&](int x, int) { return trackShades[x]; });
  }

  // ---- updater, About and licence (p27) ----
  // The update wizard's picture: a tall band with a download arrow over a disk.
  bmp(265, 120, 322, [](cairo_t* c, double w, double h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, kAccent.r, kAccent.g, kAccent.b);
    cairo_pattern_add_color_stop_rgb(g, 1, kDark.r, kDark.g, kDark.b);
    cairo_set_source(c, g);
    cairo_paint(c);
    cairo_pattern_destroy(g);
    Set(c, kWhite, 0.9);
    cairo_set_line_width(c, 7);
    Line(c, w / 2, 70, w / 2, 140);
    cairo_stroke(c);
    cairo_move_to(c, w / 2 - 24, 122);
    cairo_line_to(c, w / 2, 150);
    cairo_line_to(c, w / 2 + 24, 122);
    cairo_stroke(c);
    cairo_set_line_width(c, 4);
    RoundRect(c, 22, 168, w - 44, 26, 6);
    cairo_stroke(c);
    Text(c, "Update", w / 2, 240, 17, true);
  });
  return ok ? 0 : 1;
}

// ---- images of the later windows: the list's thin scroll bar, the effect
// strip, browse and zoom-end pictures, the metadata tree's file icon and the
// Effects tab's rotate and flip icons.
namespace {

constexpr Rgb kBarBack{74 / 255.0, 82 / 255.0, 107 / 255.0};  // the thin bar's 0x6B524A

// One 12-px piece of the thin vertical bar on its background.
Draw BarPiece(const std::function<void(cairo_t*, double, double)>& g) {
  return [=](cairo_t* c, double w, double h) {
    Set(c, kBarBack);
    cairo_paint(c);
    g(c, w, h);
  };
}

// An arrow cell of the thin bar: a rounded cell with a chevron.
Draw BarArrow(bool up) {
  return BarPiece([=](cairo_t* c, double w, double h) {
    RoundRect(c, 1, 1, w - 2, h - 2, 3);
    Set(c, kPanel);
    cairo_fill(c);
    Set(c, kText);
    cairo_set_line_width(c, 1.6);
    double cx = w / 2, cy = h / 2, d = up ? -1 : 1;
    cairo_move_to(c, cx - 3, cy - 1.5 * d);
    cairo_line_to(c, cx, cy + 1.5 * d);
    cairo_line_to(c, cx + 3, cy - 1.5 * d);
    cairo_stroke(c);
  });
}

// A small landscape (sky, sun, hills) for the effect previews.
Pic EffectScene(int w, int h) {
  return Render(w, h, [](cairo_t* c, double w, double h) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.30, 0.62, 0.92);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.80, 0.90, 0.98);
    cairo_set_source(c, sky);
    cairo_paint(c);
    cairo_pattern_destroy(sky);
    cairo_arc(c, w * 0.72, h * 0.32, h * 0.16, 0, 2 * M_PI);
    cairo_set_source_rgb(c, 1.0, 0.80, 0.25);
    cairo_fill(c);
    cairo_move_to(c, 0, h * 0.75);
    cairo_curve_to(c, w * 0.25, h * 0.45, w * 0.45, h * 0.55, w * 0.6, h * 0.7);
    cairo_curve_to(c, w * 0.75, h * 0.6, w * 0.9, h * 0.62, w, h * 0.7);
    cairo_line_to(c, w, h);
    cairo_line_to(c, 0, h);
    cairo_close_path(c);
    cairo_set_source_rgb(c, 0.22, 0.60, 0.30);
    cairo_fill(c);
    cairo_rectangle(c, w * 0.18, h * 0.52, w * 0.1, h * 0.2);
    cairo_set_source_rgb(c, 0.85, 0.30, 0.25);
    cairo_fill(c);
  });
}

std::uint32_t Rgb8(int r, int g, int b) {
  auto cl = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (cl(r) << 16) | (cl(g) << 8) | cl(b);
}

// The scene with one of the eight effects: none, gray, blur, BGR, vignette,
// mirror, sepia, negative.
Pic Effect(const Pic& src, int kind) {
  Pic out = src;
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, src.w - 1);
    y = std::clamp(y, 0, src.h - 1);
    return src.px[static_cast<std::size_t>(y) * src.w + x];
  };
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      std::uint32_t v = at(x, y);
      int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      int grey = (r * 30 + g * 59 + b * 11) / 100;
      std::uint32_t o = v;
      switch (kind) {
        case 1: o = Rgb8(grey, grey, grey); break;
        case 2: {
          int sr = 0, sg = 0, sb = 0, n = 0;
          for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx, ++n) {
              std::uint32_t q = at(x + dx, y + dy);
              sr += (q >> 16) & 0xFF;
              sg += (q >> 8) & 0xFF;
              sb += q & 0xFF;
            }
          o = Rgb8(sr / n, sg / n, sb / n);
          break;
        }
        case 3: o = Rgb8(b, g, r); break;
        case 4: {
          double dx = (x - src.w / 2.0) / (src.w / 2.0), dy = (y - src.h / 2.0) / (src.h / 2.0);
          double k = std::clamp(1.15 - 0.75 * (dx * dx + dy * dy), 0.0, 1.0);
          o = Rgb8(static_cast<int>(r * k), static_cast<int>(g * k), static_cast<int>(b * k));
          break;
        }
        case 5: o = at(src.w - 1 - x, y); break;
        case 6:
          o = Rgb8((r * 393 + g * 769 + b * 189) / 1000, (r * 349 + g * 686 + b * 168) / 1000,
                   (r * 272 + g * 534 + b * 131) / 1000);
          break;
        case 7: o = Rgb8(255 - r, 255 - g, 255 - b); break;
        default: break;
      }
      out.px[static_cast<std::size_t>(y) * src.w + x] = o;
    }
  return out;
}

// A curved arrow for the rotate icons (clockwise or not), in light ink.
void RotateGlyph(cairo_t* c, double w, bool clockwise) {
  double cx = w / 2, cy = w / 2, r = w * 0.3;
  Set(c, kText);
  cairo_set_line_width(c, w / 10);
  double a0 = clockwise ? -M_PI * 0.9 : -M_PI * 0.1, a1 = clockwise ? M_PI * 0.35 : M_PI * 0.65;
  if (clockwise)
    cairo_arc(c, cx, cy, r, a0, a1);
  else
    cairo_arc_negative(c, cx, cy, r, a0, a1 - 2 * M_PI);
  cairo_stroke(c);
  // The arrow head at the end of the arc, pointing the way it turns: a head
  // at its start read as the other way round.
  double hx = cx + r * std::cos(a1), hy = cy + r * std::sin(a1), s = w * 0.16;
  double dir = clockwise ? a1 + M_PI / 2 : a1 - M_PI / 2;
  cairo_move_to(c, hx + s * std::cos(dir), hy + s * std::sin(dir));
  cairo_line_to(c, hx + s * 0.9 * std::cos(dir + 2.2), hy + s * 0.9 * std::sin(dir + 2.2));
  cairo_line_to(c, hx + s * 0.9 * std::cos(dir - 2.2), hy + s * 0.9 * std::sin(dir - 2.2));
  cairo_close_path(c);
  cairo_fill(c);
}

// Two mirrored triangles about an axis (vertical axis: a horizontal flip).
void FlipGlyph(cairo_t* c, double w, bool horizontal) {
  auto pt = [&](double a, double b) {
    if (horizontal)
      cairo_line_to(c, a, b);
    else
      cairo_line_to(c, b, a);
  };
  Set(c, kText);
  cairo_new_path(c);
  pt(w * 0.44, w * 0.22);
  pt(w * 0.44, w * 0.78);
  pt(w * 0.12, w * 0.78);
  cairo_close_path(c);
  cairo_fill(c);
  cairo_set_line_width(c, w / 16);
  cairo_new_path(c);
  pt(w * 0.56, w * 0.22);
  pt(w * 0.56, w * 0.78);
  pt(w * 0.88, w * 0.78);
  cairo_close_path(c);
  cairo_stroke(c);
  cairo_set_line_width(c, w / 20);
  double dash[] = {w / 12, w / 14};
  cairo_set_dash(c, dash, 2, 0);
  cairo_new_path(c);
  pt(w * 0.5, w * 0.1);
  pt(w * 0.5, w * 0.9);
  cairo_stroke(c);
  cairo_set_dash(c, nullptr, 0, 0);
}

}  // namespace

bool DrawLaterWindowImages(const fs::path& dir) {
  fs::path img = dir / "skin";
  bool ok = true;
  auto bmp = [&](int id, int w, int h, const Draw& d) {
    ok = WriteBmp(img / (std::to_string(id) + ".bmp"), w, h, d) && ok;
  };
  // The file list's thin vertical bar: top cap, up arrow, track, down
  // arrow, bottom cap, thumb.
  bmp(139, 12, 11, BarPiece([](cairo_t*, double, double) {}));
  bmp(140, 12, 26, BarArrow(true));
  bmp(141, 12, 1, BarPiece([](cairo_t* c, double w, double) {
        Set(c, kFrame);
        cairo_rectangle(c, w / 2 - 2, 0, 4, 1);
        cairo_fill(c);
      }));
  bmp(136, 12, 26, BarArrow(false));
  bmp(137, 11, 11, BarPiece([](cairo_t*, double, double) {}));
  bmp(138, 12, 26, BarPiece([](cairo_t* c, double w, double h) {
        RoundRect(c, 2, 1, w - 4, h - 2, (w - 4) / 2);
        Set(c, kText);
        cairo_fill(c);
      }));

  // The Effects tab's list: eight 100 x 50 previews side by side.
  {
    Pic scene = EffectScene(100, 50);
    Pic strip{800, 50, std::vector<std::uint32_t>(800 * 50)};
    for (int k = 0; k < 8; ++k) {
      Pic e = Effect(scene, k);
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) strip.px[static_cast<std::size_t>(y) * 800 + k * 100 + x] = e.px[y * 100 + x];
    }
    ok = Write(img / "205.bmp", Bmp(strip, 24)) && ok;
  }

  // Browse "..." on a rounded chip.
  bmp(217, 26, 20, [](cairo_t* c, double w, double h) {
    Set(c, kBack);
    cairo_paint(c);
    RoundRect(c, 1, 1, w - 2, h - 2, 4);
    Set(c, kPanel);
    cairo_fill(c);
    Set(c, kText);
    for (int i = -1; i <= 1; ++i) {
      cairo_arc(c, w / 2 + i * 5, h / 2 + 1, 1.6, 0, 2 * M_PI);
      cairo_fill(c);
    }
  });
  // The zoom slider's ends: fewer frames (a minus lens) and more (a plus lens).
  auto lens = [](bool plus) {
    return [plus](cairo_t* c, double w, double h) {
      Set(c, kBack);
      cairo_paint(c);
      Set(c, kText);
      cairo_set_line_width(c, 1.4);
      cairo_arc(c, w * 0.42, h * 0.42, w * 0.3, 0, 2 * M_PI);
      cairo_stroke(c);
      Line(c, w * 0.64, h * 0.64, w * 0.9, h * 0.9);
      cairo_stroke(c);
      Line(c, w * 0.27, h * 0.42, w * 0.57, h * 0.42);
      if (plus) Line(c, w * 0.42, h * 0.27, w * 0.42, h * 0.57);
      cairo_stroke(c);
    };
  };
  bmp(223, 14, 14, lens(false));
  bmp(224, 14, 14, lens(true));

  // The metadata tree's film-file icon, on magenta (its transparent colour).
  ok = WriteBmp(img / "180.bmp", 22, 22, [](cairo_t* c, double, double) {
         cairo_set_source_rgb(c, 1, 0, 1);
         cairo_paint(c);
         cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
         cairo_move_to(c, 4, 1);
         cairo_line_to(c, 14, 1);
         cairo_line_to(c, 19, 6);
         cairo_line_to(c, 19, 21);
         cairo_line_to(c, 4, 21);
         cairo_close_path(c);
         Set(c, kText);
         cairo_fill(c);
         Set(c, kPanel);
         cairo_rectangle(c, 7, 10, 9, 7);
         cairo_fill(c);
         Set(c, kAccent);
         cairo_move_to(c, 10, 11);
         cairo_line_to(c, 14, 13.5);
         cairo_line_to(c, 10, 16);
         cairo_close_path(c);
         cairo_fill(c);
       }) && ok;

  // The Effects tab's rotate and flip buttons.
  const std::pair<int, std::function<void(cairo_t*, double, double)>> icons[] = {
      {184, [](cairo_t* c, double w, double) { RotateGlyph(c, w, true); }},
      {185, [](cairo_t* c, double w, double) { RotateGlyph(c, w, false); }},
      {186, [](cairo_t* c, double w, double) { FlipGlyph(c, w, true); }},
      {187, [](cairo_t* c, double w, double) { FlipGlyph(c, w, false); }},
  };
  for (const auto& [id, draw] : icons)
    ok = Write(img / (std::to_string(id) + ".ico"), Ico({IconPic(16, draw), IconPic(32, draw)}, false, 0, 0)) && ok;
  return ok;
}
