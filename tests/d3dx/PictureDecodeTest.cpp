// The picture decoders on files written by the test: every texel of each supported kind, and
// refusals for corrupt, truncated and oversized files.
#include "platform/d3dx/Picture.h"
#include "tests/d3dx/PictureFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace kelvarn::test {
namespace {

using d3dx::DecodePicture;
using d3dx::Picture;

// One row of the decoding table. The file is built by calling make inside the test, so listing the
// cases stays cheap. The name becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct GoodCase {
    std::string name;
    std::function<Bytes()> make;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT sourceFormat;
    bool hasAlpha;
};

class PictureDecodes : public testing::TestWithParam<GoodCase> {};

// Decodes one generated file and compares it with the picture that PictureFiles draws from. As all
// texels differ, a flipped, shifted or mispadded row shows up as wrong texels at known
// coordinates.
TEST_P(PictureDecodes, EveryTexelComesOutInPlace) {
    const GoodCase& c = GetParam();
    const Bytes file = c.make();
    Picture picture;
    // A failed decode ends the test here, before the checks below read the result.
    ASSERT_EQ(DecodePicture(file.data(), file.size(), picture), S_OK);
    EXPECT_EQ(picture.info.Width, UINT(kPictureWidth));
    EXPECT_EQ(picture.info.Height, UINT(kPictureHeight));
    EXPECT_EQ(picture.info.ImageFileFormat, c.fileFormat);
    EXPECT_EQ(picture.info.Format, c.sourceFormat);
    EXPECT_EQ(picture.hasAlpha, c.hasAlpha);
    // For kinds without alpha the expected texels carry alpha 255, so an opaque file has to come
    // out as 0xFFRRGGBB and not with a zero or leftover top byte.
    const std::vector<uint32_t> expected = PictureTexels(c.hasAlpha);
    // The sizes must match before the loop, which indexes both arrays with the same i.
    ASSERT_EQ(picture.texels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(picture.texels[i], expected[i])
            << std::hex << "texel (" << i % kPictureWidth << ", " << i / kPictureWidth << ")";
    }

    // Reading only the description has to agree with the full decode, since a caller may use it to
    // choose a size or format before decoding.
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(d3dx::ReadPictureInfo(file.data(), file.size(), info), S_OK);
    EXPECT_EQ(info.Width, picture.info.Width);
    EXPECT_EQ(info.Format, picture.info.Format);
}

// The BMP kinds appear both bottom-up and top-down because the sign of the height alone decides
// the row order; both must give the same texels. The last lambda names each case after its table
// entry, so a failure reads as the kind of file and not as an index.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureDecodes,
    testing::Values(
        GoodCase{"Bmp8BottomUp", [] { return MakeBmp(BmpKind::Palette8, false); }, D3DXIFF_BMP,
                 D3DFMT_P8, false},
        GoodCase{"Bmp8TopDown", [] { return MakeBmp(BmpKind::Palette8, true); }, D3DXIFF_BMP,
                 D3DFMT_P8, false},
        GoodCase{"Bmp24BottomUp", [] { return MakeBmp(BmpKind::Rgb24, false); }, D3DXIFF_BMP,
                 D3DFMT_R8G8B8, false},
        GoodCase{"Bmp24TopDown", [] { return MakeBmp(BmpKind::Rgb24, true); }, D3DXIFF_BMP,
                 D3DFMT_R8G8B8, false},
        GoodCase{"Bmp32BottomUp", [] { return MakeBmp(BmpKind::Rgb32, false); }, D3DXIFF_BMP,
                 D3DFMT_X8R8G8B8, false},
        GoodCase{"Bmp32TopDown", [] { return MakeBmp(BmpKind::Rgb32, true); }, D3DXIFF_BMP,
                 D3DFMT_X8R8G8B8, false},
        GoodCase{"Bmp32WithAlphaMask", [] { return MakeBmp(BmpKind::Alpha32, false); }, D3DXIFF_BMP,
                 D3DFMT_A8R8G8B8, true},
        GoodCase{"PngOpaque", [] { return MakePng(false); }, D3DXIFF_PNG, D3DFMT_X8R8G8B8, false},
        GoodCase{"PngWithAlpha", [] { return MakePng(true); }, D3DXIFF_PNG, D3DFMT_A8R8G8B8, true},
        GoodCase{"TgaOpaque", [] { return MakeTga(false, false); }, D3DXIFF_TGA, D3DFMT_R8G8B8,
                 false},
        GoodCase{"TgaWithAlpha", [] { return MakeTga(true, false); }, D3DXIFF_TGA, D3DFMT_A8R8G8B8,
                 true},
        GoodCase{"TgaRunLengthWithAlpha", [] { return MakeTga(true, true); }, D3DXIFF_TGA,
                 D3DFMT_A8R8G8B8, true}),
    [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

// JPEG is lossy, so this test samples one texel in each half of a two-coloured picture and allows
// a small error, where the table above compares exactly.
TEST(PictureDecode, JpegKeepsFlatColoursWithinRounding) {
    const Bytes file = MakeJpeg(32, 16);
    Picture picture;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), picture), S_OK);
    EXPECT_EQ(picture.info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(picture.info.Width, 32u);
    EXPECT_EQ(picture.info.Height, 16u);
    EXPECT_FALSE(picture.hasAlpha);
    // Each colour channel may be off by up to 6, but alpha must be exactly 255, as JPEG carries
    // none. For red 200, the values 194 to 206 pass.
    auto near = [](uint32_t texel, int r, int g, int b) {
        const int tr = (texel >> 16) & 255, tg = (texel >> 8) & 255, tb = texel & 255;
        return (texel >> 24) == 255 && std::abs(tr - r) <= 6 && std::abs(tg - g) <= 6 &&
               std::abs(tb - b) <= 6;
    };
    // Away from the colour edge at x = 16, where chroma subsampling blurs.
    EXPECT_TRUE(near(picture.texels[5 * 32 + 3], 200, 40, 60))
        << std::hex << picture.texels[5 * 32 + 3];
    // Texel (28, 9) lies in the right half, 12 columns past the edge.
    EXPECT_TRUE(near(picture.texels[9 * 32 + 28], 30, 180, 90))
        << std::hex << picture.texels[9 * 32 + 28];
}

// Takes its argument by value, so the caller's bytes stay whole. The length to keep must not
// exceed the size, because resize would then append zeros and lengthen the file.
Bytes truncated(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

// Changes one byte of a copy. An offset outside the file makes at() throw, so a wrong offset fails
// the test instead of writing past the buffer.
Bytes withByte(Bytes b, size_t at, uint8_t value) {
    b.at(at) = value;
    return b;
}

// Stores the low byte first, as BMP fields need: 8193 (0x2001) becomes 01 20 00 00.
void setLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + i) = uint8_t(v >> (8 * i));
    }
}

// Changes only the width at byte 18 and the height at byte 22, which follow the 14-byte file
// header and the 4-byte header size. The rows remain those of the 5 x 3 picture, so the claim and
// the data disagree.
Bytes bmpClaiming(uint32_t width, uint32_t height) {
    Bytes b = MakeBmp(BmpKind::Rgb24, false);
    setLe32(b, 18, width);
    setLe32(b, 22, height);
    return b;
}

Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes b = MakePng(false);
    // IHDR data starts at byte 16, big-endian; the CRC is not checked by the reader.
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first: 100000 (0x000186A0) is written as 00 01 86 A0.
        b.at(16 + i) = uint8_t(width >> (24 - 8 * i));
        b.at(20 + i) = uint8_t(height >> (24 - 8 * i));
    }
    return b;
}

// TGA keeps its dimensions as 16-bit little-endian values at bytes 12 and 14, so 65535 is the
// largest side a file can claim.
Bytes tgaClaiming(uint16_t width, uint16_t height) {
    Bytes b = MakeTga(false, false);
    b.at(12) = uint8_t(width), b.at(13) = uint8_t(width >> 8);
    b.at(14) = uint8_t(height), b.at(15) = uint8_t(height >> 8);
    return b;
}

// Damages the compressed data alone, so that the refusal has to come from the inflater and not
// from the chunk layout.
Bytes pngWithBrokenData() {
    Bytes b = MakePng(true);
    // Overwrite the compressed stream inside IDAT (after the 33-byte signature and IHDR and the
    // 8-byte IDAT chunk header) with bytes that are not a valid deflate stream.
    for (size_t i = 33 + 8 + 2; i < b.size() - 16; ++i) {
        b[i] = 0xFF;
    }
    return b;
}

// The offset of the n-th Huffman table's class-and-slot byte in the first DHT segment.
size_t huffmanTableAt(const Bytes& jpeg, int n) {
    // Starts behind the two-byte start-of-image marker and stops at the first FF C4 pair.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
            // Skips the marker and the segment's two-byte length, which puts the offset on the
            // first table.
            size_t at = i + 4;
            for (int k = 0; k < n; ++k) {
                size_t count = 0;
                for (int b = 1; b <= 16; ++b) {
                    count += jpeg.at(at + b);
                }
                // A table is one class-and-slot byte, 16 counts of codes by length, then one byte
                // for each code. With 12 codes it takes 17 + 12 = 29 bytes, which is the step to
                // the next table.
                at += 17 + count;
            }
            return at;
        }
    }
    // Zero stands for no DHT segment; a table that was found starts at byte 6 or later.
    return 0;
}

// The scan then names an AC table that was never sent (the stream defines DC 0 twice).
Bytes jpegWithUndefinedTable() {
    Bytes b = MakeJpeg(16, 16);
    // The upper half of this byte is the class and the lower half the slot, so zero means DC table
    // 0. The table's contents stay as they were.
    b.at(huffmanTableAt(b, 1)) = 0x00;
    return b;
}

// A DC table whose first symbol asks for a 200-bit difference.
Bytes jpegWithOversizedDcSymbol() {
    Bytes b = MakeJpeg(16, 16);
    // The 17 skipped bytes are the class-and-slot byte and the 16 counts, so this is the table's
    // first symbol.
    b.at(huffmanTableAt(b, 0) + 17) = 200;
    return b;
}

// An IDAT chunk claiming 2 GB in a small file.
Bytes pngWithHugeChunk() {
    Bytes b = MakePng(false);
    const size_t idat = 33; // after the signature and IHDR
    // The length is big-endian, 0x7FFFFF00. That is still below PNG's own limit of 2^31 - 1, so it
    // is the size of the file that gives the claim away.
    b.at(idat) = 0x7F, b.at(idat + 1) = 0xFF, b.at(idat + 2) = 0xFF, b.at(idat + 3) = 0x00;
    return b;
}

struct BadCase {
    std::string name;
    std::function<Bytes()> make;
};

class PictureRefused : public testing::TestWithParam<BadCase> {};

// Feeds one damaged file to the decoder and checks the error code as well as the output, which
// must be left empty.
TEST_P(PictureRefused, GivesInvalidDataAndNoTexels) {
    const Bytes file = GetParam().make();
    Picture picture;
    // Puts stale texels in first, so a decoder that returned an error without clearing its output
    // would fail the check below.
    picture.texels.assign(3, 1);
    EXPECT_EQ(DecodePicture(file.data(), file.size(), picture), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(picture.texels.empty());
    EXPECT_EQ(picture.info.Width, 0u);
}

// The cases fall into cut files, impossible header values and damaged compressed data. 100000 x
// 100000 is 10^10 texels, more than 32 bits can count, and the height 0x80000000 has no positive
// counterpart in a signed 32-bit integer, so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureRefused,
    testing::Values(
        BadCase{"Empty", [] { return Bytes{}; }},
        BadCase{"Text",
                [] {
                    // Twenty bytes are more than the 18 of a TGA header. TGA has no signature at
                    // its start, so text like this must be refused by its field values; the image
                    // type at byte 2 would be the letter l, 108.
                    return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                                 'd', '!', '!', '!', '!', '!', '!', '!', '!', '!'};
                }},
        BadCase{"BmpHeaderOnly", [] { return truncated(MakeBmp(BmpKind::Rgb24, false), 30); }},
        BadCase{"BmpCutInTheLastRow",
                [] {
                    Bytes b = MakeBmp(BmpKind::Rgb24, false);
                    // A stored row is 15 colour bytes and one padding byte. Dropping three bytes
                    // therefore removes the padding and two bytes of the last texel, not just
                    // padding.
                    return truncated(b, b.size() - 3);
                }},
        BadCase{"Bmp8CutInThePalette",
                [] { return truncated(MakeBmp(BmpKind::Palette8, true), 14 + 40 + 100); }},
        BadCase{"BmpUnknownDepth", [] { return withByte(MakeBmp(BmpKind::Rgb24, false), 28, 7); }},
        BadCase{"BmpZeroWidth", [] { return bmpClaiming(0, 3); }},
        BadCase{"BmpAbsurdSize", [] { return bmpClaiming(100000, 100000); }},
        BadCase{"BmpMostNegativeHeight", [] { return bmpClaiming(5, 0x80000000u); }},
        BadCase{"BmpJustOverTheLimit", [] { return bmpClaiming(8193, 1); }},
        BadCase{"BmpPixelOffsetPastTheEnd",
                [] {
                    Bytes b = MakeBmp(BmpKind::Rgb24, false);
                    // Byte 10 holds the offset of the pixels. Adding the 48 bytes of rows to this
                    // value passes 2^31, so an end computed in signed 32 bits would wrap.
                    setLe32(b, 10, 0x7FFFFFF0u);
                    return b;
                }},
        BadCase{"PngSignatureOnly", [] { return truncated(MakePng(false), 8); }},
        BadCase{"PngCutInHalf",
                [] {
                    Bytes b = MakePng(true);
                    return truncated(b, b.size() / 2);
                }},
        BadCase{"PngWithoutEnd",
                [] {
                    Bytes b = MakePng(true);
                    // Removes exactly the IEND chunk: length, type and checksum of 4 bytes each,
                    // with no data. All the pixels are still there, and the file must be refused
                    // all the same.
                    return truncated(b, b.size() - 12);
                }},
        BadCase{"PngBrokenDeflate", pngWithBrokenData},
        BadCase{"PngAbsurdSize", [] { return pngClaiming(100000, 100000); }},
        BadCase{"JpegScanWithUndefinedTable", jpegWithUndefinedTable},
        BadCase{"JpegOversizedDcSymbol", jpegWithOversizedDcSymbol},
        BadCase{"PngChunkLongerThanTheFile", pngWithHugeChunk},
        BadCase{"JpegCutInHalf",
                [] {
                    Bytes b = MakeJpeg(32, 16);
                    return truncated(b, b.size() / 2);
                }},
        BadCase{"JpegWithoutEndMarker",
                [] {
                    Bytes b = MakeJpeg(32, 16);
                    // The end marker is two bytes long, so the scan itself is complete in this
                    // file.
                    return truncated(b, b.size() - 2);
                }},
        BadCase{"TgaCutInThePixels",
                [] {
                    Bytes b = MakeTga(true, false);
                    // Keeps the 18-byte header and 20 of the 60 pixel bytes, which is one full row
                    // of five 4-byte texels out of three.
                    return truncated(b, 18 + 20);
                }},
        BadCase{"TgaRunLengthCut",
                [] {
                    Bytes b = MakeTga(true, true);
                    // Neighbouring texels differ, so the packets hold literal texels. Thirty bytes
                    // are more than the 20 of a row, so the cut goes beyond the last row's data.
                    return truncated(b, b.size() - 30);
                }},
        BadCase{"TgaUnknownType", [] { return withByte(MakeTga(false, false), 2, 5); }},
        BadCase{"TgaZeroHeight", [] { return tgaClaiming(5, 0); }},
        BadCase{"TgaAbsurdSize", [] { return tgaClaiming(65535, 65535); }}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A hand-made BMP: file and info headers, then the colour table and rows given as bytes.
Bytes smallBmp(int width, int height, int bpp, uint32_t compression,
               const std::vector<uint32_t>& tableOrMasks, const Bytes& rows) {
    Bytes b = {'B', 'M'};
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    // The pixels follow the two headers and the table, at 14 + 40 + 4 bytes for each entry: 62 for
    // two colours and 66 for three masks.
    const uint32_t offset = 14 + 40 + 4 * uint32_t(tableOrMasks.size());
    put(offset + uint32_t(rows.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    // A negative height marks a top-down file; -2 is stored as 0xFFFFFFFE.
    put(uint32_t(height), 4);
    put(1, 2);
    put(uint32_t(bpp), 2);
    put(compression, 4);
    put(uint32_t(rows.size()), 4);
    put(0, 4);
    put(0, 4);
    // The count of colours applies to palette depths. Bit masks occupy the same place after the
    // header but are no colour table, so their count is written as 0.
    put(bpp <= 8 ? uint32_t(tableOrMasks.size()) : 0, 4);
    put(0, 4);
    for (uint32_t v : tableOrMasks) {
        put(v, 4);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(PictureDecode, BmpOneBitAndSixteenBitRows) {
    // 1 bit, two colours, 10 x 2 top-down: bits are read from the most significant one; each
    // row is padded to 4 bytes.
    const Bytes mono =
        smallBmp(10, -2, 1, 0, {0x000000, 0xFFFFFF}, {0xA5, 0xC0, 0, 0, 0x0F, 0x00, 0, 0});
    Picture picture;
    ASSERT_EQ(DecodePicture(mono.data(), mono.size(), picture), S_OK);
    // 0xA5 is 10100101 and the top two bits of 0xC0 are 11, which gives the first string. The six
    // bits left in that byte are padding.
    const char* expected[2] = {"1010010111", "0000111100"};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(picture.texels[y * 10 + x], expected[y][x] == '1' ? 0xFFFFFFFFu : 0xFF000000u)
                << x << "," << y;
        }
    }
    // 16 bits with 5-6-5 bit fields, 1 x 1: pure red, then pure green scaled to 8 bits.
    const Bytes rgb565 = smallBmp(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07});
    // The words are little-endian: 00 F8 is 0xF800 and E0 07 is 0x07E0. Decoding into the same
    // Picture again must replace the earlier result.
    ASSERT_EQ(DecodePicture(rgb565.data(), rgb565.size(), picture), S_OK);
    EXPECT_EQ(picture.texels[0], 0xFFFF0000u);
    // Six bits of green at 63 must reach 255; shifting left by two would stop at 252.
    EXPECT_EQ(picture.texels[1], 0xFF00FF00u);
    EXPECT_FALSE(picture.hasAlpha);
}

// A valid file can be far smaller than its 2048 * 1024 * 3 = 6291456 colour bytes, so a guard that
// weighs the claimed size against the file size must still let it through. The last texel shows
// that the stream was expanded to its end.
TEST(PictureDecode, HighlyCompressedPngStillDecodes) {
    const Bytes file = MakeFlatPng(2048, 1024);
    Picture picture;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), picture), S_OK) << file.size() << " bytes";
    EXPECT_EQ(picture.texels[2048 * 1024 - 1], 0xFF808080u);
}

TEST(PictureDecode, BmpPaletteIndexPastTheTableIsBlack) {
    Bytes b = MakeBmp(BmpKind::Palette8, true);
    // Byte 46 is the count of colours used. The pixel offset is unchanged, so the rows are still
    // found behind the full 256 entries.
    setLe32(b, 46, 4); // the colour table holds 4 entries; the file keeps its 256-entry layout
    Picture picture;
    ASSERT_EQ(DecodePicture(b.data(), b.size(), picture), S_OK);
    // Index 3 is the last entry inside the shortened table. Index 4 is the first outside it, and
    // it must give opaque black even though the file still stores a colour at that place.
    EXPECT_EQ(picture.texels[3], PictureTexel(3, 0, false));
    EXPECT_EQ(picture.texels[4], 0xFF000000u);
}

// Files the fuzzer found: each decodes or is refused, and nothing else happens (the sanitizer
// build runs this too). One is a JPEG whose scan data ends before its codes do.
TEST(PictureDecode, FuzzerSeedsDecodeOrAreRefused) {
    // Counts the seeds, since a loop over an empty directory would otherwise pass without testing
    // anything.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KELVARN_PICTURE_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this line from being parsed as a
        // function declaration.
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture picture;
        HRESULT hr = DecodePicture(file.data(), file.size(), picture);
        EXPECT_TRUE(hr == S_OK || hr == D3DXERR_INVALIDDATA) << std::hex << hr;
        // Success must come with texels and refusal without them, in both directions.
        EXPECT_EQ(hr == S_OK, !picture.texels.empty());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace kelvarn::test
