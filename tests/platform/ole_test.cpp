// Global memory blocks, streams on them, and OLE pictures.
#include "platform/ole/ole.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/image/image.h"

namespace {

LARGE_INTEGER Li(long long v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}
ULARGE_INTEGER Uli(unsigned long long v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

TEST(GlobalMemory, FixedAndMoveableBlocks) {
  std::size_t live = orv::ole::LiveGlobalCount();
  // A fixed block is its own address and needs no lock.
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(static_cast<BYTE*>(fixed)[15], 0);
  EXPECT_EQ(GlobalSize(fixed), 16u);

  // A moveable block counts its locks; its handle is not its address.
  HGLOBAL mov = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(mov, nullptr);
  void* p = GlobalLock(mov);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, mov);
  EXPECT_EQ(GlobalHandle(p), mov);
  EXPECT_EQ(GlobalLock(mov), p);
  EXPECT_EQ(GlobalFlags(mov) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(mov));  // still locked once
  // Locked: it may not move, so it cannot grow.
  EXPECT_EQ(GlobalReAlloc(mov, 4096, 0), nullptr);
  SetLastError(123);
  EXPECT_FALSE(GlobalUnlock(mov));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(mov));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  std::memcpy(GlobalLock(mov), "0123456789", 10);
  GlobalUnlock(mov);
  EXPECT_EQ(GlobalReAlloc(mov, 4096, GMEM_ZEROINIT), mov);
  EXPECT_EQ(GlobalSize(mov), 4096u);
  auto* q = static_cast<char*>(GlobalLock(mov));
  EXPECT_EQ(std::string(q, 10), "0123456789");
  EXPECT_EQ(q[4095], 0);
  GlobalUnlock(mov);

  // An empty moveable block exists but locks to null.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);

  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(mov), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
  EXPECT_EQ(orv::ole::LiveGlobalCount(), live);
  // Stale handles are refused, not used.
  EXPECT_EQ(GlobalFree(mov), mov);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalLock(mov), nullptr);
  EXPECT_EQ(GlobalSize(mov), 0u);
}

TEST(HGlobalStream, WriteSeekReadStatCloneRelease) {
  std::size_t blocks = orv::ole::LiveGlobalCount(), objects = orv::ole::LiveObjectCount();
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(Li(-5), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char buf[16] = {};
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);  // at the end: nothing, and no error
  EXPECT_EQ(n, 0u);

  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize.QuadPart, 11u);
  EXPECT_EQ(st.pwcsName, nullptr);

  // Before the start is refused; past the end is allowed and a write there
  // fills the gap with zeros.
  EXPECT_EQ(s->Seek(Li(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  ASSERT_EQ(s->Seek(Li(2), STREAM_SEEK_END, &pos), S_OK);
  ASSERT_EQ(s->Write("!", 1, &n), S_OK);
  HGLOBAL mem = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &mem), S_OK);
  ASSERT_EQ(GlobalSize(mem), 14u);
  {
    auto* p = static_cast<const char*>(GlobalLock(mem));
    EXPECT_EQ(std::string(p, 14), std::string("hello world\0\0!", 14));
    GlobalUnlock(mem);
  }

  // A clone shares the bytes and has its own position.
  IStream* c = nullptr;
  ASSERT_EQ(s->Seek(Li(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Clone(&c), S_OK);
  ASSERT_EQ(c->Write("J", 1, &n), S_OK);
  ASSERT_EQ(s->Read(buf, 5, &n), S_OK);
  EXPECT_EQ(std::string(buf, 5), "Jello");

  ASSERT_EQ(s->SetSize(Uli(4)), S_OK);
  ASSERT_EQ(c->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 4u);

  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  void* unk = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IUnknown, &unk), S_OK);
  static_cast<IUnknown*>(unk)->Release();
  EXPECT_EQ(s->QueryInterface(IID_IPicture, &unk), E_NOINTERFACE);
  EXPECT_EQ(unk, nullptr);

  // The block goes with the last of the two streams.
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(orv::ole::LiveGlobalCount(), blocks + 1);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(orv::ole::LiveGlobalCount(), blocks);
  EXPECT_EQ(orv::ole::LiveObjectCount(), objects);
}

TEST(HGlobalStream, CallersBlockIsKeptAndFixedBlocksDoNotGrow) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(mem), "abcd", 4);
  GlobalUnlock(mem);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &s), S_OK);
  char buf[4];
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abcd");  // the stream starts with the block's bytes
  ASSERT_EQ(s->Write("ef", 2, &n), S_OK);
  s->Release();
  ASSERT_EQ(GlobalSize(mem), 6u);
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(mem)), 6), "abcdef");
  GlobalUnlock(mem);
  EXPECT_EQ(GlobalFree(mem), nullptr);

  // A fixed block would change its handle when it moves: writes past its
  // end are refused and the caller's block stays as it was.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 2);
  ASSERT_EQ(CreateStreamOnHGlobal(fixed, FALSE, &s), S_OK);
  EXPECT_EQ(s->Write("xyz", 3, &n), STG_E_MEDIUMFULL);
  EXPECT_EQ(n, 0u);
  s->Release();
  EXPECT_EQ(GlobalSize(fixed), 2u);
  GlobalFree(fixed);

  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateStreamOnHGlobal(fixed, TRUE, &s), E_INVALIDARG);  // freed above
  EXPECT_EQ(s, nullptr);
}

// A 6 x 4 picture: red top half, blue bottom half.
orv::image::Image TwoBands() {
  orv::image::Image img;
  img.width = 6;
  img.height = 4;
  img.pixels.resize(24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) img.At(x, y) = y < 2 ? 0xFFFF0000u : 0xFF0000FFu;
  return img;
}

IStream* StreamOf(const std::vector<std::uint8_t>& bytes) {
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  s->Seek(Li(0), STREAM_SEEK_SET, nullptr);
  return s;
}

COLORREF PixelOf(HBITMAP bm, int x, int y) {
  orv::image::Image img;
  orv::image::FromBitmap(bm, &img, true);
  std::uint32_t p = img.At(x, y);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TEST(OlePicture, LoadsSizesAndRendersUpright) {
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(orv::image::Encode(TwoBands(), orv::image::Format::Png, &png));
  IStream* s = StreamOf(png);
  IPicture* pic = nullptr;
  ASSERT_EQ(OleLoadPicture(s, static_cast<LONG>(png.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(&pic)),
            S_OK);
  s->Release();
  LONG hmW = 0, hmH = 0;
  pic->get_Width(&hmW);
  pic->get_Height(&hmH);
  EXPECT_EQ(hmW, MulDiv(6, 2540, 96));
  EXPECT_EQ(hmH, MulDiv(4, 2540, 96));
  SHORT type = 0;
  pic->get_Type(&type);
  EXPECT_EQ(type, PICTYPE_BITMAP);

  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 12, 8);
  HGDIOBJ old = SelectObject(mem, target);
  // The source from the top (ySrc = height, upwards negative) is upright...
  ASSERT_EQ(pic->Render(mem, 0, 0, 12, 8, 0, hmH, hmW, -hmH, nullptr), S_OK);
  SelectObject(mem, old);
  EXPECT_EQ(PixelOf(target, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(target, 11, 7), RGB(0, 0, 255));
  // ...and from the bottom upside down.
  old = SelectObject(mem, target);
  ASSERT_EQ(pic->Render(mem, 0, 0, 12, 8, 0, 0, hmW, hmH, nullptr), S_OK);
  SelectObject(mem, old);
  EXPECT_EQ(PixelOf(target, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(target, 11, 7), RGB(255, 0, 0));

  // The original bytes are kept and saved as they came.
  IStream* out = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &out);
  LONG written = 0;
  ASSERT_EQ(pic->SaveAsFile(out, TRUE, &written), S_OK);
  EXPECT_EQ(written, static_cast<LONG>(png.size()));
  out->Release();
  EXPECT_EQ(pic->Release(), 0u);
  DeleteObject(target);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST(OlePicture, BadDataIsRefused) {
  std::vector<std::uint8_t> junk(100, 0x5A);
  IStream* s = StreamOf(junk);
  void* pic = reinterpret_cast<void*>(1);
  EXPECT_EQ(OleLoadPicture(s, 0, FALSE, IID_IPicture, &pic), CTL_E_INVALIDPICTURE);
  EXPECT_EQ(pic, nullptr);
  s->Release();
  EXPECT_EQ(OleLoadPicture(nullptr, 0, FALSE, IID_IPicture, &pic), E_POINTER);
}

TEST(OlePicture, WrapsABitmapAndSavesItAsBmp) {
  std::size_t gdi = orv::gdi::LiveObjectCount();
  HBITMAP bm = orv::image::ToBitmap(TwoBands());
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bm;
  IPicture* pic = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&pic)), S_OK);
  OLE_HANDLE h = 0;
  pic->get_Handle(&h);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(h), bm);

  IStream* out = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &out);
  LONG written = 0;
  ASSERT_EQ(pic->SaveAsFile(out, TRUE, &written), S_OK);
  HGLOBAL mem = nullptr;
  GetHGlobalFromStream(out, &mem);
  ASSERT_EQ(GlobalSize(mem), static_cast<SIZE_T>(written));
  orv::image::Image back;
  auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(mem));
  EXPECT_EQ(orv::image::DetectFormat(bytes, written), orv::image::Format::Bmp);
  ASSERT_TRUE(orv::image::Decode(bytes, written, &back));
  GlobalUnlock(mem);
  out->Release();
  EXPECT_EQ(back.width, 6);
  EXPECT_EQ(back.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(back.At(5, 3), 0xFF0000FFu);

  // Owned: the bitmap goes with the picture.
  pic->Release();
  EXPECT_EQ(orv::gdi::LiveObjectCount(), gdi);
  desc.picType = 99;
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&pic)), E_INVALIDARG);
}

}  // namespace
