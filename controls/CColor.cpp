/*
 * Keeps one colour in two forms, RGB bytes and hue, luminance and saturation, and converts between
 * them when a value is asked for. A setter for one component first brings its own form up to date,
 * changes the component and marks the other form stale; a getter converts if its form is stale.
 * Each conversion reads the other form, so the two must not be stale at the same time. Text goes
 * in and out as six hex digits, and a fixed table links colour names with values.
 */
#include "controls/CColor.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace {

// A row's place in kNames is the index that FromIndex and GetNameFromIndex take, so moving rows
// changes what a given index means. The array has a fixed size, and a missing row would leave a
// null name at its end.
struct Named {
  COLORREF value;
  const wchar_t* name;
};

// RGB(r, g, b) of the HTML colour keywords, in alphabetical order of name.
constexpr Named kNames[CColor::kNamedColours] = {
    {RGB(240, 248, 255), L"aliceblue"},      {RGB(250, 235, 215), L"antiquewhite"},
    {RGB(0, 255, 255), L"aqua"},             {RGB(127, 255, 212), L"aquamarine"},
    {RGB(240, 255, 255), L"azure"},          {RGB(245, 245, 220), L"beige"},
    {RGB(255, 228, 196), L"bisque"},         {RGB(0, 0, 0), L"black"},
    {RGB(255, 235, 205), L"blanchedalmond"}, {RGB(0, 0, 255), L"blue"},
    {RGB(138, 43, 226), L"blueviolet"},      {RGB(165, 42, 42), L"brown"},
    {RGB(222, 184, 135), L"burlywood"},      {RGB(95, 158, 160), L"cadetblue"},
    {RGB(127, 255, 0), L"chartreuse"},       {RGB(210, 105, 30), L"chocolate"},
    {RGB(255, 127, 80), L"coral"},           {RGB(100, 149, 237), L"cornflower"},
    {RGB(255, 248, 220), L"cornsilk"},       {RGB(220, 20, 60), L"crimson"},
    {RGB(0, 255, 255), L"cyan"},             {RGB(0, 0, 139), L"darkblue"},
    {RGB(0, 139, 139), L"darkcyan"},         {RGB(184, 134, 11), L"darkgoldenrod"},
    {RGB(169, 169, 169), L"darkgray"},       {RGB(0, 100, 0), L"darkgreen"},
    {RGB(189, 183, 107), L"darkkhaki"},      {RGB(139, 0, 139), L"darkmagenta"},
    {RGB(85, 107, 47), L"darkolivegreen"},   {RGB(255, 140, 0), L"darkorange"},
    {RGB(153, 50, 204), L"darkorchid"},      {RGB(139, 0, 0), L"darkred"},
    {RGB(233, 150, 122), L"darksalmon"},     {RGB(143, 188, 143), L"darkseagreen"},
    {RGB(72, 61, 139), L"darkslateblue"},    {RGB(47, 79, 79), L"darkslategray"},
    {RGB(0, 206, 209), L"darkturquoise"},    {RGB(148, 0, 211), L"darkviolet"},
    {RGB(255, 20, 147), L"deeppink"},        {RGB(0, 191, 255), L"deepskyblue"},
    {RGB(105, 105, 105), L"dimgray"},        {RGB(30, 144, 255), L"dodgerblue"},
    {RGB(178, 34, 34), L"firebrick"},        {RGB(255, 250, 240), L"floralwhite"},
    {RGB(34, 139, 34), L"forestgreen"},      {RGB(255, 0, 255), L"fuchsia"},
    {RGB(220, 220, 220), L"gainsboro"},      {RGB(248, 248, 255), L"ghostwhite"},
    {RGB(255, 215, 0), L"gold"},             {RGB(218, 165, 32), L"goldenrod"},
    {RGB(128, 128, 128), L"gray"},           {RGB(0, 128, 0), L"green"},
    {RGB(173, 255, 47), L"greenyellow"},     {RGB(240, 255, 240), L"honeydew"},
    {RGB(255, 105, 180), L"hotpink"},        {RGB(205, 92, 92), L"indianred"},
    {RGB(75, 0, 130), L"indigo"},            {RGB(255, 255, 240), L"ivory"},
    {RGB(240, 230, 140), L"khaki"},          {RGB(230, 230, 250), L"lavender"},
    {RGB(255, 240, 245), L"lavenderblush"},  {RGB(124, 252, 0), L"lawngreen"},
    {RGB(255, 250, 205), L"lemonchiffon"},   {RGB(173, 216, 230), L"lightblue"},
    {RGB(240, 128, 128), L"lightcoral"},     {RGB(224, 255, 255), L"lightcyan"},
    {RGB(250, 250, 210), L"lightgoldenrodyellow"}, {RGB(144, 238, 144), L"lightgreen"},
    {RGB(211, 211, 211), L"lightgrey"},      {RGB(255, 182, 193), L"lightpink"},
    {RGB(255, 160, 122), L"lightsalmon"},    {RGB(32, 178, 170), L"lightseagreen"},
    {RGB(135, 206, 250), L"lightskyblue"},   {RGB(119, 136, 153), L"lightslategray"},
    {RGB(176, 196, 222), L"lightsteelblue"}, {RGB(255, 255, 224), L"lightyellow"},
    {RGB(0, 255, 0), L"lime"},               {RGB(50, 205, 50), L"limegreen"},
    {RGB(250, 240, 230), L"linen"},          {RGB(255, 0, 255), L"magenta"},
    {RGB(128, 0, 0), L"maroon"},             {RGB(102, 205, 170), L"mediumaquamarine"},
    {RGB(0, 0, 205), L"mediumblue"},         {RGB(186, 85, 211), L"mediumorchid"},
    {RGB(147, 112, 219), L"mediumpurple"},   {RGB(60, 179, 113), L"mediumseagreen"},
    {RGB(123, 104, 238), L"mediumslateblue"}, {RGB(0, 250, 154), L"mediumspringgreen"},
    {RGB(72, 209, 204), L"mediumturquoise"}, {RGB(199, 21, 133), L"mediumvioletred"},
    {RGB(25, 25, 112), L"midnightblue"},     {RGB(245, 255, 250), L"mintcream"},
    {RGB(255, 228, 225), L"mistyrose"},      {RGB(255, 228, 181), L"moccasin"},
    {RGB(255, 222, 173), L"navajowhite"},    {RGB(0, 0, 128), L"navy"},
    {RGB(253, 245, 230), L"oldlace"},        {RGB(128, 128, 0), L"olive"},
    {RGB(107, 142, 35), L"olivedrab"},       {RGB(255, 165, 0), L"orange"},
    {RGB(255, 69, 0), L"orangered"},         {RGB(218, 112, 214), L"orchid"},
    {RGB(238, 232, 170), L"palegoldenrod"},  {RGB(152, 251, 152), L"palegreen"},
    {RGB(175, 238, 238), L"paleturquoise"},  {RGB(219, 112, 147), L"palevioletred"},
    {RGB(255, 239, 213), L"papayawhip"},     {RGB(255, 218, 185), L"peachpuff"},
    {RGB(205, 133, 63), L"peru"},            {RGB(255, 192, 203), L"pink"},
    {RGB(221, 160, 221), L"plum"},           {RGB(176, 224, 230), L"powderblue"},
    {RGB(128, 0, 128), L"purple"},           {RGB(255, 0, 0), L"red"},
    {RGB(188, 143, 143), L"rosybrown"},      {RGB(65, 105, 225), L"royalblue"},
    {RGB(139, 69, 19), L"saddlebrown"},      {RGB(250, 128, 114), L"salmon"},
    {RGB(244, 164, 96), L"sandybrown"},      {RGB(46, 139, 87), L"seagreen"},
    {RGB(255, 245, 238), L"seashell"},       {RGB(160, 82, 45), L"sienna"},
    {RGB(192, 192, 192), L"silver"},         {RGB(135, 206, 235), L"skyblue"},
    {RGB(106, 90, 205), L"slateblue"},       {RGB(112, 128, 144), L"slategray"},
    {RGB(255, 250, 250), L"snow"},           {RGB(0, 255, 127), L"springgreen"},
    {RGB(70, 130, 180), L"steelblue"},       {RGB(210, 180, 140), L"tan"},
    {RGB(0, 128, 128), L"teal"},             {RGB(216, 191, 216), L"thistle"},
    {RGB(255, 99, 71), L"tomato"},           {RGB(64, 224, 208), L"turquoise"},
    {RGB(238, 130, 238), L"violet"},         {RGB(245, 222, 179), L"wheat"},
    {RGB(255, 255, 255), L"white"},          {RGB(245, 245, 245), L"whitesmoke"},
    {RGB(255, 255, 0), L"yellow"},           {RGB(154, 205, 50), L"yellowgreen"},
};

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  // The terminating zero ends up here as well, so FromString stops at the end of the text without
  // checking the length.
  return -1;
}

}  // namespace

CColor::CColor(COLORREF rgb) {
  m_rgb[0] = GetRValue(rgb);
  m_rgb[1] = GetGValue(rgb);
  m_rgb[2] = GetBValue(rgb);
}

CColor::CColor(BYTE red, BYTE green, BYTE blue) : CColor(RGB(red, green, blue)) {}

// "FF8000" gives 255, 128, 0. Only the last field can really be short, as in "FF800", because
// after a short field the next one would begin at the character that ended it and fail. Text after
// the third field is ignored, and a leading # fails.
BOOL CColor::FromString(LPCTSTR text) {
  // Three fields of up to two hex digits, red first ("%2x%2x%2x"); like the
  // scanf form a field may be one digit short only where a non-digit ends it.
  int fields[3] = {0, 0, 0};
  // Null is read as empty text, which fails at the first field and gives black.
  const wchar_t* p = text ? text : L"";
  for (int& f : fields) {
    int d = HexDigit(*p);
    // A failure in a later field also discards the fields already read, so no half-read colour
    // remains.
    if (d < 0) {
      *this = CColor(COLORREF{0});
      return FALSE;
    }
    f = d;
    ++p;
    // Looking one character ahead stays inside the text, because p has just passed a hex digit and
    // not the terminator.
    if ((d = HexDigit(*p)) >= 0) {
      f = f * 16 + d;
      ++p;
    }
  }
  *this = CColor(static_cast<BYTE>(fields[0]), static_cast<BYTE>(fields[1]), static_cast<BYTE>(fields[2]));
  return TRUE;
}

// The success flag is dropped, so unreadable text and "000000" both come back as black.
CColor CColor::FromStringValue(LPCTSTR text) {
  CColor c;
  c.FromString(text);
  return c;
}

// An index out of range gives 0, which is also black; GetNameFromIndex tells the two apart, as it
// returns an empty name for such an index.
COLORREF CColor::FromIndex(int index) {
  return index >= 0 && index < kNamedColours ? kNames[index].value : 0;
}

LPCTSTR CColor::GetNameFromIndex(int index) {
  return index >= 0 && index < kNamedColours ? kNames[index].name : L"";
}

// All three values are replaced, so no conversion is needed first. They are stored as given;
// values out of range are limited when ToRGB makes bytes of them.
void CColor::SetHLS(float hue, float luminance, float saturation) {
  m_fHue = hue;
  m_fLuminance = luminance;
  m_fSaturation = saturation;
  m_bHlsValid = TRUE;
  m_bRgbValid = FALSE;
}

void CColor::SetHue(float hue) {
  // Without this, luminance and saturation could be left from an earlier colour and would be
  // marked as the current ones. A hue set on a grey shows no change, but it is kept and takes
  // effect once saturation is raised.
  ToHLS();
  m_fHue = hue;
  m_bRgbValid = FALSE;
}
void CColor::SetSaturation(float saturation) {
  ToHLS();
  m_fSaturation = saturation;
  m_bRgbValid = FALSE;
}
void CColor::SetLuminance(float luminance) {
  ToHLS();
  m_fLuminance = luminance;
  m_bRgbValid = FALSE;
}
void CColor::SetRed(BYTE red) {
  // The other two bytes must be current before one is changed, since the next ToHLS computes from
  // all three.
  ToRGB();
  m_rgb[0] = red;
  m_bHlsValid = FALSE;
}
void CColor::SetGreen(BYTE green) {
  ToRGB();
  m_rgb[1] = green;
  m_bHlsValid = FALSE;
}
void CColor::SetBlue(BYTE blue) {
  ToRGB();
  m_rgb[2] = blue;
  m_bHlsValid = FALSE;
}

// The comma runs the conversion before the field is read. These getters are const, yet they may
// fill in the cached form.
float CColor::GetHue() const { return ToHLS(), m_fHue; }
float CColor::GetSaturation() const { return ToHLS(), m_fSaturation; }
float CColor::GetLuminance() const { return ToHLS(), m_fLuminance; }
BYTE CColor::GetRed() const { return ToRGB(), m_rgb[0]; }
BYTE CColor::GetGreen() const { return ToRGB(), m_rgb[1]; }
BYTE CColor::GetBlue() const { return ToRGB(), m_rgb[2]; }
COLORREF CColor::GetRGB() const {
  ToRGB();
  return RGB(m_rgb[0], m_rgb[1], m_rgb[2]);
}

CString CColor::GetString() const {
  ToRGB();
  CString s;
  // Red first and two digits each, the form that FromString reads back.
  s.Format(L"%02X%02X%02X", m_rgb[0], m_rgb[1], m_rgb[2]);
  return s;
}

CString CColor::GetName() const {
  COLORREF v = GetRGB();
  // Some values have two names, and searching from the end picks the later one: cyan rather than
  // aqua, magenta rather than fuchsia. A value without a name, such as RGB(1, 2, 3), becomes
  // "color010203".
  for (int i = kNamedColours - 1; i >= 0; --i)
    if (kNames[i].value == v) return kNames[i].name;
  return CString(L"color") + GetString();
}

void CColor::ToHLS() const {
  if (m_bHlsValid) return;
  const float r = m_rgb[0], g = m_rgb[1], b = m_rgb[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // The mean of the largest and smallest byte, scaled to 0..1. RGB(255, 128, 0) gives 255 / 510 =
  // 0.5.
  m_fLuminance = (mx + mn) / 510.0f;
  // A grey has no hue, and the spread that the other branch divides by would be zero.
  if (mx == mn) {
    m_fSaturation = 0;
    m_fHue = 0;
  } else {
    const float d = mx - mn;
    // Dark colours are measured against their distance from black and light ones against that from
    // white. RGB(255, 128, 128) has luminance 0.75 and gives 127 / 127 = 1. The divisor cannot be
    // zero, since the two bytes differ.
    m_fSaturation = m_fLuminance <= 0.5f ? d / (mx + mn) : d / (510.0f - mx - mn);
    const float rr = (mx - r) / d, gg = (mx - g) / d, bb = (mx - b) / d;
    // For RGB(255, 128, 0) bb is 1 and gg about 0.5, so the hue is about 390 and becomes 30 below.
    // If two channels share the maximum the later line wins with the same angle: yellow gives 420
    // here and 60 on the next line. Pure red comes out as 360, not 0.
    if (r == mx) m_fHue = (6 + bb - gg) * 60;
    if (g == mx) m_fHue = (2 + rr - bb) * 60;
    if (b == mx) m_fHue = (4 + gg - rr) * 60;
    if (m_fHue > 360) m_fHue -= 360;
  }
  m_bHlsValid = TRUE;
}

// A luminance or saturation outside 0..1 saturates instead of wrapping the
// byte.
BYTE CColor::HueToRGB(float m1, float m2, float h) {
  // The callers shift the hue by 120 either way, so one turn is enough to bring a hue of 0..360
  // back into range.
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  float v;
  // The channel rises from m1 to m2 over the first 60 degrees, holds until 180, falls back by 240
  // and stays at m1.
  if (h < 60)
    v = m1 + (m2 - m1) * h / 60;
  else if (h < 180)
    v = m2;
  else if (h < 240)
    v = m1 + (m2 - m1) * (240 - h) / 60;
  else
    v = m1;
  // The fraction is cut off, not rounded: 0.5 gives 127. A colour taken through HLS and back may
  // therefore come out one lower in a channel.
  return static_cast<BYTE>(std::clamp(v, 0.0f, 1.0f) * 255);
}

void CColor::ToRGB() const {
  if (m_bRgbValid) return;
  // With no saturation all three channels equal the luminance, and the hue does not matter.
  if (m_fSaturation == 0) {
    m_rgb[0] = m_rgb[1] = m_rgb[2] = static_cast<BYTE>(std::clamp(m_fLuminance, 0.0f, 1.0f) * 255);
  } else {
    const float l = m_fLuminance, s = m_fSaturation;
    // m2 is the strongest channel and m1 the weakest, with the luminance midway. Hue 30, luminance
    // 0.5 and saturation 1 give m2 = 1 and m1 = 0: red is read at 150 degrees as 255, green at 30
    // as 127, blue at 270 as 0.
    const float m2 = l <= 0.5f ? l + l * s : l + s - l * s;
    const float m1 = 2 * l - m2;
    m_rgb[0] = HueToRGB(m1, m2, m_fHue + 120);
    m_rgb[1] = HueToRGB(m1, m2, m_fHue);
    m_rgb[2] = HueToRGB(m1, m2, m_fHue - 120);
  }
  m_rgb[3] = 0;
  // The HLS form stays valid too, so reading the bytes does not cost the exact values that were
  // set.
  m_bRgbValid = TRUE;
}
