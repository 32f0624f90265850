// One colour held as red, green and blue bytes and as hue, luminance and
// saturation, each form brought up to date only when it is read.
#pragma once

#include "platform/afxwin.h"

class CColor {
 public:
  CColor(COLORREF rgb = 0);
  CColor(BYTE red, BYTE green, BYTE blue);

  BOOL FromString(LPCTSTR text);
  static CColor FromStringValue(LPCTSTR text);
  static COLORREF FromIndex(int index);
  static LPCTSTR GetNameFromIndex(int index);
  static constexpr int kNamedColours = 140;

  void SetHLS(float hue, float luminance, float saturation);
  void SetHue(float hue);
  void SetSaturation(float saturation);
  void SetLuminance(float luminance);
  void SetRed(BYTE red);
  void SetGreen(BYTE green);
  void SetBlue(BYTE blue);

  float GetHue() const;
  float GetSaturation() const;
  float GetLuminance() const;
  BYTE GetRed() const;
  BYTE GetGreen() const;
  BYTE GetBlue() const;
  COLORREF GetRGB() const;
  operator COLORREF() const { return GetRGB(); }  // NOLINT

  CString GetString() const;
  CString GetName() const;

 private:
  void ToHLS() const;
  void ToRGB() const;
  static BYTE HueToRGB(float m1, float m2, float h);

  mutable BYTE m_rgb[4] = {0, 0, 0, 0};  // red, green, blue, spare
  mutable float m_fHue = 0;
  mutable float m_fSaturation = 0;
  mutable float m_fLuminance = 0;
  mutable BOOL m_bRgbValid = TRUE;
  mutable BOOL m_bHlsValid = FALSE;
};
