// GDI+ in the Win32 manner (namespace Gdiplus), drawn with cairo on the same
// 32-bit surfaces as GDI, so GDI and GDI+ draw into one DC.
//
// Coordinates are pixels (UnitPixel; the page unit is not changeable).
// Bitmaps keep 32-bit ARGB pixels, not premultiplied. Drawing into a DC
// composites over what the DC holds and, as GDI does, leaves 0 in the
// alpha byte. Pens centre on pixel centres (a 1-pixel pen at y = 5 covers
// row 5); fills cover the pixels whose area the shape covers. Smoothing is
// off by default (SmoothingModeDefault), image scaling is bilinear
// (InterpolationModeDefault) with the image's edges extended, so a scaled
// picture keeps the colours of its corners.
//
// Every object needs GdiplusStartup first: made before it (or after the
// last GdiplusShutdown) it carries GdiplusNotInitialized and does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ole/ole.h"

typedef int INT;
typedef std::uint32_t UINT32;

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;
typedef DWORD PROPID;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};
typedef Status GpStatus;

// ---- start-up --------------------------------------------------------------------
struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
  GdiplusStartupInput() = default;
  GdiplusStartupInput(void* debugEventCallback, BOOL suppressBackgroundThread = FALSE,
                      BOOL suppressExternalCodecs = FALSE)
      : DebugEventCallback(debugEventCallback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
// Counted: GDI+ stays up until every token was shut down. Version 1 only.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// ---- values ----------------------------------------------------------------------
class Color {
 public:
  Color() : argb_(0xFF000000) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  Color(ARGB argb) : argb_(argb) {}  // NOLINT: as GDI+
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return static_cast<ARGB>(a) << 24 | static_cast<ARGB>(r) << 16 | static_cast<ARGB>(g) << 8 | b;
  }
  enum : ARGB {
    Black = 0xFF000000,
    White = 0xFFFFFFFF,
    Red = 0xFFFF0000,
    Green = 0xFF008000,
    Lime = 0xFF00FF00,
    Blue = 0xFF0000FF,
    Transparent = 0x00FFFFFF,
    Gray = 0xFF808080,
  };

 private:
  ARGB argb_;
};

struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  PointF(const Point& p) : X(static_cast<REAL>(p.X)), Y(static_cast<REAL>(p.Y)) {}  // NOLINT
};
struct Size {
  INT Width = 0, Height = 0;
  Size() = default;
  Size(INT w, INT h) : Width(w), Height(h) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  BOOL Contains(INT x, INT y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  RectF(const Rect& r)  // NOLINT
      : X(static_cast<REAL>(r.X)),
        Y(static_cast<REAL>(r.Y)),
        Width(static_cast<REAL>(r.Width)),
        Height(static_cast<REAL>(r.Height)) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
};

enum Unit {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6,
};
typedef Unit GpUnit;

inline constexpr PixelFormat PixelFormatUndefined = 0;
inline constexpr PixelFormat PixelFormatDontCare = 0;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
inline constexpr PixelFormat PixelFormatAlpha = 0x00040000;
inline UINT GetPixelFormatSize(PixelFormat f) { return (static_cast<UINT>(f) >> 8) & 0xFF; }
inline BOOL IsAlphaPixelFormat(PixelFormat f) { return (f & PixelFormatAlpha) != 0; }

enum ImageLockMode {
  ImageLockModeRead = 0x0001,
  ImageLockModeWrite = 0x0002,
  ImageLockModeUserInputBuf = 0x0004,
};

struct BitmapData {
  UINT Width = 0;
  UINT Height = 0;
  INT Stride = 0;
  Gdiplus::PixelFormat PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};
enum CompositingMode {
  CompositingModeSourceOver = 0,
  CompositingModeSourceCopy = 1,
};
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4,
};
enum FillMode {
  FillModeAlternate = 0,
  FillModeWinding = 1,
};
typedef FillMode GpFillMode;
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3,
};
enum WrapMode {
  WrapModeTile = 0,
  WrapModeTileFlipX = 1,
  WrapModeTileFlipY = 2,
  WrapModeTileFlipXY = 3,
  WrapModeClamp = 4,
};

// ---- colour matrices ---------------------------------------------------------------
// Applied to the row vector (R, G, B, A, 1), components 0..1.
struct ColorMatrix {
  REAL m[5][5];
};
enum ColorMatrixFlags {
  ColorMatrixFlagsDefault = 0,
  ColorMatrixFlagsSkipGrays = 1,
  ColorMatrixFlagsAltGray = 2,
};
enum ColorAdjustType {
  ColorAdjustTypeDefault = 0,
  ColorAdjustTypeBitmap = 1,
  ColorAdjustTypeBrush = 2,
  ColorAdjustTypePen = 3,
  ColorAdjustTypeText = 4,
  ColorAdjustTypeCount = 5,
  ColorAdjustTypeAny = 6,
};

// Live-object counting and operator new as in GDI+.
class GdiplusBase {
 public:
  GdiplusBase();
  GdiplusBase(const GdiplusBase&);
  GdiplusBase& operator=(const GdiplusBase&) = default;
  ~GdiplusBase();
};

class ImageAttributes : public GdiplusBase {
 public:
  ImageAttributes();
  ~ImageAttributes();
  ImageAttributes* Clone() const;
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  // Pixels whose R, G and B all lie between low's and high's become transparent.
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault);
  Status GetLastStatus() const;

  // For the drawing code: the effect on one non-premultiplied ARGB pixel.
  bool Identity() const { return !hasMatrix_ && !hasKey_; }
  ARGB Apply(ARGB pixel) const;

 private:
  Status Fail(Status s) const;
  bool hasMatrix_ = false;
  ColorMatrix matrix_{};
  ColorMatrixFlags flags_ = ColorMatrixFlagsDefault;
  bool hasKey_ = false;
  ARGB keyLow_ = 0, keyHigh_ = 0;
  mutable Status last_ = Ok;
};

// ---- codecs ----------------------------------------------------------------------
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};
// The encoders: BMP, JPEG, GIF and PNG, in that order. size: bytes of the
// buffer GetImageEncoders fills (the records and their strings).
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
Status GetImageDecodersSize(UINT* numDecoders, UINT* size);
Status GetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders);

enum EncoderParameterValueType {
  EncoderParameterValueTypeByte = 1,
  EncoderParameterValueTypeASCII = 2,
  EncoderParameterValueTypeShort = 3,
  EncoderParameterValueTypeLong = 4,
};
struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

extern const GUID EncoderQuality;
extern const GUID ImageFormatUndefined;
extern const GUID ImageFormatMemoryBMP;
extern const GUID ImageFormatBMP;
extern const GUID ImageFormatJPEG;
extern const GUID ImageFormatPNG;
extern const GUID ImageFormatGIF;
extern const GUID ImageFormatIcon;
extern const GUID ImageFormatTIFF;
extern const GUID FrameDimensionTime;
extern const GUID FrameDimensionPage;

inline constexpr PROPID PropertyTagFrameDelay = 0x5100;
inline constexpr PROPID PropertyTagLoopCount = 0x5101;
inline constexpr WORD PropertyTagTypeShort = 3;
inline constexpr WORD PropertyTagTypeLong = 4;
struct PropertyItem {
  PROPID id;
  ULONG length;  // bytes of value
  WORD type;
  void* value;
};

// ---- images ------------------------------------------------------------------------
typedef BOOL (*GetThumbnailImageAbort)(void* data);
typedef BOOL (*DrawImageAbort)(void* data);

namespace detail {
struct ImageData;
}

class Image : public GdiplusBase {
 public:
  // Decoded at once (the stream from its start, the stream is not kept):
  // BMP, JPEG, PNG, ICO and GIF with all its frames.
  explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  virtual Image* Clone();
  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  Status GetRawFormat(GUID* format);
  Status GetLastStatus() const;
  // A new image of that size (0 x 0: 120 x 120, kept in proportion as GDI+
  // does only for the zero case), scaled with a box filter.
  Image* GetThumbnailImage(UINT width, UINT height, GetThumbnailImageAbort callback = nullptr,
                           void* callbackData = nullptr);
  Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);
  Status Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);

  // Frames: a GIF's frames along FrameDimensionTime, a TIFF's pages along
  // FrameDimensionPage (pages of another size than the first are left
  // out); other images have one.
  UINT GetFrameDimensionsCount();
  Status GetFrameDimensionsList(GUID* dimensionIDs, UINT count);
  UINT GetFrameCount(const GUID* dimensionID);
  Status SelectActiveFrame(const GUID* dimensionID, UINT frameIndex);
  // PropertyTagFrameDelay (LONG per frame, hundredths of a second) and
  // PropertyTagLoopCount (SHORT) for GIFs.
  UINT GetPropertyItemSize(PROPID propId);
  Status GetPropertyItem(PROPID propId, UINT size, PropertyItem* buffer);

  // For the drawing code.
  detail::ImageData& Data() { return *data_; }

 protected:
  Image();
  Status SetStatus(Status s) const;
  void CopyPixelsTo(Image* copy) const;
  std::unique_ptr<detail::ImageData> data_;
  mutable Status last_ = Ok;
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // Copies scan0 (rows `stride` bytes apart) in; the memory is not kept.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  // A GDI bitmap's pixels, opaque (the alpha byte is ignored).
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  // An RT_BITMAP resource, or failing that a typed "PNG" resource of that name.
  Bitmap(HINSTANCE instance, const WCHAR* bitmapName);
  static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);
  static Bitmap* FromResource(HINSTANCE instance, const WCHAR* bitmapName);

  Image* Clone() override;
  // Formats 24bppRGB, 32bppRGB, 32bppARGB and 32bppPARGB. Read locks copy
  // out; write locks copy back at UnlockBits. One lock at a time.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
  Status UnlockBits(BitmapData* lockedData);
  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);
  // A new 32-bit DIB section: the pixels over `background`.
  Status GetHBITMAP(const Color& background, HBITMAP* out);

 protected:
  Bitmap();
};

// ---- pens, brushes and paths ----------------------------------------------------------
class Brush : public GdiplusBase {
 public:
  virtual ~Brush();
  virtual Brush* Clone() const = 0;
  Status GetLastStatus() const;

 protected:
  Brush() = default;
  Brush(const Brush&) = default;
  mutable Status last_ = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color);
  Brush* Clone() const override;
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);

 private:
  Color color_;
};

// The gradient runs along the given angle (degrees clockwise from the x
// axis) across the rectangle; colour 1 at its start, colour 2 at its end.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  Brush* Clone() const override;
  Status GetLinearColors(Color* colors) const;
  Status SetLinearColors(const Color& c1, const Color& c2);
  Status GetRectangle(RectF* rect) const;
  Status SetWrapMode(WrapMode mode);
  WrapMode GetWrapMode() const { return wrap_; }

  // For the drawing code: the start and end points of the colour line.
  PointF Start() const { return p1_; }
  PointF End() const { return p2_; }

 private:
  void FromAngle(const RectF& rect, REAL angle);
  PointF p1_, p2_;
  RectF rect_;
  Color c1_, c2_;
  WrapMode wrap_ = WrapModeTile;
};

class Pen : public GdiplusBase {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f);
  // The brush's colour (a solid brush) or its first colour (a gradient).
  explicit Pen(const Brush* brush, REAL width = 1.0f);
  Pen* Clone() const;
  Status SetWidth(REAL width);
  REAL GetWidth() const { return width_; }
  Status SetColor(const Color& color);
  Status GetColor(Color* color) const;
  Status GetLastStatus() const;

 private:
  Color color_;
  REAL width_;
  mutable Status last_ = Ok;
};

class GraphicsPath : public GdiplusBase {
 public:
  explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
  GraphicsPath* Clone() const;
  // Lines join the open figure (its last point to the new start), as in GDI+.
  Status AddLine(INT x1, INT y1, INT x2, INT y2);
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const Point& p1, const Point& p2);
  Status AddLine(const PointF& p1, const PointF& p2);
  Status AddLines(const Point* points, INT count);
  Status AddLines(const PointF* points, INT count);
  Status AddRectangle(const Rect& rect);
  Status AddRectangle(const RectF& rect);
  Status AddEllipse(INT x, INT y, INT width, INT height);
  Status AddEllipse(const RectF& rect);
  Status StartFigure();
  Status CloseFigure();
  Status Reset();
  INT GetPointCount() const;
  FillMode GetFillMode() const { return fillMode_; }
  Status SetFillMode(FillMode mode);
  Status GetLastStatus() const;

  struct Figure {
    std::vector<PointF> points;
    bool closed = false;
    bool ellipse = false;  // points[0], points[1]: the bounding box corners
  };
  const std::vector<Figure>& Figures() const { return figures_; }

 private:
  std::vector<PointF>& OpenFigure();
  FillMode fillMode_;
  std::vector<Figure> figures_;
  bool startNew_ = true;
  mutable Status last_ = Ok;
};

// ---- text ----------------------------------------------------------------------------
// Text is laid out and rasterised by the platform's GDI text (FreeType and
// fontconfig), then composited with the brush through cairo, so DrawString
// and TextOut with the same font give the same glyphs. No padding is added
// around the text (GenericDefault and GenericTypographic lay out alike).
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};
enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};
enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

class FontFamily : public GdiplusBase {
 public:
  FontFamily();
  explicit FontFamily(const WCHAR* name, const void* collection = nullptr);
  FontFamily* Clone() const { return new FontFamily(*this); }
  // The name as asked for (at most LF_FACESIZE characters with the end).
  Status GetFamilyName(WCHAR name[LF_FACESIZE], WORD language = 0) const;
  // Whether fontconfig has this family itself (not a substitute).
  BOOL IsAvailable() const;
  static const FontFamily* GenericSansSerif();
  static const FontFamily* GenericSerif();
  static const FontFamily* GenericMonospace();
  Status GetLastStatus() const;
  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
  mutable Status last_ = Ok;
};

class Font : public GdiplusBase {
 public:
  // An unknown family falls back to the platform's substitute for it.
  Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const void* collection = nullptr);
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC dc, HFONT font);
  Font(HDC dc, const LOGFONTW* logfont);
  explicit Font(HDC dc);  // the DC's selected font
  Font* Clone() const { return new Font(*this); }
  REAL GetSize() const { return size_; }
  INT GetStyle() const { return style_; }
  Unit GetUnit() const { return unit_; }
  Status GetFamily(FontFamily* family) const;
  // The line spacing in pixels at the given resolution.
  REAL GetHeight(REAL dpi) const;
  BOOL IsAvailable() const { return last_ == Ok && size_ > 0; }
  Status GetLastStatus() const;
  // The em height in pixels at the given resolution.
  REAL EmPixels(REAL dpi) const;
  const std::wstring& FamilyName() const { return family_; }

 private:
  void FromLogFont(const LOGFONTW& lf);
  std::wstring family_;
  REAL size_ = 0;
  INT style_ = FontStyleRegular;
  Unit unit_ = UnitPoint;
  mutable Status last_ = Ok;
};

class StringFormat : public GdiplusBase {
 public:
  explicit StringFormat(INT flags = 0, WORD language = 0);
  explicit StringFormat(const StringFormat* format);
  StringFormat* Clone() const { return new StringFormat(this); }
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();
  Status SetAlignment(StringAlignment a);
  StringAlignment GetAlignment() const { return align_; }
  Status SetLineAlignment(StringAlignment a);
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  Status SetFormatFlags(INT flags);
  INT GetFormatFlags() const { return flags_; }
  Status SetTrimming(StringTrimming t);
  StringTrimming GetTrimming() const { return trimming_; }
  Status SetHotkeyPrefix(HotkeyPrefix p);
  HotkeyPrefix GetHotkeyPrefix() const { return prefix_; }
  Status GetLastStatus() const { return Ok; }

 private:
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment lineAlign_ = StringAlignmentNear;
  INT flags_ = 0;
  StringTrimming trimming_ = StringTrimmingCharacter;
  HotkeyPrefix prefix_ = HotkeyPrefixNone;
};

// ---- graphics ----------------------------------------------------------------------------
namespace detail {
struct Canvas;
}

class Graphics : public GdiplusBase {
 public:
  // Draws through the DC (its surface, origin, clip and window/viewport
  // origins as they are at each call).
  explicit Graphics(HDC dc);
  // Draws into a Bitmap (not into an Image loaded as a metafile; there are none).
  explicit Graphics(Image* image);
  static Graphics* FromHDC(HDC dc);
  static Graphics* FromImage(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status Clear(const Color& color);

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, const Point& point);
  Status DrawImage(Image* image, const PointF& point);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const RectF& dest);
  Status DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
  Status DrawImage(Image* image, const Rect& dest, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                   const ImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  Status DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                   const ImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);

  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, const Point& p1, const Point& p2);
  Status DrawLine(const Pen* pen, const PointF& p1, const PointF& p2);
  Status DrawLines(const Pen* pen, const Point* points, INT count);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawRectangle(const Pen* pen, const RectF& rect);
  Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillPath(const Brush* brush, const GraphicsPath* path);

  // Text: at a point (no wrapping, lines split at '\n') or in a layout
  // rectangle (wrapped to its width, aligned by the format, clipped to it
  // unless StringFormatFlagsNoClip; a 0 width or height is unbounded).
  Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                    const StringFormat* format, const Brush* brush);
  Status DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                    const StringFormat* format, const Brush* brush);
  Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* bounding, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr) const;
  Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin, RectF* bounding) const;
  Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* bounding) const;
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const { return textHint_; }
  // The target's resolution (a DC's LOGPIXELSX/Y; 96 for a bitmap).
  REAL GetDpiX() const;
  REAL GetDpiY() const;

  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode() const { return compositing_; }
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  PixelOffsetMode GetPixelOffsetMode() const { return pixelOffset_; }
  Status GetLastStatus() const;

 private:
  Status SetStatus(Status s) const;
  template <class Fn>
  Status Draw(Fn&& fn);
  Status Stroke(const Pen* pen, const GraphicsPath& path);
  Status Fill(const Brush* brush, const GraphicsPath& path);
  Status DrawImageCore(Image* image, const RectF& dest, const RectF& src, const ImageAttributes* attributes);
  struct TextLayout;
  Status LayOut(const WCHAR* string, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                TextLayout* out) const;

  HDC dc_ = nullptr;
  Image* image_ = nullptr;
  InterpolationMode interpolation_ = InterpolationModeBilinear;
  SmoothingMode smoothing_ = SmoothingModeNone;
  CompositingMode compositing_ = CompositingModeSourceOver;
  PixelOffsetMode pixelOffset_ = PixelOffsetModeDefault;
  TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
  mutable Status last_ = Ok;
};

// The flat API's object types.
typedef Graphics GpGraphics;
typedef Pen GpPen;
typedef Brush GpBrush;
typedef SolidBrush GpSolidFill;
typedef GraphicsPath GpPath;
typedef Image GpImage;
typedef Bitmap GpBitmap;

}  // namespace Gdiplus

// ---- the flat API ------------------------------------------------------------------------
Gdiplus::GpStatus GdipCreateFromHDC(HDC dc, Gdiplus::GpGraphics** graphics);
Gdiplus::GpStatus GdipDeleteGraphics(Gdiplus::GpGraphics* graphics);
Gdiplus::GpStatus GdipSetSmoothingMode(Gdiplus::GpGraphics* graphics, Gdiplus::SmoothingMode mode);
Gdiplus::GpStatus GdipCreatePen1(Gdiplus::ARGB color, Gdiplus::REAL width, Gdiplus::GpUnit unit, Gdiplus::GpPen** pen);
Gdiplus::GpStatus GdipDeletePen(Gdiplus::GpPen* pen);
Gdiplus::GpStatus GdipCreateSolidFill(Gdiplus::ARGB color, Gdiplus::GpSolidFill** brush);
Gdiplus::GpStatus GdipDeleteBrush(Gdiplus::GpBrush* brush);
Gdiplus::GpStatus GdipCreatePath(Gdiplus::GpFillMode fillMode, Gdiplus::GpPath** path);
Gdiplus::GpStatus GdipDeletePath(Gdiplus::GpPath* path);
Gdiplus::GpStatus GdipAddPathLine(Gdiplus::GpPath* path, Gdiplus::REAL x1, Gdiplus::REAL y1, Gdiplus::REAL x2,
                                  Gdiplus::REAL y2);
Gdiplus::GpStatus GdipAddPathLineI(Gdiplus::GpPath* path, INT x1, INT y1, INT x2, INT y2);
Gdiplus::GpStatus GdipStartPathFigure(Gdiplus::GpPath* path);
Gdiplus::GpStatus GdipDrawPath(Gdiplus::GpGraphics* graphics, Gdiplus::GpPen* pen, Gdiplus::GpPath* path);
Gdiplus::GpStatus GdipDrawLineI(Gdiplus::GpGraphics* graphics, Gdiplus::GpPen* pen, INT x1, INT y1, INT x2, INT y2);
Gdiplus::GpStatus GdipDrawRectangleI(Gdiplus::GpGraphics* graphics, Gdiplus::GpPen* pen, INT x, INT y, INT width,
                                     INT height);
Gdiplus::GpStatus GdipFillRectangleI(Gdiplus::GpGraphics* graphics, Gdiplus::GpBrush* brush, INT x, INT y, INT width,
                                     INT height);

// Also reachable as Gdiplus::DllExports::Gdip*, as in the Windows headers.
namespace Gdiplus::DllExports {
using ::GdipAddPathLine;
using ::GdipAddPathLineI;
using ::GdipCreateFromHDC;
using ::GdipCreatePath;
using ::GdipCreatePen1;
using ::GdipCreateSolidFill;
using ::GdipDeleteBrush;
using ::GdipDeleteGraphics;
using ::GdipDeletePath;
using ::GdipDeletePen;
using ::GdipDrawLineI;
using ::GdipDrawPath;
using ::GdipDrawRectangleI;
using ::GdipFillRectangleI;
using ::GdipSetSmoothingMode;
using ::GdipStartPathFigure;
}  // namespace Gdiplus::DllExports

namespace orv::gdiplus {
// Live GDI+ objects (graphics, images, pens, brushes, paths, attributes):
// for leak checks in tests.
std::size_t LiveObjectCount();
}  // namespace orv::gdiplus
