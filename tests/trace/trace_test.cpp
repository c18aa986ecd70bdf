#include "platform/d3dx/dxtrace.h"

#include <gtest/gtest.h>

TEST(Trace, RecorderCollectsReportsAndReturnsTheCode) {
    kelvarn::ScopedTraceCapture capture;
    HRESULT hr = DXTraceA("GFX\\GFX_Init.cpp", 42, (HRESULT)0x8876086CL, "", TRUE);
    EXPECT_EQ(hr, (HRESULT)0x8876086CL);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].line, 42u);
    EXPECT_TRUE(capture.records()[0].popMsgBox);
}

TEST(Trace, NamesOfResultCodes) {
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x8876086CL), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x88760BBDL), "D3DXERR_INVALIDDATA");
    EXPECT_STREQ(DXGetErrorStringA(S_OK), "S_OK");
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x12345678L), "Unknown");
}
